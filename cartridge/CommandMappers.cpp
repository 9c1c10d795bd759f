// The mappers whose registers are not plain latches: mapper 1's serial port,
// the command registers of mappers 4 and 64, and the tile-flipped CHR
// latches of mappers 9 and 10; and 118, arranged like 4.
#include "cartridge/CommandMappers.h"

#include <cstring>

#include "cartridge/IrqCounters.h"
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "core/StateField.h"

namespace tp {

namespace {

// Two consecutive 1 KB pages: the second is the first as masked, plus one,
// so it may be masked again (to page 0 after the last page).
void SelectChr1kPair(uint8_t& value, int slot) {
    SelectChr1k(value, slot);
    uint8_t next = static_cast<uint8_t>(value + 1);
    SelectChr1k(next, slot + 1);
}

// Mapper 1: everything follows from the four registers, whichever changed.
void Mmc1Recompute() {
    uint8_t control = mmc1Reg[0];
    int page = mmc1Reg[3] & 0x0F;
    // The 512 KB boards take the upper 256 KB from CHR register 0.
    int high = (prgRomBanks == 32 && (mmc1Reg[1] & 0x10)) ? 32 : 0;

    mirroring = (control & 2) ? static_cast<uint8_t>(1 - (control & 1)) : 2;
    static constexpr int32_t kMirrorXor[3] = {1024, 2048, 0};
    mirrorXor = kMirrorXor[mirroring];

    if (!(control & 0x08)) {
        uint8_t b = static_cast<uint8_t>(page * 4 + high);
        prgBank0 = b;
        prgBank1 = static_cast<uint8_t>(b + 1);
        prgBank2 = static_cast<uint8_t>(b + 2);
        prgBank3 = static_cast<uint8_t>(b + 3);
    } else {
        uint8_t b = static_cast<uint8_t>(page * 2 + high);
        if (control & 0x04) {
            prgBank0 = b;
            prgBank1 = static_cast<uint8_t>(b + 1);
            prgBank2 = 254;
            prgBank3 = 255;
        } else {
            prgBank0 = 0;
            prgBank1 = 1;
            prgBank2 = b;
            prgBank3 = static_cast<uint8_t>(b + 1);
        }
    }
    ApplyPrgBanks();

    if (control & 0x10) {
        SelectChr4k(mmc1Reg[1], 0);
        SelectChr4k(mmc1Reg[2], 1);
    } else {
        uint8_t bank = mmc1Reg[1] >> 1;
        SelectChr8k(bank);
    }
}

void Mmc3BankData(uint8_t& value) {
    switch (mmc3Command) {
        case 0: SelectChr1kPair(value, 0); break;
        case 1: SelectChr1kPair(value, 2); break;
        case 2:
        case 3:
        case 4:
        case 5: SelectChr1k(value, mmc3Command + 2); break;
        case 6:
            mmc3Prg6 = value;
            ApplyMmc3PrgLayout();
            break;
        case 7:
            mmc3Prg7 = value;
            ApplyMmc3PrgLayout();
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
// The PRG register of commands 6, 7 and 15 for PRG mode 0 and PRG mode 1.
uint8_t* Mapper64PrgRegister(int command, bool mode) {
    switch (command) {
        case 6: return mode ? &prgBank1 : &prgBank0;
        case 7: return mode ? &prgBank2 : &prgBank0;
        case 15: return mode ? &prgBank0 : &prgBank2;
        default: return nullptr;
    }
}

void Mapper1Write(int32_t address, uint8_t& value) {
    int r = (address >> 13) & 3;
    if (value & 0x80) {
        // Reset: PRG mode 3, partial bits dropped, the register rewritten as it is.
        mmc1Reg[0] |= 0x0C;
        mmc1Shift = mmc1Reg[r];
    } else {
        if (value & 1) mmc1Shift |= 1 << mmc1BitCount;
        if (++mmc1BitCount < 5) return;
    }
    mmc1Reg[r] = static_cast<uint8_t>(mmc1Shift);
    mmc1Shift = 0;
    mmc1BitCount = 0;
    Mmc1Recompute();
}

void Mapper4Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000:
            mmc3Command = value & 7;
            mmc3ChrXor = (value & 0x80) ? 4096 : 0;
            mmc3PrgSwap = (value & 0x40) ? -1 : 0;
            break;
        case 0x8001: Mmc3BankData(value); break;
        case 0xA000: mirrorXor = value == 0 ? 2048 : 1024; break;
        case 0xA001: sramEnabled = value != 0; break;
        case 0xC000:
        case 0xC001:
        case 0xE000:
        case 0xE001: Mapper4IrqWrite(address, value); break;
        default: break;
    }
}

// The CHR registers and mirroring of mappers 9 and 10. The registers keep
// the value as written; only the copy handed to the selection is masked.
void Mmc2ChrWrite(int32_t address, uint8_t& value) {
    switch (address & 0xF000) {
        case 0xB000:
            mmc2ChrB000 = value;
            if (mmc2Latch0 == 0xFD) SelectChr4k(value, 0);
            break;
        case 0xC000:
            mmc2ChrC000 = value;
            if (mmc2Latch0 == 0xFE) SelectChr4k(value, 0);
            break;
        case 0xD000:
            mmc2ChrD000 = value;
            if (mmc2Latch1 == 0xFD) SelectChr4k(value, 1);
            break;
        case 0xE000:
            mmc2ChrE000 = value;
            if (mmc2Latch1 == 0xFE) SelectChr4k(value, 1);
            break;
        case 0xF000: mirroring = (value & 1) ? 0 : 255; break;
        default: break;
    }
}

// $A000 selects an 8 KB bank at $8000.
void Mapper9Write(int32_t address, uint8_t& value) {
    if ((address & 0xF000) != 0xA000) {
        Mmc2ChrWrite(address, value);
        return;
    }
    prgBank0 = value;
    ApplyPrgBanks();
}

// $A000 selects a 16 KB bank at $8000.
void Mapper10Write(int32_t address, uint8_t& value) {
    if ((address & 0xF000) != 0xA000) Mmc2ChrWrite(address, value);
    else SelectPrg16k(value);
}

void Mapper64Write(int32_t address, uint8_t& value) {
    if (address == 0x8000) {
        mapper64Command = value & 0x0F;
        mapper64PrgMode = value & 0x40;
        mapper64ChrMode = value & 0x80;
    } else if (address == 0x8001) {
        const Mapper64Chr& chr = kMapper64Chr[mapper64Command];
        int slot = chr.slot[mapper64ChrMode ? 1 : 0];
        if (slot >= 0) {
            if (chr.pair) SelectChr1kPair(value, slot);
            else SelectChr1k(value, slot);
        } else if (uint8_t* bank = Mapper64PrgRegister(mapper64Command, mapper64PrgMode != 0)) {
            *bank = value;
            ApplyPrgBanks();
        }
    } else if (address == 0xA000) {
        mirroring = value & 1;
    }
}

void PowerOnMapper1() {
    mmc1Shift = 0;
    mmc1BitCount = 0;
    std::memset(mmc1Reg, 0, sizeof mmc1Reg);
    mmc1Reg[0] = 0x1F;
}

void ResetMapper1() {
    mmc1BitCount = 0;
    mmc1Shift = 0;
    mmc1Reg[0] = 0x1F;
    mmc1Reg[1] = mmc1Reg[2] = mmc1Reg[3] = 0;
}

// Registers 6 and 7 keep their values from before the load.
void PowerOnMapper4() {
    mmc3PrgSwap = 0;
    ApplyMmc3PrgLayout();
    ClearMapper4Irq();
}

void Mapper4Line() { Mapper4Scanline(scanline, ppuMask); }

void PowerOnMmc2Latches() { mmc2Latch0 = mmc2Latch1 = 0xFE; }

void PowerOnMapper64() { mapper64Command = mapper64PrgMode = mapper64ChrMode = 0; }

// Read into and written from, and used by nothing else.
uint8_t (&mmc3Reserved)[1] = transitionalMachine.cartridge.mmc3.reserved;

// The latches are no part of a state: after a restore they hold what the
// last drawn frame left.
// Between two writes the serial port holds at most four bits.
constexpr StateField<Cartridge> kMapper1State[] = {Field<5, &Cartridge::mmc1, &Cartridge::Mmc1::registers>(), Field<4, &Cartridge::mmc1, &Cartridge::Mmc1::shift>(Within<0, 15>), Field<4, &Cartridge::mmc1, &Cartridge::Mmc1::bitCount>(Within<0, 4>)};
constexpr StateField<Cartridge> kMapper4State[] = {
    Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::command>(Within<0, 7>), Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::reserved>(),  Field<2, &Cartridge::mmc3, &Cartridge::Mmc3::chrXor>(OneOf<0, 4096>),
    Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::irqCounter>(),            Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::irqLatch>(),  Field<2, &Cartridge::mmc3, &Cartridge::Mmc3::irqEnabled>(StoredFlag),
    Field<2, &Cartridge::mmc3, &Cartridge::Mmc3::prgSwap>(StoredFlag),   Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::prg6>(),      Field<1, &Cartridge::mmc3, &Cartridge::Mmc3::prg7>(),
};
constexpr StateField<Cartridge> kMmc2State[] = {Field<1, &Cartridge::mmc2, &Cartridge::Mmc2::chrB000>(), Field<1, &Cartridge::mmc2, &Cartridge::Mmc2::chrC000>(), Field<1, &Cartridge::mmc2, &Cartridge::Mmc2::chrD000>(), Field<1, &Cartridge::mmc2, &Cartridge::Mmc2::chrE000>()};
constexpr StateField<Cartridge> kMapper64State[] = {Field<1, &Cartridge::mapper64, &Cartridge::Mapper64::command>(Within<0, 15>), Field<1, &Cartridge::mapper64, &Cartridge::Mapper64::prgMode>(OneOf<0, 0x40>),
                                         Field<1, &Cartridge::mapper64, &Cartridge::Mapper64::chrMode>(OneOf<0, 0x80>)};

}  // namespace

constexpr MapperRecord kMapper1 = {
    .number = 1,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMapper1},
    .write = Mapper1Write,
    .reset = {.chrFirst = true, .prg = {0, 1, 254, 255}, .after = ResetMapper1},
    .state = kMapper1State,
};

// Reset maps the plain banks, whatever the PRG mode and registers 6 and 7 hold.
constexpr MapperRecord kMapper4 = {
    .number = 4,
    .powerOn = {.chr = PowerOnChr::Bank0, .after = PowerOnMapper4},
    .write = Mapper4Write,
    .reset = {.prg = {0, 1, 254, 255}, .chrLast = true, .after = ClearMapper4Irq},
    .lineStep = Mapper4Line,
    .invertsSmallChr = true,
    .state = kMapper4State,
};

// The latches keep their state through Reset.
constexpr MapperRecord kMapper9 = {
    .number = 9,
    .powerOn = {.prg = {0, 253, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMmc2Latches},
    .write = Mapper9Write,
    .reset = {.prg = {0, 253, 254, 255}},
    .chrLatch = true,
    .state = kMmc2State,
};

constexpr MapperRecord kMapper10 = {
    .number = 10,
    .powerOn = {.prg = {0, 253, 254, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMmc2Latches},
    .write = Mapper10Write,
    .chrLatch = true,
    .state = kMmc2State,
};

constexpr MapperRecord kMapper64 = {
    .number = 64,
    .powerOn = {.prg = {255, 255, 255, 255}, .chr = PowerOnChr::Bank0, .after = PowerOnMapper64},
    .write = Mapper64Write,
    .state = kMapper64State,
};

// Arranged like mapper 4, without its registers and counter.
constexpr MapperRecord kMapper118 = {
    .number = 118,
    .powerOn = {.chr = PowerOnChr::Bank0, .after = PowerOnMapper4},
};

void Mmc2LatchHook(uint8_t tile, bool upperHalf) {
    if (!loadedMapper->chrLatch) return;
    if (tile != 0xFD && tile != 0xFE) return;
    bool fd = tile == 0xFD;
    if (upperHalf) {
        SelectChr4k(fd ? mmc2ChrD000 : mmc2ChrE000, 1);
        mmc2Latch1 = tile;
    } else {
        SelectChr4k(fd ? mmc2ChrB000 : mmc2ChrC000, 0);
        mmc2Latch0 = tile;
    }
}

}  // namespace tp
