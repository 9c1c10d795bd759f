// The latch mappers: one written value, or a few direct registers, picks the
// banks. With them the numbers that load without registers of their own:
// 0, 5 and 160.
#include "cartridge/SimpleMappers.h"

#include "cartridge/MMC.h"
#include "hardware/NESHardware.h"
#include "core/StateField.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Four consecutive 8 KB banks from b on (a 32 KB bank), wrapping in 8 bits.
void SelectPrg32k(uint8_t b) {
    prgBank0 = b;
    prgBank1 = static_cast<uint8_t>(b + 1);
    prgBank2 = static_cast<uint8_t>(b + 2);
    prgBank3 = static_cast<uint8_t>(b + 3);
    ApplyPrgBanks();
}

// Mapper 34's direct 4 KB copies bypass the primitives. A bank past the end
// of the image wraps round it, and an image without CHR ROM copies nothing.
// The slots' records are dropped, so that a later selection (the Reset
// command's CHR 0) copies again instead of trusting a stale record.
void CopyChr4k(uint8_t bank, int half) {
    int banks = chrRomBanks * 2;
    if (banks == 0) return;
    size_t offset = static_cast<size_t>(bank % banks) * 4096;
    CopyBytes(vram + half * 4096, chrRom.data() + offset, 4096);
    for (int slot = half * 4; slot < half * 4 + 4; ++slot) loadedChrPage[slot] = -1;
}

void Mapper2Write(int32_t, uint8_t& value) { SelectPrg16k(value); }

void Mapper3Write(int32_t, uint8_t& value) { SelectChr8k(value); }

void Mapper7Write(int32_t, uint8_t& value) {
    SelectPrg32k(static_cast<uint8_t>((value & 0x0F) * 4));
    mirroring = (value & 0x10) ? 1 : 0;
    mirrorXor = mirroring * 1024;
}

void Mapper11Write(int32_t, uint8_t& value) {
    SelectPrg32k(static_cast<uint8_t>((value & 0x0F) * 4));
    uint8_t chr = value >> 4;
    SelectChr8k(chr);
}

void Mapper13Write(int32_t, uint8_t& value) {
    SelectPrg32k(static_cast<uint8_t>(((value >> 4) & 3) * 4));
    uint8_t first = 0;
    uint8_t second = value & 3;
    SelectChr4k(first, 0);
    SelectChr4k(second, 1);
    mapper13Value = value;
}

void Mapper15Write(int32_t address, uint8_t& value) {
    uint8_t b = static_cast<uint8_t>((value & 0x3F) * 2);
    mapper15Base = b;
    switch (address & 3) {
        case 0:
            SelectPrg32k(b);
            mirroring = (value >> 6) & 1;
            break;
        case 1:
        case 3:
            prgBank2 = b;
            prgBank3 = static_cast<uint8_t>(b + 1);
            mapper15Flip = value & 0x80;
            ApplyPrgBanks();
            if ((address & 3) == 3) mirroring = (value >> 6) & 1;
            break;
        case 2:
            if (value & 0x80) b = static_cast<uint8_t>(b + 1);
            prgBank0 = prgBank1 = prgBank2 = prgBank3 = b;
            ApplyPrgBanks();
            break;
    }
}

void Mapper34Write(int32_t address, uint8_t& value) {
    if (address == 0x7FFD || address >= 0x8000) SelectPrg32k(static_cast<uint8_t>(value * 4));
    else if (address == 0x7FFE) CopyChr4k(value, 0);
    else if (address == 0x7FFF) CopyChr4k(value, 1);
}

void Mapper66Write(int32_t, uint8_t& value) {
    SelectPrg32k(static_cast<uint8_t>(((value >> 4) & 3) * 4));
    uint8_t chr = value & 3;
    SelectChr8k(chr);
}

void Mapper71Write(int32_t address, uint8_t& value) {
    if (address >= 0xC000) SelectPrg16k(value);
}

void Mapper78Write(int32_t, uint8_t& value) {
    uint8_t chr = value >> 4;
    SelectChr8k(chr);
    prgBank0 = static_cast<uint8_t>((value & 0x0F) * 2);
    prgBank1 = static_cast<uint8_t>(prgBank0 + 1);
    ApplyPrgBanks();
}

void Mapper90Write(int32_t address, uint8_t& value) {
    int32_t window = address - 0x8000;
    if (window < 0 || window > 3) return;
    PrgBank(window) = value;
    ApplyPrgBanks();
}

void Mapper91Write(int32_t address, uint8_t& value) {
    if (address >= 0x6000 && address <= 0x6FFF) {
        SelectChr2k(value, address & 3);
    } else if (address >= 0x7000 && address <= 0x7FFB) {
        (address & 1 ? prgBank1 : prgBank0) = value;
        ApplyPrgBanks();
    }
}

void PowerOnMapper13() { mapper13Value = 0; }

// $C000 and $E000 get the last banks; then the register write of value 0
// selects CHR bank 0 and PRG banks 0 and 1.
void PowerOnMapper78() {
    prgBank2 = 254;
    prgBank3 = 255;
    ApplyPrgBanks();
    uint8_t value = 0;
    Mapper78Write(0, value);
}

constexpr StateField<Cartridge> kMapper13State[] = {Field<1, &Cartridge::mapper13Value>()};
constexpr StateField<Cartridge> kMapper15State[] = {Field<1, &Cartridge::mapper15Base>(OnlyBits<0x7E>), Field<1, &Cartridge::mapper15Flip>(OneOf<0, 0x80>)};

}  // namespace

constexpr MapperRecord kMapper0 = {
    .number = 0,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}},
};

constexpr MapperRecord kMapper2 = {
    .number = 2,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper2Write,
    .reset = {.prg = {0, 1, 254, 255}},
};

constexpr MapperRecord kMapper3 = {
    .number = 3,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper3Write,
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}},
};

// Loads, but its registers are not emulated.
constexpr MapperRecord kMapper5 = {
    .number = 5,
    .powerOn = {.prg = {254, 254, 254, 254}},
};

constexpr MapperRecord kMapper7 = {
    .number = 7,
    .powerOn = {.prg = {0, 1, 2, 3}},
    .write = Mapper7Write,
    .reset = {.prg = {0, 1, 2, 3}},
};

constexpr MapperRecord kMapper11 = {
    .number = 11,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper11Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
};

constexpr MapperRecord kMapper13 = {
    .number = 13,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::BothHalves0, .after = PowerOnMapper13},
    .write = Mapper13Write,
    .state = kMapper13State,
};

constexpr MapperRecord kMapper15 = {
    .number = 15,
    .powerOn = {.prg = {0, 1, 2, 3}},
    .write = Mapper15Write,
    .reset = {.prg = {0, 1, 2, 3}},
    .state = kMapper15State,
};

constexpr MapperRecord kMapper34 = {
    .number = 34,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper34Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
    .writes6000 = Writes6000::ToMapper,
};

constexpr MapperRecord kMapper66 = {
    .number = 66,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper66Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
};

// Mapper 2's registers, without its Reset arrangement.
constexpr MapperRecord kMapper70 = {
    .number = 70,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper2Write,
};

constexpr MapperRecord kMapper71 = {
    .number = 71,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper71Write,
};

constexpr MapperRecord kMapper78 = {
    .number = 78,
    .powerOn = {.after = PowerOnMapper78},
    .write = Mapper78Write,
};

constexpr MapperRecord kMapper90 = {
    .number = 90,
    .powerOn = {.prg = {252, 253, 254, 255}},
    .write = Mapper90Write,
};

// The Reset arrangement sets the registers, selects CHR 0 and then copies
// the banks: the same as PRG before CHR.
constexpr MapperRecord kMapper91 = {
    .number = 91,
    .powerOn = {.prg = {254, 255, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper91Write,
    .reset = {.prg = {254, 255, 254, 255}, .chrLast = true},
    .writes6000 = Writes6000::ToMapper,
};

// Arranged like mapper 90, without its registers.
constexpr MapperRecord kMapper160 = {
    .number = 160,
    .powerOn = {.prg = {252, 253, 254, 255}},
};

}  // namespace tp
