// The register-file mappers: each register at a fixed address holds one bank
// number or a mirroring value. Most of them set only the mirroring byte that
// the information display and save states show, not mirrorXor.
#include "cartridge/RegisterMappers.h"

#include "cartridge/IrqCounters.h"
#include "cartridge/MMC.h"
#include "hardware/NESHardware.h"
#include "persistence/StateField.h"
#include "platform/Platform.h"

namespace tp {

namespace {

void SetPrgBank(uint8_t& bank, uint8_t value) {
    bank = value;
    ApplyPrgBanks();
}

void Mapper6Write(int32_t address, uint8_t& value) {
    if (address >= 0x8000) {
        prgBank0 = static_cast<uint8_t>((value & 0x0F) * 2);
        prgBank1 = static_cast<uint8_t>(prgBank0 + 1);
        uint8_t chr = value & 3;
        SelectChr8k(chr);
        ApplyPrgBanks();
        return;
    }
    switch (address) {
        case 0x42FE: nameTableBase = (value & 0x20) ? 0x2400 : 0x2000; break;
        case 0x42FF:
            mirroring = (value >> 5) & 1;
            mirrorXor = mirroring * 1024;
            break;
        case 0x4501:
        case 0x4502:
        case 0x4503: Mapper6IrqWrite(address, value); break;
        default: break;
    }
}

void Mapper16Write(int32_t address, uint8_t& value) {
    int r = address & 0x0F;
    if (r < 8) SelectChr1k(value, r);
    else if (r == 8) SelectPrg16k(value);
    else if (r == 9) mirroring = value & 1;
    else if (r <= 0x0C) Mapper16IrqWrite(r, value);
}

// Everything of mapper 17 lies below $6000; its $8000-$FFFF is dead.
void Mapper17Write(int32_t address, uint8_t& value) {
    if (address >= 0x4501 && address <= 0x4503) {
        Mapper17IrqWrite(address, value);
    } else if (address >= 0x4504 && address <= 0x4507) {
        SetPrgBank(PrgBank(address - 0x4504), value);
    } else if (address >= 0x4510 && address <= 0x4517) {
        SelectChr1k(value, address - 0x4510);
    }
}

void Mapper19Write(int32_t address, uint8_t& value) {
    if (address < 0x6000) {
        if (address >= 0x5000) Mapper19IrqWrite(address, value);
    } else if (address >= 0x8000 && address <= 0xBFFF) {
        SelectChr1k(value, (address - 0x8000) >> 11);
    } else if (address >= 0xC000 && address <= 0xDFFF) {
        // Name-table pages: $C000 and $D000 answer over 2 KB, $C800 and
        // $D800 over 256 bytes only; values from $E0 up are ignored.
        int offset = address & 0x0FFF;
        bool upper = offset >= 0x800;
        if (upper && offset > 0x8FF) return;
        if (value >= 0xE0) return;
        int slot = 8 + (address >= 0xD000 ? 2 : 0) + (upper ? 1 : 0);
        SelectChr1k(value, slot);
    } else if (address >= 0xE000 && address <= 0xF7FF) {
        SetPrgBank(PrgBank((address - 0xE000) >> 11), value);
    }
}

void Mapper22Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000: SetPrgBank(prgBank0, value); return;
        case 0xA000: SetPrgBank(prgBank1, value); return;
        case 0x9000: mirroring = value & 3; return;
        default: break;
    }
    // $B000, $B001, $C000 ... $E001: slots 0 to 7; the pages count in 2 KB steps.
    int group = (address >> 12) - 0xB;
    if (group < 0 || group > 3 || (address & 0x0FFF) > 1) return;
    uint8_t page = value >> 1;
    SelectChr1k(page, group * 2 + (address & 1));
}

void Mapper23Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000: SetPrgBank(prgBank0, value); break;
        case 0xA000: SetPrgBank(prgBank1, value); break;
        case 0x9000: {
            // The one-screen values 2 and 3 cannot be expressed by the
            // duplication offset: no duplication at all.
            static constexpr int32_t kMirrorXor[4] = {1024, 2048, 0, 0};
            mirrorXor = kMirrorXor[value & 3];
            break;
        }
        default: break;
    }
}

void Mapper24Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000: SelectPrg16k(value); break;
        case 0xB003: mirroring = (value >> 2) & 3; break;
        case 0xC000: SetPrgBank(prgBank2, value); break;
        case 0xD000:
        case 0xD001:
        case 0xD002:
        case 0xD003: SelectChr1k(value, address & 3); break;
        case 0xE000:
        case 0xE001:
        case 0xE002:
        case 0xE003: SelectChr1k(value, (address & 3) + 4); break;
        case 0xF000:
        case 0xF001:
        case 0xF002: Mapper24IrqWrite(address, value); break;
        default: break;
    }
}

void Mapper32Write(int32_t address, uint8_t& value) {
    if (address >= 0x8000 && address <= 0x8FFF) {
        SetPrgBank((mapper32Control & 2) ? prgBank2 : prgBank0, value);
    } else if (address >= 0x9000 && address <= 0x9FFF) {
        mirroring = value & 1;
        mapper32Control = value;
    } else if (address >= 0xA000 && address <= 0xAFFF) {
        SetPrgBank(prgBank1, value);
    } else if (address >= 0xBFF0 && address <= 0xBFF7) {
        SelectChr1k(value, address & 7);
    }
}

void Mapper33Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000: SetPrgBank(prgBank0, value); break;
        case 0x8001: SetPrgBank(prgBank1, value); break;
        case 0x8002: SelectChr2k(value, 0); break;
        case 0x8003: SelectChr2k(value, 1); break;
        case 0xA000:
        case 0xA001:
        case 0xA002:
        case 0xA003: SelectChr1k(value, (address & 3) + 4); break;
        default: break;
    }
}

void Mapper40Write(int32_t address, uint8_t& value) {
    switch (address & 0xE000) {
        case 0x8000:
        case 0xA000: Mapper40IrqWrite(address, value); break;
        case 0xE000: SetPrgBank(prgBank2, value); break;
        default: break;  // $C000, and $6000 never arrives
    }
}

void Mapper65Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000: SetPrgBank(prgBank0, value); break;
        case 0xA000: SetPrgBank(prgBank1, value); break;
        case 0xC000: SetPrgBank(prgBank2, value); break;
        default:
            if (address >= 0xB000 && address <= 0xB007) SelectChr1k(value, address & 7);
            break;
    }
}

void Mapper68Write(int32_t address, uint8_t& value) {
    switch (address) {
        case 0x8000:
        case 0x9000:
        case 0xA000:
        case 0xB000: SelectChr2k(value, (address >> 12) - 8); break;
        case 0xE000: mirroring = value & 3; break;
        case 0xF000: SelectPrg16k(value); break;
        default: break;
    }
}

void Mapper69Write(int32_t address, uint8_t& value) {
    if (address == 0x8000) {
        mapper69Command = value & 0x0F;
    } else if (address == 0xA000) {
        switch (mapper69Command) {
            case 0: case 1: case 2: case 3:
            case 4: case 5: case 6: case 7: SelectChr1k(value, mapper69Command); break;
            case 8: value = CopyPrgBankToSram(value); break;
            case 9: prgBank0 = value; break;
            case 10: prgBank1 = value; break;
            case 11: prgBank2 = value; break;
            case 12: mirroring = value & 3; break;
            default: break;
        }
    }
    ApplyPrgBanks();
}

void WarnMapper16() {
    ShowMessage("Emulation of this mapper[#16] is barely functional, use at your own risk",
                MessageIcon::Exclamation, "Tinplate");
}

// At power-on and Reset alike: a fixed 8 KB bank at $6000-$7FFF, readable.
void Mapper40FixedBank() {
    CopyPrgBankToSram(6);
    sramEnabled = true;
}

void EnableSram() { sramEnabled = true; }

// Mapper 16's counter is loaded with 0..$FFFF and, enabled at 0, runs down
// without end until its floor; mapper 19's runs up past $7FFF to its ceiling.
constexpr StateField kMapper16State[] = {F<1>(irqLatchLow), F<1>(mapper16IrqEnabled, Within<0, 1>),
                                         F<4>(mapper16IrqCounter, Within<INT32_MIN, 0xFFFF>)};
constexpr StateField kMapper17State[] = {F<2>(mapper17IrqEnabled, StoredFlag), F<4>(mapper17IrqCounter, Within<0, 0xFFFF>)};
constexpr StateField kMapper19State[] = {F<1>(irqLatchLow), F<1>(mapper19IrqEnabled, Within<0, 1>),
                                         F<4>(mapper19IrqCounter, Within<0, INT32_MAX>)};
// The counter is stored twice; on reading, the second copy wins.
constexpr StateField kMapper24State[] = {F<1>(mapper24IrqCounter), F<1>(mapper24IrqEnabled, Within<0, 1>),
                                         F<1>(mapper24IrqCounter)};
constexpr StateField kMapper32State[] = {F<1>(mapper32Control)};
constexpr StateField kMapper40State[] = {F<1>(mapper40IrqEnabled, Within<0, 1>), F<1>(mapper40IrqCounter, OnlyBits<0x24>)};

}  // namespace

// The interrupt counter's registers lie below $6000; its counter is no part
// of a state.
constexpr MapperRecord kMapper6 = {
    .number = 6,
    .powerOn = {.prg = {0, 1, 7, 8}, .chr = PowerOnChr::Bank0},
    .write = Mapper6Write,
    .lineStep = Mapper6Scanline,
    .lowRegisters = true,
};

constexpr MapperRecord kMapper16 = {
    .number = 16,
    .powerOn = {.before = WarnMapper16, .prg = {0, 1, 254, 255}, .after = ClearMapper16Irq},
    .write = Mapper16Write,
    .reset = {.prg = {0, 1, 254, 255}},
    .lineStep = Mapper16Scanline,
    .writes6000 = Writes6000::ToMapper,
    .state = kMapper16State,
};

constexpr MapperRecord kMapper17 = {
    .number = 17,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper17Irq},
    .write = Mapper17Write,
    .lineStep = Mapper17Scanline,
    .lowRegisters = true,
    .state = kMapper17State,
};

// Arranged like mapper 17, without its registers and counter.
constexpr MapperRecord kMapper18 = {
    .number = 18,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper17Irq},
};

constexpr MapperRecord kMapper19 = {
    .number = 19,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::LastBank},
    .write = Mapper19Write,
    .lineStep = Mapper19Scanline,
    .lowRegisters = true,
    .state = kMapper19State,
};

constexpr MapperRecord kMapper22 = {
    .number = 22,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper22Write,
};

constexpr MapperRecord kMapper23 = {
    .number = 23,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper23Write,
};

constexpr MapperRecord kMapper24 = {
    .number = 24,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper24Irq},
    .write = Mapper24Write,
    .lineStep = Mapper24Scanline,
    .state = kMapper24State,
};

constexpr MapperRecord kMapper32 = {
    .number = 32,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper32Write,
    .reset = {.prg = {0, 1, 254, 255}},
    .state = kMapper32State,
};

constexpr MapperRecord kMapper33 = {
    .number = 33,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper33Write,
    .reset = {.prg = {0, 1, 254, 255}},
};

constexpr MapperRecord kMapper40 = {
    .number = 40,
    .powerOn = {.before = Mapper40FixedBank, .prg = {252, 253, 254, 255}, .chr = PowerOnChr::Bank0,
                .after = ClearMapper40Irq},
    .write = Mapper40Write,
    .reset = {.before = Mapper40FixedBank, .prg = {252, 253, 254, 255}, .chrLast = true, .after = ClearMapper40Irq},
    .blankLineStep = Mapper40BlankLine,
    .state = kMapper40State,
};

constexpr MapperRecord kMapper65 = {
    .number = 65,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper65Write,
};

constexpr MapperRecord kMapper68 = {
    .number = 68,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0, .after = EnableSram},
    .write = Mapper68Write,
};

// Without a bank at $E000, which has no register, no game could start.
constexpr MapperRecord kMapper69 = {
    .number = 69,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper69Write,
    .writes6000 = Writes6000::Lost,
};

}  // namespace tp
