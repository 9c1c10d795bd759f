// The mapper interrupt counters. They count scanlines, never CPU cycles, so
// the values games write are taken as line counts. A request made while the
// CPU has I set is lost (TakeIrq remembers nothing).
#include "cartridge/IrqCounters.h"

#include "cartridge/MMC.h"
#include "cpu/m6502Instruct.h"
#include "hardware/NESHardware.h"

namespace tp {

void Mapper4IrqWrite(int32_t address, uint8_t value) {
    switch (address) {
        case 0xC000: mmc3IrqCounter = value; break;
        case 0xC001: mmc3IrqLatch = value; break;
        case 0xE000:
            mmc3IrqEnabled = 0;
            mmc3IrqCounter = mmc3IrqLatch;
            break;
        case 0xE001: mmc3IrqEnabled = -1; break;
        default: break;
    }
}

void ClearMapper4Irq() {
    mmc3IrqEnabled = 0;
    mmc3IrqCounter = 0;
    mmc3IrqLatch = 0;
}

void Mapper4Scanline(int32_t line, uint8_t mask) {
    if (line == 0) {
        mmc3IrqCounter = mmc3IrqLatch;
        return;
    }
    // Only visible lines with the background or sprites shown count.
    if (line > 239 || (mask & (kMaskBackground | kMaskSprites)) == 0 || !mmc3IrqEnabled) return;
    if (--mmc3IrqCounter == 0) {
        TakeIrq();
        mmc3IrqCounter = mmc3IrqLatch;
    }
}

void Mapper6IrqWrite(int32_t address, uint8_t value) {
    switch (address) {
        case 0x4501: mapper6IrqEnabled = 0; break;
        case 0x4502: irqLatchLow = value; break;
        case 0x4503:
            mapper6IrqEnabled = 1;
            mapper6IrqCounter = value * 256 + irqLatchLow;
            break;
        default: break;
    }
}

// Stays enabled: fires again every 65535 lines.
void Mapper6Scanline() {
    if (mapper6IrqEnabled == 0) return;
    if (++mapper6IrqCounter >= 0xFFFF) {
        mapper6IrqCounter = 0;
        TakeIrq();
    }
}

void Mapper16IrqWrite(int32_t reg, uint8_t value) {
    switch (reg) {
        case 0x0A: mapper16IrqEnabled = value != 0 ? 1 : 0; break;
        case 0x0B: irqLatchLow = value; break;
        case 0x0C: mapper16IrqCounter = value * 256 + irqLatchLow; break;
        default: break;
    }
}

void ClearMapper16Irq() {
    mapper16IrqCounter = 0;
    mapper16IrqEnabled = 0;
}

// Fires once and stops; a counter of 0 at enable time runs negative and
// never fires. At its floor (after some 38 hours) it stays, as it can
// never fire from there anyway.
void Mapper16Scanline() {
    if (mapper16IrqEnabled == 0 || mapper16IrqCounter == INT32_MIN) return;
    if (--mapper16IrqCounter == 0) {
        TakeIrq();
        mapper16IrqEnabled = 0;
    }
}

void Mapper17IrqWrite(int32_t address, uint8_t value) {
    switch (address) {
        case 0x4501: mapper17IrqEnabled = (value & 1) ? -1 : 0; break;
        case 0x4502: mapper17IrqCounter = 0xFF00 | value; break;
        case 0x4503:
            mapper17IrqEnabled = -1;
            mapper17IrqCounter = value * 256 + 255;
            break;
        default: break;
    }
}

void ClearMapper17Irq() {
    mapper17IrqCounter = 0;
    mapper17IrqEnabled = 0;
}

void Mapper17Scanline() {
    if (!mapper17IrqEnabled) return;
    if (++mapper17IrqCounter == 0x10000) {
        TakeIrq();
        mapper17IrqEnabled = 0;
        mapper17IrqCounter = 0;
    }
}

void Mapper19IrqWrite(int32_t address, uint8_t value) {
    if (address >= 0x5000 && address <= 0x57FF) {
        irqLatchLow = value;
    } else if (address >= 0x5800 && address <= 0x5FFF) {
        mapper19IrqEnabled = value >> 7;
        mapper19IrqCounter = (value & 0x7F) * 256 + irqLatchLow;
    }
}

// Neither counter nor enable is reset: it fires once per load of the counter.
// Running on past $7FFF it stays at its ceiling instead of overflowing.
void Mapper19Scanline() {
    if (mapper19IrqEnabled != 1 || mapper19IrqCounter == INT32_MAX) return;
    if (++mapper19IrqCounter == 0x7FFF) TakeIrq();
}

void Mapper24IrqWrite(int32_t address, uint8_t value) {
    switch (address) {
        case 0xF000: mapper24IrqCounter = value; break;
        case 0xF001: mapper24IrqEnabled = value & 1; break;
        case 0xF002: mapper24IrqCounter = 0; break;
        default: break;
    }
}

void ClearMapper24Irq() {
    mapper24IrqCounter = 0;
    mapper24IrqEnabled = 0;
}

void Mapper24Scanline() {
    if (mapper24IrqEnabled == 0) return;
    if (++mapper24IrqCounter == 0xFF) {
        mapper24IrqEnabled = 0;
        mapper24IrqCounter = 0;
        TakeIrq();
    }
}

void Mapper40IrqWrite(int32_t address, uint8_t) {
    switch (address & 0xE000) {
        case 0x8000:
            mapper40IrqEnabled = 0;
            mapper40IrqCounter = 0x24;
            break;
        case 0xA000: mapper40IrqEnabled = 1; break;
        default: break;
    }
}

void ClearMapper40Irq() {
    mapper40IrqEnabled = 0;
    mapper40IrqCounter = 0;
}

// Counts through the mask $24 and stays enabled: from $24 it runs $20, $04,
// $00 (an interrupt), and again, an interrupt every fourth blank line.
void Mapper40BlankLine() {
    if (mapper40IrqEnabled != 1) return;
    mapper40IrqCounter = static_cast<uint8_t>((mapper40IrqCounter - 1) & 0x24);
    if (mapper40IrqCounter == 0) TakeIrq();
}

}  // namespace tp
