// The PPU as the CPU sees it: eight stored registers and the video memory
// behind $2007. Mirroring happens when a name-table byte is written; reads and
// the renderer use the addressed table as it stands.
#include "ppu/Ppu.h"

#include <cstring>

namespace tp {

namespace {

// Palette memory is 32 bytes; $3F20-$3FFF fold onto it.
int32_t VramIndex(int32_t address) { return address >= 0x3F00 ? (address & 0x3F1F) : address; }

// The register code is made twice, for the stored-register model and for the
// machine's scroll registers (kAccurate), so that neither pays for the other.

template <bool kAccurate>
void AdvanceAddress(Ppu& ppu) {
    ppu.address += (ppu.ctrl & kCtrlIncrement32) ? 32 : 1;
    if constexpr (kAccurate) ppu.address &= kScrollAddressBits;
}

// What every $2007 access does first: reduce the address to the 14 bits of
// video memory, then let a latch mapper see the pattern byte about to be
// touched (it may switch the bank under it before the access completes).
// The stored-register model keeps the reduced address; the machine's
// current address keeps its fine-Y bit 14. The address is taken anew where
// it is used: kept across the hook's call it would cost every access a
// saved register.
template <bool kAccurate>
int32_t BeginVramAccess(Ppu& ppu) {
    if constexpr (!kAccurate) ppu.address &= 0x3FFF;
    auto address = [&ppu] { return ppu.address & 0x3FFF; };
    if (ppu.chrLatch.call && address() <= 0x1FFF)
        ppu.chrLatch.call(ppu.chrLatch.context, *PatternBytes(ppu, address()), address() > 0xFFF);
    return address();
}

// Accurate emulation: $3000-$3EFF are the name tables again.
int32_t NameTableMirror(int32_t address) { return address >= 0x3000 && address < 0x3F00 ? address - 0x1000 : address; }

template <bool kAccurate>
uint8_t ReadVramData(Ppu& ppu) {
    const int32_t address = BeginVramAccess<kAccurate>(ppu);
    if constexpr (kAccurate) {
        // The console's read buffer: a read returns the byte the last one
        // fetched; palette bytes come at once, while the buffer takes the
        // name-table byte beneath them.
        uint8_t value;
        if (address >= 0x3F00) {
            value = ppu.vram[0x3F00 + PaletteEntry(address)];
            ppu.readBuffer = ppu.vram[address - 0x1000];
        } else {
            value = ppu.readBuffer;
            ppu.readBuffer = address < 0x2000 ? *PatternBytes(ppu, address) : ppu.vram[NameTableMirror(address)];
        }
        AdvanceAddress<kAccurate>(ppu);
        return value;
    }
    uint8_t value = address < 0x2000 ? *PatternBytes(ppu, address) : ppu.vram[VramIndex(address)];
    // No read buffer: every byte comes back twice, the address moving on
    // every second read.
    if (ppu.holdNextRead) {
        ppu.holdNextRead = 0;
    } else {
        ppu.holdNextRead = -1;
        AdvanceAddress<kAccurate>(ppu);
    }
    return value;
}

template <bool kAccurate>
void WriteVramData(Ppu& ppu, uint8_t value) {
    int32_t address = BeginVramAccess<kAccurate>(ppu);
    if constexpr (kAccurate) address = NameTableMirror(address);
    if (kAccurate && address >= 0x3F00) {
        // Both bytes of a mirrored pair, so that the renderer's backdrop
        // entry $3F10 is $3F00.
        const int32_t entry = PaletteEntry(address);
        ppu.vram[0x3F00 + entry] = value;
        if ((entry & 3) == 0) ppu.vram[0x3F10 + entry] = value;
        ppu.paletteWritten = true;
    } else if (address >= 0x3F00) {
        ppu.vram[address & 0x3F1F] = value;
    } else if (address < 0x2000 && *ppu.chrRomBanks != 0) {
        // The pattern tables are CHR ROM: games that clear video memory at
        // start-up would otherwise erase their own tiles. (CHR RAM is never
        // switched, so its pattern tables are always vram itself.)
    } else {
        if ((address & 0x3000) == 0x2000) ppu.vram[(address ^ *ppu.mirrorXor) & 0x3FFF] = value;
        ppu.vram[address] = value;
    }
    AdvanceAddress<kAccurate>(ppu);
}

void SetTempBits(Ppu& ppu, int32_t bits, int32_t value) {
    ppu.tempAddress = static_cast<uint16_t>((ppu.tempAddress & ~bits) | (value & bits));
}

template <bool kAccurate>
void WriteScroll(Ppu& ppu, uint8_t value) {
    if (ppu.firstWrite) {
        ppu.scrollX = value;
        if constexpr (kAccurate) {
            SetTempBits(ppu, kScrollCoarseX, value >> 3);
            ppu.fineX = value & 7;
        }
        ppu.firstWrite = 0;
    } else {
        if constexpr (kAccurate) {
            // The machine has no use for the scroll fix.
            ppu.scrollY = value;
            SetTempBits(ppu, kScrollFineY | kScrollCoarseY, (value & 7) << 12 | (value & 0xF8) << 2);
        } else if (!(ppu.scrollFix && ppu.scanline < 240)) {
            // The scroll fix drops mid-frame vertical scroll writes, which
            // some games use for effects this renderer cannot show.
            ppu.scrollY = value;
        }
        ppu.firstWrite = -1;
    }
}

template <bool kAccurate>
void WriteAddress(Ppu& ppu, uint8_t value) {
    if (ppu.firstWrite) {
        ppu.addressHigh = value * 256;
        // Six bits of the high byte; bit 14 (the top of fine Y) is cleared.
        if constexpr (kAccurate) SetTempBits(ppu, 0x7F00, (value & 0x3F) << 8);
        ppu.firstWrite = 0;
    } else {
        if constexpr (kAccurate) {
            SetTempBits(ppu, 0x00FF, value);
            ppu.address = ppu.tempAddress;  // the next line is drawn from here
        } else {
            ppu.address = ppu.addressHigh + value;
        }
        ppu.firstWrite = -1;
    }
}

template <bool kAccurate>
void WriteRegister(Ppu& ppu, int32_t address, uint8_t value) {
    switch (address) {
        case 0x2000:
            ppu.ctrl = value;
            if constexpr (kAccurate) SetTempBits(ppu, kScrollTableX | kScrollTableY, (value & kCtrlNameTable) << 10);
            break;
        case 0x2001: ppu.mask = value; break;
        case 0x2003: ppu.spriteAddress = value; break;
        case 0x2004:
            ppu.spriteRam[ppu.spriteAddress & 0xFF] = value;
            ppu.spriteAddress = (ppu.spriteAddress + 1) & 0xFF;
            NoteSpriteWrite(ppu);
            break;
        case 0x2005: WriteScroll<kAccurate>(ppu, value); break;
        case 0x2006: WriteAddress<kAccurate>(ppu, value); break;
        case 0x2007: WriteVramData<kAccurate>(ppu, value); break;
        default: break;  // $2002 is read-only
    }
}

}  // namespace

uint8_t PpuReadRegister(Ppu& ppu, int32_t address) {
    switch (address) {
        case 0x2002: return ReadStatusRegister(ppu);
        case 0x2004: {
            uint8_t value = ppu.spriteRam[ppu.spriteAddress & 0xFF];
            if (ppu.accurate) {
                // The console's read leaves the address; the attribute
                // byte has no bits 2-4.
                return (ppu.spriteAddress & 3) == 2 ? static_cast<uint8_t>(value & 0xE3) : value;
            }
            ppu.spriteAddress = (ppu.spriteAddress + 1) & 0xFF;
            return value;
        }
        case 0x2007: return ppu.accurate ? ReadVramData<true>(ppu) : ReadVramData<false>(ppu);
        default: return 0;  // write-only registers
    }
}

namespace {

// Each on its own, so that the choice between them is a jump.
[[gnu::noinline]] void WriteStoredRegister(Ppu& ppu, int32_t address, uint8_t value) {
    WriteRegister<false>(ppu, address, value);
}
[[gnu::noinline]] void WriteScrollRegister(Ppu& ppu, int32_t address, uint8_t value) {
    WriteRegister<true>(ppu, address, value);
}

}  // namespace

void PpuWriteRegister(Ppu& ppu, int32_t address, uint8_t value) {
    ++ppu.pictureInputs;
    if (ppu.accurate) WriteScrollRegister(ppu, address, value);
    else WriteStoredRegister(ppu, address, value);
}

void ResetPpuRegisters(Ppu& ppu) {
    ppu.holdNextRead = -1;
    ppu.firstWrite = -1;
    ppu.address = 0;
    ppu.spriteAddress = 0;
    ppu.status = 0;
    ppu.ctrl = 0;
    ppu.mask = 0;
    if (ppu.accurate) DeriveScrollRegisters(ppu);
}

void SetAccurate(Ppu& ppu, bool on) {
    if (on && !ppu.accurate) DeriveScrollRegisters(ppu);
    ppu.accurate = on;
}

void ReduceToStateLayout(Ppu& ppu) {
    DeriveScrollRegisters(ppu);
    ppu.status &= kStatusVblank | kStatusSprite0;
    ppu.readBuffer = 0;
}

void ReadLineColours(const Ppu& ppu, uint8_t (&colours)[32]) {
    std::memcpy(colours, ppu.vram + 0x3F00, sizeof colours);
    for (int32_t entry = 0x10; entry < 0x20; entry += 4) colours[entry] = colours[entry - 0x10];
}

bool LineColoursDiffer(const Ppu& ppu) {
    uint8_t now[32];
    ReadLineColours(ppu, now);
    return ppu.lineColoursCount > 1 ||
           (ppu.lineColoursCount == 1 && std::memcmp(ppu.lineColours[0], now, sizeof now) != 0);
}

void DeriveScrollRegisters(Ppu& ppu) {
    ppu.tempAddress = 0;
    SetTempBits(ppu, kScrollTableX | kScrollTableY, (ppu.ctrl & kCtrlNameTable) << 10);
    SetTempBits(ppu, kScrollFineY | kScrollCoarseY, (ppu.scrollY & 7) << 12 | (ppu.scrollY & 0xF8) << 2);
    SetTempBits(ppu, kScrollCoarseX, ppu.scrollX >> 3);
    ppu.fineX = ppu.scrollX & 7;
    ppu.address &= kScrollAddressBits;
}

}  // namespace tp
