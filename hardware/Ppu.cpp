// The PPU as the CPU sees it: eight stored registers and the video memory
// behind $2007. Mirroring happens when a name-table byte is written; reads and
// the renderer use the addressed table as it stands.
#include "hardware/NESHardware.h"

#include "cartridge/CommandMappers.h"
#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"

namespace tp {

namespace {

// Palette memory is 32 bytes; $3F20-$3FFF fold onto it.
int32_t VramIndex(int32_t address) { return address >= 0x3F00 ? (address & 0x3F1F) : address; }

// The register code is made twice, for the stored-register model and for the
// machine's scroll registers (kAccurate), so that neither pays for the other.

template <bool kAccurate>
void AdvancePpuAddr() {
    ppuAddr += (ppuCtrl & kCtrlIncrement32) ? 32 : 1;
    if constexpr (kAccurate) ppuAddr &= kScrollAddressBits;
}

// What every $2007 access does first: reduce the address to the 14 bits of
// video memory, then let a latch mapper see the pattern byte about to be
// touched (it may switch the bank under it before the access completes).
// The stored-register model keeps the reduced address; the machine's
// current address keeps its fine-Y bit 14. The address is taken anew where
// it is used: kept across the hook's call it would cost every access a
// saved register.
template <bool kAccurate>
int32_t BeginVramAccess() {
    if constexpr (!kAccurate) ppuAddr &= 0x3FFF;
    auto address = [] { return ppuAddr & 0x3FFF; };
    if (loadedMapper->chrLatch && address() <= 0x1FFF) Mmc2LatchHook(vram[address()], address() > 0xFFF);
    return address();
}

template <bool kAccurate>
uint8_t ReadVramData() {
    const int32_t address = BeginVramAccess<kAccurate>();
    uint8_t value = vram[VramIndex(address)];
    // No read buffer: every byte comes back twice, the address moving on
    // every second read.
    if (ppuReadHold) {
        ppuReadHold = 0;
    } else {
        ppuReadHold = -1;
        AdvancePpuAddr<kAccurate>();
    }
    return value;
}

template <bool kAccurate>
void WriteVramData(uint8_t value) {
    const int32_t address = BeginVramAccess<kAccurate>();
    if (address >= 0x3F00) {
        vram[address & 0x3F1F] = value;
    } else if (address < 0x2000 && chrRomBanks != 0) {
        // The pattern tables are CHR ROM: games that clear video memory at
        // start-up would otherwise erase their own tiles.
    } else {
        if ((address & 0x3000) == 0x2000) vram[(address ^ mirrorXor) & 0x3FFF] = value;
        vram[address] = value;
    }
    AdvancePpuAddr<kAccurate>();
}

void SetTempBits(int32_t bits, int32_t value) {
    ppuTempAddr = static_cast<uint16_t>((ppuTempAddr & ~bits) | (value & bits));
}

template <bool kAccurate>
void WriteScroll(uint8_t value) {
    if (ppuLatchFirst) {
        scrollX = value;
        if constexpr (kAccurate) {
            SetTempBits(kScrollCoarseX, value >> 3);
            ppuFineX = value & 7;
        }
        ppuLatchFirst = 0;
    } else {
        if constexpr (kAccurate) {
            // The machine has no use for the scroll fix.
            scrollY = value;
            SetTempBits(kScrollFineY | kScrollCoarseY, (value & 7) << 12 | (value & 0xF8) << 2);
        } else if (!(scrollFix && scanline < 240)) {
            // The scroll fix drops mid-frame vertical scroll writes, which
            // some games use for effects this renderer cannot show.
            scrollY = value;
        }
        ppuLatchFirst = -1;
    }
}

template <bool kAccurate>
void WriteAddress(uint8_t value) {
    if (ppuLatchFirst) {
        ppuAddrHigh = value * 256;
        // Six bits of the high byte; bit 14 (the top of fine Y) is cleared.
        if constexpr (kAccurate) SetTempBits(0x7F00, (value & 0x3F) << 8);
        ppuLatchFirst = 0;
    } else {
        if constexpr (kAccurate) {
            SetTempBits(0x00FF, value);
            ppuAddr = ppuTempAddr;  // the next line is drawn from here
        } else {
            ppuAddr = ppuAddrHigh + value;
        }
        ppuLatchFirst = -1;
    }
}

template <bool kAccurate>
void WriteRegister(int32_t address, uint8_t value) {
    switch (address) {
        case 0x2000:
            ppuCtrl = value;
            if constexpr (kAccurate) SetTempBits(kScrollTableX | kScrollTableY, (value & kCtrlNameTable) << 10);
            break;
        case 0x2001: ppuMask = value; break;
        case 0x2003: spriteAddr = value; break;
        case 0x2004:
            spriteRam[spriteAddr & 0xFF] = value;
            spriteAddr = (spriteAddr + 1) & 0xFF;
            spriteWritten = true;
            break;
        case 0x2005: WriteScroll<kAccurate>(value); break;
        case 0x2006: WriteAddress<kAccurate>(value); break;
        case 0x2007: WriteVramData<kAccurate>(value); break;
        default: break;  // $2002 is read-only
    }
}

}  // namespace

uint8_t PpuReadRegister(int32_t address) {
    switch (address) {
        case 0x2002: {
            uint8_t value = ppuStatus;
            ppuStatus &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0));
            ppuLatchFirst = -1;
            return value;
        }
        case 0x2004: {
            uint8_t value = spriteRam[spriteAddr & 0xFF];
            spriteAddr = (spriteAddr + 1) & 0xFF;
            return value;
        }
        case 0x2007: return accurateScroll ? ReadVramData<true>() : ReadVramData<false>();
        default: return 0;  // write-only registers
    }
}

namespace {

// Each on its own, so that the choice between them is a jump.
[[gnu::noinline]] void WriteStoredRegister(int32_t address, uint8_t value) { WriteRegister<false>(address, value); }
[[gnu::noinline]] void WriteScrollRegister(int32_t address, uint8_t value) { WriteRegister<true>(address, value); }

}  // namespace

void PpuWriteRegister(int32_t address, uint8_t value) {
    if (accurateScroll) WriteScrollRegister(address, value);
    else WriteStoredRegister(address, value);
}

void ResetPpuRegisters() {
    ppuReadHold = -1;
    ppuLatchFirst = -1;
    ppuAddr = 0;
    spriteAddr = 0;
    ppuStatus = 0;
    ppuCtrl = 0;
    ppuMask = 0;
    if (accurateScroll) DeriveScrollRegisters();
}

void SetAccurateScroll(bool on) {
    if (on && !accurateScroll) DeriveScrollRegisters();
    accurateScroll = on;
}

void DeriveScrollRegisters() {
    ppuTempAddr = 0;
    SetTempBits(kScrollTableX | kScrollTableY, (ppuCtrl & kCtrlNameTable) << 10);
    SetTempBits(kScrollFineY | kScrollCoarseY, (scrollY & 7) << 12 | (scrollY & 0xF8) << 2);
    SetTempBits(kScrollCoarseX, scrollX >> 3);
    ppuFineX = scrollX & 7;
    ppuAddr &= kScrollAddressBits;
}

}  // namespace tp
