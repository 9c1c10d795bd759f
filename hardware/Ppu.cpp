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

void AdvancePpuAddr() { ppuAddr += (ppuCtrl & kCtrlIncrement32) ? 32 : 1; }

// What every $2007 access does first: reduce the address, then let a latch
// mapper see the pattern byte about to be touched (it may switch the bank
// under it before the access completes).
void BeginVramAccess() {
    ppuAddr &= 0x3FFF;
    if (loadedMapper->chrLatch && ppuAddr <= 0x1FFF) Mmc2LatchHook(vram[ppuAddr], ppuAddr > 0xFFF);
}

uint8_t ReadVramData() {
    BeginVramAccess();
    uint8_t value = vram[VramIndex(ppuAddr)];
    // No read buffer: every byte comes back twice, the address moving on
    // every second read.
    if (ppuReadHold) {
        ppuReadHold = 0;
    } else {
        ppuReadHold = -1;
        AdvancePpuAddr();
    }
    return value;
}

void WriteVramData(uint8_t value) {
    BeginVramAccess();
    if (ppuAddr >= 0x3F00) {
        vram[ppuAddr & 0x3F1F] = value;
    } else if (ppuAddr < 0x2000 && chrRomBanks != 0) {
        // The pattern tables are CHR ROM: games that clear video memory at
        // start-up would otherwise erase their own tiles.
    } else {
        if ((ppuAddr & 0x3000) == 0x2000) vram[(ppuAddr ^ mirrorXor) & 0x3FFF] = value;
        vram[ppuAddr] = value;
    }
    AdvancePpuAddr();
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
        case 0x2007: return ReadVramData();
        default: return 0;  // write-only registers
    }
}

void PpuWriteRegister(int32_t address, uint8_t value) {
    switch (address) {
        case 0x2000: ppuCtrl = value; break;
        case 0x2001: ppuMask = value; break;
        case 0x2003: spriteAddr = value; break;
        case 0x2004:
            spriteRam[spriteAddr & 0xFF] = value;
            spriteAddr = (spriteAddr + 1) & 0xFF;
            spriteWritten = true;
            break;
        case 0x2005:
            if (ppuLatchFirst) {
                scrollX = value;
                ppuLatchFirst = 0;
            } else {
                // The scroll fix drops mid-frame vertical scroll writes, which
                // some games use for effects this renderer cannot show.
                if (!(scrollFix && scanline < 240)) scrollY = value;
                ppuLatchFirst = -1;
            }
            break;
        case 0x2006:
            if (ppuLatchFirst) {
                ppuAddrHigh = value * 256;
                ppuLatchFirst = 0;
            } else {
                ppuAddr = ppuAddrHigh + value;
                ppuLatchFirst = -1;
            }
            break;
        case 0x2007: WriteVramData(value); break;
        default: break;  // $2002 is read-only
    }
}

void ResetPpuRegisters() {
    ppuReadHold = -1;
    ppuLatchFirst = -1;
    ppuAddr = 0;
    spriteAddr = 0;
    ppuStatus = 0;
    ppuCtrl = 0;
    ppuMask = 0;
}

}  // namespace tp
