// The latch mappers: one written value, or a few direct registers, picks the
// banks. With them the numbers that load without registers of their own:
// 0, 5 and 160.

#include "cartridge/Banks.h"
#include "cartridge/Cartridge.h"
#include "cartridge/Mapper.h"
#include "core/StateField.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Four consecutive 8 KB banks from b on (a 32 KB bank), wrapping in 8 bits.
void SelectPrg32k(Cartridge& cartridge, uint8_t b) {
    for (int w = 0; w < 4; ++w) cartridge.prgBanks[w] = static_cast<uint8_t>(b + w);
    ApplyPrgBanks(cartridge);
}

// Mapper 34's direct 4 KB selections bypass the records. A bank past the end
// of the image wraps round it, and an image without CHR ROM shows nothing new.
// The slots' records are dropped, so that a later selection (the Reset
// command's CHR 0) switches again instead of trusting a stale record.
void CopyChr4k(Cartridge& cartridge, uint8_t bank, int half) {
    int banks = cartridge.chrRomBanks * 2;
    if (banks == 0) return;
    size_t offset = static_cast<size_t>(bank % banks) * 4096;
    ShowChrBytes(cartridge, half * 4, cartridge.chrRom.data() + offset, 4);
    for (int slot = half * 4; slot < half * 4 + 4; ++slot) cartridge.slotPages[slot] = -1;
}

void Mapper2Write(Cartridge& cartridge, int32_t, uint8_t value) { SelectPrg16k(cartridge, value); }

void Mapper3Write(Cartridge& cartridge, int32_t, uint8_t value) { SelectChr8k(cartridge, value); }

void Mapper7Write(Cartridge& cartridge, int32_t, uint8_t value) {
    SelectPrg32k(cartridge, static_cast<uint8_t>((value & 0x0F) * 4));
    cartridge.mirroring = (value & 0x10) ? 1 : 0;
    cartridge.mirrorXor = cartridge.mirroring * 1024;
}

void Mapper11Write(Cartridge& cartridge, int32_t, uint8_t value) {
    SelectPrg32k(cartridge, static_cast<uint8_t>((value & 0x0F) * 4));
    uint8_t chr = value >> 4;
    SelectChr8k(cartridge, chr);
}

void Mapper13Write(Cartridge& cartridge, int32_t, uint8_t value) {
    SelectPrg32k(cartridge, static_cast<uint8_t>(((value >> 4) & 3) * 4));
    uint8_t first = 0;
    uint8_t second = value & 3;
    SelectChr4k(cartridge, first, 0);
    SelectChr4k(cartridge, second, 1);
    cartridge.mapper13Value = value;
}

void Mapper15Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    uint8_t b = static_cast<uint8_t>((value & 0x3F) * 2);
    uint8_t* banks = cartridge.prgBanks;
    cartridge.mapper15Base = b;
    switch (address & 3) {
        case 0:
            SelectPrg32k(cartridge, b);
            cartridge.mirroring = (value >> 6) & 1;
            break;
        case 1:
        case 3:
            banks[2] = b;
            banks[3] = static_cast<uint8_t>(b + 1);
            cartridge.mapper15Flip = value & 0x80;
            ApplyPrgBanks(cartridge);
            if ((address & 3) == 3) cartridge.mirroring = (value >> 6) & 1;
            break;
        case 2:
            if (value & 0x80) b = static_cast<uint8_t>(b + 1);
            banks[0] = banks[1] = banks[2] = banks[3] = b;
            ApplyPrgBanks(cartridge);
            break;
    }
}

void Mapper34Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address == 0x7FFD || address >= 0x8000) SelectPrg32k(cartridge, static_cast<uint8_t>(value * 4));
    else if (address == 0x7FFE) CopyChr4k(cartridge, value, 0);
    else if (address == 0x7FFF) CopyChr4k(cartridge, value, 1);
}

void Mapper66Write(Cartridge& cartridge, int32_t, uint8_t value) {
    SelectPrg32k(cartridge, static_cast<uint8_t>(((value >> 4) & 3) * 4));
    uint8_t chr = value & 3;
    SelectChr8k(cartridge, chr);
}

void Mapper71Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0xC000) SelectPrg16k(cartridge, value);
}

void Mapper78Write(Cartridge& cartridge, int32_t, uint8_t value) {
    uint8_t chr = value >> 4;
    SelectChr8k(cartridge, chr);
    cartridge.prgBanks[0] = static_cast<uint8_t>((value & 0x0F) * 2);
    cartridge.prgBanks[1] = static_cast<uint8_t>(cartridge.prgBanks[0] + 1);
    ApplyPrgBanks(cartridge);
}

void Mapper90Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    int32_t window = address - 0x8000;
    if (window < 0 || window > 3) return;
    cartridge.prgBanks[window] = value;
    ApplyPrgBanks(cartridge);
}

void Mapper91Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0x6000 && address <= 0x6FFF) {
        SelectChr2k(cartridge, value, address & 3);
    } else if (address >= 0x7000 && address <= 0x7FFB) {
        cartridge.prgBanks[address & 1 ? 1 : 0] = value;
        ApplyPrgBanks(cartridge);
    }
}

void PowerOnMapper13(Cartridge& cartridge) { cartridge.mapper13Value = 0; }

// $C000 and $E000 get the last banks; then the register write of value 0
// selects CHR bank 0 and PRG banks 0 and 1.
void PowerOnMapper78(Cartridge& cartridge) {
    cartridge.prgBanks[2] = 254;
    cartridge.prgBanks[3] = 255;
    ApplyPrgBanks(cartridge);
    uint8_t value = 0;
    Mapper78Write(cartridge, 0, value);
}

constexpr StateField<Cartridge> kMapper13State[] = {Field<1, &Cartridge::mapper13Value>()};
constexpr StateField<Cartridge> kMapper15State[] = {
    Field<1, &Cartridge::mapper15Base>(OnlyBits<0x7E>),
    Field<1, &Cartridge::mapper15Flip>(OneOf<0, 0x80>),
};

}  // namespace

extern constexpr MapperRecord kMapper0 = {
    .number = 0,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}},
};

extern constexpr MapperRecord kMapper2 = {
    .number = 2,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper2Write,
    .reset = {.prg = {0, 1, 254, 255}},
};

extern constexpr MapperRecord kMapper3 = {
    .number = 3,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper3Write,
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}},
};

// Loads, but its registers are not emulated.
extern constexpr MapperRecord kMapper5 = {
    .number = 5,
    .powerOn = {.prg = {254, 254, 254, 254}},
};

extern constexpr MapperRecord kMapper7 = {
    .number = 7,
    .powerOn = {.prg = {0, 1, 2, 3}},
    .write = Mapper7Write,
    .reset = {.prg = {0, 1, 2, 3}},
};

extern constexpr MapperRecord kMapper11 = {
    .number = 11,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper11Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
};

extern constexpr MapperRecord kMapper13 = {
    .number = 13,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::BothHalves0, .after = PowerOnMapper13},
    .write = Mapper13Write,
    .state = kMapper13State,
};

extern constexpr MapperRecord kMapper15 = {
    .number = 15,
    .powerOn = {.prg = {0, 1, 2, 3}},
    .write = Mapper15Write,
    .reset = {.prg = {0, 1, 2, 3}},
    .state = kMapper15State,
};

extern constexpr MapperRecord kMapper34 = {
    .number = 34,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper34Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
    .writes6000 = Writes6000::ToMapper,
};

extern constexpr MapperRecord kMapper66 = {
    .number = 66,
    .powerOn = {.prg = {0, 1, 2, 3}, .chr = PowerOnChr::Bank0},
    .write = Mapper66Write,
    .reset = {.prg = {0, 1, 2, 3}, .chrLast = true},
};

// Mapper 2's registers, without its Reset arrangement.
extern constexpr MapperRecord kMapper70 = {
    .number = 70,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper2Write,
};

extern constexpr MapperRecord kMapper71 = {
    .number = 71,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper71Write,
};

extern constexpr MapperRecord kMapper78 = {
    .number = 78,
    .powerOn = {.after = PowerOnMapper78},
    .write = Mapper78Write,
};

extern constexpr MapperRecord kMapper90 = {
    .number = 90,
    .powerOn = {.prg = {252, 253, 254, 255}},
    .write = Mapper90Write,
};

// The Reset arrangement sets the registers, selects CHR 0 and then copies
// the banks: the same as PRG before CHR.
extern constexpr MapperRecord kMapper91 = {
    .number = 91,
    .powerOn = {.prg = {254, 255, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper91Write,
    .reset = {.prg = {254, 255, 254, 255}, .chrLast = true},
    .writes6000 = Writes6000::ToMapper,
};

// Arranged like mapper 90, without its registers.
extern constexpr MapperRecord kMapper160 = {
    .number = 160,
    .powerOn = {.prg = {252, 253, 254, 255}},
};

}  // namespace tp
