// The mapper interrupt counters. They count scanlines, never CPU cycles, so
// the values games write are taken as line counts. A step that fires
// returns true, and the machine takes the interrupt; a request made while
// the CPU has I set is lost (TakeIrq remembers nothing).
#include "cartridge/IrqCounters.h"

#include <climits>

#include "cartridge/Cartridge.h"

namespace tp {

void Mapper4IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0xC000: cartridge.mmc3.irqCounter = value; break;
        case 0xC001: cartridge.mmc3.irqLatch = value; break;
        case 0xE000:
            cartridge.mmc3.irqEnabled = 0;
            cartridge.mmc3.irqCounter = cartridge.mmc3.irqLatch;
            break;
        case 0xE001: cartridge.mmc3.irqEnabled = -1; break;
        default: break;
    }
}

void ClearMapper4Irq(Cartridge& cartridge) {
    cartridge.mmc3.irqEnabled = 0;
    cartridge.mmc3.irqCounter = 0;
    cartridge.mmc3.irqLatch = 0;
}

bool Mapper4Scanline(Cartridge& cartridge, int32_t line, bool rendering) {
    Cartridge::Mmc3& mmc3 = cartridge.mmc3;
    if (line == 0) {
        mmc3.irqCounter = mmc3.irqLatch;
        return false;
    }
    // Only visible lines with the background or sprites shown count.
    if (line > 239 || !rendering || !mmc3.irqEnabled) return false;
    if (--mmc3.irqCounter != 0) return false;
    mmc3.irqCounter = mmc3.irqLatch;
    return true;
}

void Mapper6IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x4501: cartridge.mapper6IrqEnabled = 0; break;
        case 0x4502: cartridge.irqLatchLow = value; break;
        case 0x4503:
            cartridge.mapper6IrqEnabled = 1;
            cartridge.mapper6IrqCounter = value * 256 + cartridge.irqLatchLow;
            break;
        default: break;
    }
}

// Stays enabled: fires again every 65535 lines.
bool Mapper6Scanline(Cartridge& cartridge, int32_t, bool) {
    if (cartridge.mapper6IrqEnabled == 0) return false;
    if (++cartridge.mapper6IrqCounter < 0xFFFF) return false;
    cartridge.mapper6IrqCounter = 0;
    return true;
}

void Mapper16IrqWrite(Cartridge& cartridge, int32_t reg, uint8_t value) {
    switch (reg) {
        case 0x0A: cartridge.mapper16IrqEnabled = value != 0 ? 1 : 0; break;
        case 0x0B: cartridge.irqLatchLow = value; break;
        case 0x0C: cartridge.mapper16IrqCounter = value * 256 + cartridge.irqLatchLow; break;
        default: break;
    }
}

void ClearMapper16Irq(Cartridge& cartridge) {
    cartridge.mapper16IrqCounter = 0;
    cartridge.mapper16IrqEnabled = 0;
}

// Fires once and stops; a counter of 0 at enable time runs negative and
// never fires. At its floor (after some 38 hours) it stays, as it can
// never fire from there anyway.
bool Mapper16Scanline(Cartridge& cartridge, int32_t, bool) {
    if (cartridge.mapper16IrqEnabled == 0 || cartridge.mapper16IrqCounter == INT32_MIN) return false;
    if (--cartridge.mapper16IrqCounter != 0) return false;
    cartridge.mapper16IrqEnabled = 0;
    return true;
}

void Mapper17IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x4501: cartridge.mapper17IrqEnabled = (value & 1) ? -1 : 0; break;
        case 0x4502: cartridge.mapper17IrqCounter = 0xFF00 | value; break;
        case 0x4503:
            cartridge.mapper17IrqEnabled = -1;
            cartridge.mapper17IrqCounter = value * 256 + 255;
            break;
        default: break;
    }
}

void ClearMapper17Irq(Cartridge& cartridge) {
    cartridge.mapper17IrqCounter = 0;
    cartridge.mapper17IrqEnabled = 0;
}

bool Mapper17Scanline(Cartridge& cartridge, int32_t, bool) {
    if (!cartridge.mapper17IrqEnabled) return false;
    if (++cartridge.mapper17IrqCounter != 0x10000) return false;
    cartridge.mapper17IrqEnabled = 0;
    cartridge.mapper17IrqCounter = 0;
    return true;
}

void Mapper19IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0x5000 && address <= 0x57FF) {
        cartridge.irqLatchLow = value;
    } else if (address >= 0x5800 && address <= 0x5FFF) {
        cartridge.mapper19IrqEnabled = value >> 7;
        cartridge.mapper19IrqCounter = (value & 0x7F) * 256 + cartridge.irqLatchLow;
    }
}

// Neither counter nor enable is reset: it fires once per load of the counter.
// Running on past $7FFF it stays at its ceiling instead of overflowing.
bool Mapper19Scanline(Cartridge& cartridge, int32_t, bool) {
    if (cartridge.mapper19IrqEnabled != 1 || cartridge.mapper19IrqCounter == INT32_MAX) return false;
    return ++cartridge.mapper19IrqCounter == 0x7FFF;
}

void Mapper24IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0xF000: cartridge.mapper24IrqCounter = value; break;
        case 0xF001: cartridge.mapper24IrqEnabled = value & 1; break;
        case 0xF002: cartridge.mapper24IrqCounter = 0; break;
        default: break;
    }
}

void ClearMapper24Irq(Cartridge& cartridge) {
    cartridge.mapper24IrqCounter = 0;
    cartridge.mapper24IrqEnabled = 0;
}

bool Mapper24Scanline(Cartridge& cartridge, int32_t, bool) {
    if (cartridge.mapper24IrqEnabled == 0) return false;
    if (++cartridge.mapper24IrqCounter != 0xFF) return false;
    cartridge.mapper24IrqEnabled = 0;
    cartridge.mapper24IrqCounter = 0;
    return true;
}

void Mapper40IrqWrite(Cartridge& cartridge, int32_t address, uint8_t) {
    switch (address & 0xE000) {
        case 0x8000:
            cartridge.mapper40IrqEnabled = 0;
            cartridge.mapper40IrqCounter = 0x24;
            break;
        case 0xA000: cartridge.mapper40IrqEnabled = 1; break;
        default: break;
    }
}

void ClearMapper40Irq(Cartridge& cartridge) {
    cartridge.mapper40IrqEnabled = 0;
    cartridge.mapper40IrqCounter = 0;
}

// Counts through the mask $24 and stays enabled: from $24 it runs $20, $04,
// $00 (an interrupt), and again, an interrupt every fourth blank line.
bool Mapper40BlankLine(Cartridge& cartridge, int32_t, bool) {
    if (cartridge.mapper40IrqEnabled != 1) return false;
    cartridge.mapper40IrqCounter = static_cast<uint8_t>((cartridge.mapper40IrqCounter - 1) & 0x24);
    return cartridge.mapper40IrqCounter == 0;
}

}  // namespace tp
