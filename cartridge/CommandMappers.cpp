// The mappers whose registers are not plain latches: mapper 1's serial port,
// the command registers of mappers 4 and 64, and the tile-flipped CHR
// latches of mappers 9 and 10; and 118, arranged like 4.

#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Cartridge.h"
#include "cartridge/IrqCounters.h"
#include "cartridge/Mapper.h"
#include "core/StateField.h"

namespace tp {

namespace {

using Mmc1 = Cartridge::Mmc1;
using Mmc2 = Cartridge::Mmc2;
using Mmc3 = Cartridge::Mmc3;
using Mapper64 = Cartridge::Mapper64;

// Two consecutive 1 KB pages: the second is the first as masked, plus one,
// so it may be masked again (to page 0 after the last page).
void SelectChr1kPair(Cartridge& cartridge, uint8_t& value, int slot) {
    SelectChr1k(cartridge, value, slot);
    uint8_t next = static_cast<uint8_t>(value + 1);
    SelectChr1k(cartridge, next, slot + 1);
}

// Mapper 1: everything follows from the four registers. The control
// register (0) sets the mirroring and both modes; the PRG register (3) the
// PRG banks, with CHR register 1 (1) on the 512 KB boards, which take the
// upper 256 KB from it; the CHR registers (1, 2) the CHR banks.
void Mmc1ApplyPrg(Cartridge& cartridge) {
    const uint8_t* registers = cartridge.mmc1.registers;
    uint8_t* banks = cartridge.prgBanks;
    uint8_t control = registers[0];
    int page = registers[3] & 0x0F;
    int high = (cartridge.prgRomBanks == 32 && (registers[1] & 0x10)) ? 32 : 0;
    if (!(control & 0x08)) {
        uint8_t b = static_cast<uint8_t>(page * 4 + high);
        banks[0] = b;
        banks[1] = static_cast<uint8_t>(b + 1);
        banks[2] = static_cast<uint8_t>(b + 2);
        banks[3] = static_cast<uint8_t>(b + 3);
    } else {
        uint8_t b = static_cast<uint8_t>(page * 2 + high);
        if (control & 0x04) {
            banks[0] = b;
            banks[1] = static_cast<uint8_t>(b + 1);
            banks[2] = 254;
            banks[3] = 255;
        } else {
            banks[0] = 0;
            banks[1] = 1;
            banks[2] = b;
            banks[3] = static_cast<uint8_t>(b + 1);
        }
    }
    ApplyPrgBanks(cartridge);
}

// The 4 KB selections write the masked bank back into their registers.
// True when that masking changed the PRG bit of a 512 KB board: its PRG
// banks, taken before, no longer follow the register.
bool Mmc1ApplyChr(Cartridge& cartridge, bool half0, bool half1) {
    uint8_t* registers = cartridge.mmc1.registers;
    const uint8_t before = registers[1];
    if (registers[0] & 0x10) {
        if (half0) SelectChr4k(cartridge, registers[1], 0);
        if (half1) SelectChr4k(cartridge, registers[2], 1);
    } else if (half0) {
        uint8_t bank = registers[1] >> 1;
        SelectChr8k(cartridge, bank);
    }
    return cartridge.prgRomBanks == 32 && ((before ^ registers[1]) & 0x10) != 0;
}

void Mmc1Recompute(Cartridge& cartridge) {
    uint8_t control = cartridge.mmc1.registers[0];
    cartridge.mirroring = (control & 2) ? static_cast<uint8_t>(1 - (control & 1)) : 2;
    static constexpr int32_t kMirrorXor[3] = {1024, 2048, 0};
    cartridge.mirrorXor = kMirrorXor[cartridge.mirroring];
    Mmc1ApplyPrg(cartridge);
    cartridge.banksFollowRegisters = !Mmc1ApplyChr(cartridge, true, true);
}

// Register r was written: what it feeds follows, the rest already does
// (else everything is made again). The CHR 8 KB selection comes from
// register 1 alone.
[[gnu::noinline]] void Mmc1RegisterWritten(Cartridge& cartridge, int r) {
    if (!cartridge.banksFollowRegisters || r == 0) return Mmc1Recompute(cartridge);
    if (r == 3 || (r == 1 && cartridge.prgRomBanks == 32)) Mmc1ApplyPrg(cartridge);
    if (r != 3 && Mmc1ApplyChr(cartridge, r == 1, r == 2)) cartridge.banksFollowRegisters = false;
}

void Mmc3BankData(Cartridge& cartridge, uint8_t& value) {
    Mmc3& mmc3 = cartridge.mmc3;
    switch (mmc3.command) {
        case 0: SelectChr1kPair(cartridge, value, 0); break;
        case 1: SelectChr1kPair(cartridge, value, 2); break;
        case 2:
        case 3:
        case 4:
        case 5: SelectChr1k(cartridge, value, mmc3.command + 2); break;
        case 6:
            mmc3.prg6 = value;
            ApplyMmc3PrgLayout(cartridge);
            break;
        case 7:
            mmc3.prg7 = value;
            ApplyMmc3PrgLayout(cartridge);
            break;
    }
}

// Mapper 64's $8001 by command, for CHR mode 0 and CHR mode 1: the first
// slot, and whether a second page follows. -1: not a CHR command.
struct Mapper64Chr {
    int8_t slot[2];
    bool pair;
};
constexpr Mapper64Chr kMapper64Chr[16] = {
    {{0, 4}, true},   {{2, 6}, true},   {{4, 0}, false},  {{5, 1}, false},
    {{6, 2}, false},  {{7, 3}, false},  {{-1, -1}, false}, {{-1, -1}, false},
    {{1, 1}, false},  {{3, 3}, false},  {{-1, -1}, false}, {{-1, -1}, false},
    {{-1, -1}, false}, {{-1, -1}, false}, {{-1, -1}, false}, {{-1, -1}, false},
};
// The PRG window whose register commands 6, 7 and 15 set in PRG mode 0 and
// PRG mode 1; -1 for the other commands.
int Mapper64PrgWindow(int command, bool mode) {
    switch (command) {
        case 6: return mode ? 1 : 0;
        case 7: return mode ? 2 : 0;
        case 15: return mode ? 0 : 2;
        default: return -1;
    }
}

void Mapper1Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    Mmc1& mmc1 = cartridge.mmc1;
    int r = (address >> 13) & 3;
    if (value & 0x80) {
        // Reset: PRG mode 3, partial bits dropped, the register rewritten as it is.
        mmc1.registers[0] |= 0x0C;
        mmc1.shift = mmc1.registers[r];
    } else {
        if (value & 1) mmc1.shift |= 1 << mmc1.bitCount;
        if (++mmc1.bitCount < 5) return;
    }
    mmc1.registers[r] = static_cast<uint8_t>(mmc1.shift);
    mmc1.shift = 0;
    mmc1.bitCount = 0;
    // A reset also set the control register's PRG mode.
    Mmc1RegisterWritten(cartridge, (value & 0x80) ? 0 : r);
}

void Mapper4Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    Mmc3& mmc3 = cartridge.mmc3;
    switch (address) {
        case 0x8000: {
            mmc3.command = value & 7;
            mmc3.chrXor = (value & 0x80) ? 4096 : 0;
            const int16_t prgSwap = (value & 0x40) ? -1 : 0;
            // A new PRG mode moves the banks at once.
            if (prgSwap != mmc3.prgSwap) {
                mmc3.prgSwap = prgSwap;
                ApplyMmc3PrgLayout(cartridge);
            }
            break;
        }
        case 0x8001: Mmc3BankData(cartridge, value); break;
        case 0xA000: cartridge.mirrorXor = value == 0 ? 2048 : 1024; break;
        case 0xA001: cartridge.prgRamEnabled = value != 0; break;
        case 0xC000:
        case 0xC001:
        case 0xE000:
        case 0xE001: Mapper4IrqWrite(cartridge, address, value); break;
        default: break;
    }
}

// The CHR registers and mirroring of mappers 9 and 10. The registers keep
// the value as written; only the copy handed to the selection is masked.
void Mmc2ChrWrite(Cartridge& cartridge, int32_t address, uint8_t& value) {
    Mmc2& mmc2 = cartridge.mmc2;
    switch (address & 0xF000) {
        case 0xB000:
            mmc2.chrB000 = value;
            if (mmc2.latch0 == 0xFD) SelectChr4k(cartridge, value, 0);
            break;
        case 0xC000:
            mmc2.chrC000 = value;
            if (mmc2.latch0 == 0xFE) SelectChr4k(cartridge, value, 0);
            break;
        case 0xD000:
            mmc2.chrD000 = value;
            if (mmc2.latch1 == 0xFD) SelectChr4k(cartridge, value, 1);
            break;
        case 0xE000:
            mmc2.chrE000 = value;
            if (mmc2.latch1 == 0xFE) SelectChr4k(cartridge, value, 1);
            break;
        case 0xF000: cartridge.mirroring = (value & 1) ? 0 : 255; break;
        default: break;
    }
}

// $A000 selects an 8 KB bank at $8000.
void Mapper9Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if ((address & 0xF000) != 0xA000) {
        Mmc2ChrWrite(cartridge, address, value);
        return;
    }
    cartridge.prgBanks[0] = value;
    ApplyPrgBanks(cartridge);
}

// $A000 selects a 16 KB bank at $8000.
void Mapper10Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if ((address & 0xF000) != 0xA000) Mmc2ChrWrite(cartridge, address, value);
    else SelectPrg16k(cartridge, value);
}

void Mapper64Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    Mapper64& mapper64 = cartridge.mapper64;
    if (address == 0x8000) {
        mapper64.command = value & 0x0F;
        mapper64.prgMode = value & 0x40;
        mapper64.chrMode = value & 0x80;
    } else if (address == 0x8001) {
        const Mapper64Chr& chr = kMapper64Chr[mapper64.command];
        int slot = chr.slot[mapper64.chrMode ? 1 : 0];
        if (slot >= 0) {
            if (chr.pair) SelectChr1kPair(cartridge, value, slot);
            else SelectChr1k(cartridge, value, slot);
        } else if (int window = Mapper64PrgWindow(mapper64.command, mapper64.prgMode != 0); window >= 0) {
            cartridge.prgBanks[window] = value;
            ApplyPrgBanks(cartridge);
        }
    } else if (address == 0xA000) {
        cartridge.mirroring = value & 1;
    }
}

void PowerOnMapper1(Cartridge& cartridge) {
    Mmc1& mmc1 = cartridge.mmc1;
    mmc1.shift = 0;
    mmc1.bitCount = 0;
    std::memset(mmc1.registers, 0, sizeof mmc1.registers);
    mmc1.registers[0] = 0x1F;
}

void ResetMapper1(Cartridge& cartridge) {
    Mmc1& mmc1 = cartridge.mmc1;
    mmc1.bitCount = 0;
    mmc1.shift = 0;
    mmc1.registers[0] = 0x1F;
    mmc1.registers[1] = mmc1.registers[2] = mmc1.registers[3] = 0;
}

// Registers 6 and 7 keep their values from before the load.
void PowerOnMapper4(Cartridge& cartridge) {
    cartridge.mmc3.prgSwap = 0;
    ApplyMmc3PrgLayout(cartridge);
    ClearMapper4Irq(cartridge);
}

void PowerOnMmc2Latches(Cartridge& cartridge) { cartridge.mmc2.latch0 = cartridge.mmc2.latch1 = 0xFE; }

void PowerOnMapper64(Cartridge& cartridge) {
    Mapper64& mapper64 = cartridge.mapper64;
    mapper64.command = mapper64.prgMode = mapper64.chrMode = 0;
}

// Mappers 9 and 10 switch a 4 KB half on tiles $FD and $FE.
void Mmc2Latch(Cartridge& cartridge, uint8_t tile, bool upperHalf) {
    if (tile != 0xFD && tile != 0xFE) return;
    Mmc2& mmc2 = cartridge.mmc2;
    bool fd = tile == 0xFD;
    if (upperHalf) {
        SelectChr4k(cartridge, fd ? mmc2.chrD000 : mmc2.chrE000, 1);
        mmc2.latch1 = tile;
    } else {
        SelectChr4k(cartridge, fd ? mmc2.chrB000 : mmc2.chrC000, 0);
        mmc2.latch0 = tile;
    }
}

// The latches are no part of a state: after a restore they hold what the
// last drawn frame left.
// Between two writes the serial port holds at most four bits.
constexpr StateField<Cartridge> kMapper1State[] = {
    Field<5, &Cartridge::mmc1, &Mmc1::registers>(),
    Field<4, &Cartridge::mmc1, &Mmc1::shift>(Within<0, 15>),
    Field<4, &Cartridge::mmc1, &Mmc1::bitCount>(Within<0, 4>),
};
constexpr StateField<Cartridge> kMapper4State[] = {
    Field<1, &Cartridge::mmc3, &Mmc3::command>(Within<0, 7>),
    Field<1, &Cartridge::mmc3, &Mmc3::reserved>(),
    Field<2, &Cartridge::mmc3, &Mmc3::chrXor>(OneOf<0, 4096>),
    Field<1, &Cartridge::mmc3, &Mmc3::irqCounter>(),
    Field<1, &Cartridge::mmc3, &Mmc3::irqLatch>(),
    Field<2, &Cartridge::mmc3, &Mmc3::irqEnabled>(StoredFlag),
    Field<2, &Cartridge::mmc3, &Mmc3::prgSwap>(StoredFlag),
    Field<1, &Cartridge::mmc3, &Mmc3::prg6>(),
    Field<1, &Cartridge::mmc3, &Mmc3::prg7>(),
};
constexpr StateField<Cartridge> kMmc2State[] = {
    Field<1, &Cartridge::mmc2, &Mmc2::chrB000>(),
    Field<1, &Cartridge::mmc2, &Mmc2::chrC000>(),
    Field<1, &Cartridge::mmc2, &Mmc2::chrD000>(),
    Field<1, &Cartridge::mmc2, &Mmc2::chrE000>(),
};
constexpr StateField<Cartridge> kMapper64State[] = {
    Field<1, &Cartridge::mapper64, &Mapper64::command>(Within<0, 15>),
    Field<1, &Cartridge::mapper64, &Mapper64::prgMode>(OneOf<0, 0x40>),
    Field<1, &Cartridge::mapper64, &Mapper64::chrMode>(OneOf<0, 0x80>),
};

}  // namespace

extern constexpr MapperRecord kMapper1 = {
    .number = 1,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMapper1},
    .write = Mapper1Write,
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}, .after = ResetMapper1},
    .state = kMapper1State,
};

// Reset maps the plain banks, whatever the PRG mode and registers 6 and 7 hold.
extern constexpr MapperRecord kMapper4 = {
    .number = 4,
    .powerOn = {.chr = PowerOnChr::Bank0, .after = PowerOnMapper4},
    .write = Mapper4Write,
    .reset = {.prg = {0, 1, 254, 255}, .chrLast = true, .after = ClearMapper4Irq},
    .lineStep = Mapper4Scanline,
    .invertsSmallChr = true,
    .state = kMapper4State,
};

// The latches keep their state through Reset.
extern constexpr MapperRecord kMapper9 = {
    .number = 9,
    .powerOn = {.prg = {0, 253, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMmc2Latches},
    .write = Mapper9Write,
    .reset = {.prg = {0, 253, 254, 255}},
    .chrLatch = Mmc2Latch,
    .state = kMmc2State,
};

extern constexpr MapperRecord kMapper10 = {
    .number = 10,
    .powerOn = {.prg = {0, 253, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMmc2Latches},
    .write = Mapper10Write,
    .chrLatch = Mmc2Latch,
    .state = kMmc2State,
};

extern constexpr MapperRecord kMapper64 = {
    .number = 64,
    .powerOn = {.prg = {255, 255, 255, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMapper64},
    .write = Mapper64Write,
    .state = kMapper64State,
};

// Arranged like mapper 4, without its registers and counter.
extern constexpr MapperRecord kMapper118 = {
    .number = 118,
    .powerOn = {.chr = PowerOnChr::Bank0, .after = PowerOnMapper4},
};

}  // namespace tp
