// The register-file mappers: each register at a fixed address holds one bank
// number or a mirroring value. Most of them set only the mirroring byte that
// the information display and save states show, not mirrorXor.

#include "cartridge/Banks.h"
#include "cartridge/Cartridge.h"
#include "cartridge/IrqCounters.h"
#include "cartridge/Mapper.h"
#include "core/StateField.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Records a bank for one 8 KB window, then has ApplyPrgBanks bring the windows in line with the
// records. Windows 0 to 3 are $8000, $A000, $C000 and $E000. The index is not checked here, so
// every caller must derive it from an address range that yields only 0 to 3.
void SetPrgBank(Cartridge& cartridge, int window, uint8_t value) {
    cartridge.prgBanks[window] = value;
    ApplyPrgBanks(cartridge);
}

// Writes from $8000 up act as one latch, whatever the address; the registers below that are
// decoded one by one. The latch changes windows 0 and 1 only, so $C000 and $E000 keep their banks.
void Mapper6Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0x8000) {
        // The low four bits count 16 KB units, hence two consecutive 8 KB banks: value $25 gives 5
        // * 2 = 10 here and 11 in the next window, and its low two bits select CHR bank 1.
        cartridge.prgBanks[0] = static_cast<uint8_t>((value & 0x0F) * 2);
        cartridge.prgBanks[1] = static_cast<uint8_t>(cartridge.prgBanks[0] + 1);
        uint8_t chr = value & 3;
        SelectChr8k(cartridge, chr);
        ApplyPrgBanks(cartridge);
        return;
    }
    switch (address) {
        case 0x42FE: *cartridge.nameTableBase = (value & 0x20) ? 0x2400 : 0x2000; break;
        case 0x42FF:
            // Bit 5 becomes 0 or 1, and mirrorXor follows as 0 or 1024. Both are set together so
            // that the displayed mirroring and the one in effect agree.
            cartridge.mirroring = (value >> 5) & 1;
            cartridge.mirrorXor = cartridge.mirroring * 1024;
            break;
        case 0x4501:
        case 0x4502:
        case 0x4503: Mapper6IrqWrite(cartridge, address, value); break;
        default: break;
    }
}

// Only the low four address bits are decoded, so the sixteen registers repeat throughout the
// range: $6009, $8009 and $8019 all set the mirroring. Registers $0D to $0F do nothing.
void Mapper16Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    int r = address & 0x0F;
    // Registers 0 to 7 are the eight 1 KB pattern slots in order, so the register number serves as
    // the slot.
    if (r < 8) SelectChr1k(cartridge, value, r);
    else if (r == 8) SelectPrg16k(cartridge, value);
    else if (r == 9) cartridge.mirroring = value & 1;
    else if (r <= 0x0C) Mapper16IrqWrite(cartridge, r, value);
}

// Everything of mapper 17 lies below $6000; its $8000-$FFFF is dead.
void Mapper17Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0x4501 && address <= 0x4503) {
        Mapper17IrqWrite(cartridge, address, value);
    } else if (address >= 0x4504 && address <= 0x4507) {
        // The four registers map straight to the windows: $4504 is window 0 and $4507 is window 3.
        SetPrgBank(cartridge, address - 0x4504, value);
    } else if (address >= 0x4510 && address <= 0x4517) {
        SelectChr1k(cartridge, value, address - 0x4510);
    }
}

// Registers answer over whole address ranges here, mostly 2 KB each, so the register number comes
// from shifting the offset. Writes to $6000-$7FFF match no branch and are ignored.
void Mapper19Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address < 0x6000) {
        if (address >= 0x5000) Mapper19IrqWrite(cartridge, address, value);
    } else if (address >= 0x8000 && address <= 0xBFFF) {
        // Sixteen KB in 2 KB steps give slots 0 to 7: $9800 is offset $1800, which shifted right
        // by 11 is slot 3.
        SelectChr1k(cartridge, value, (address - 0x8000) >> 11);
    } else if (address >= 0xC000 && address <= 0xDFFF) {
        // Name-table pages: $C000 and $D000 answer over 2 KB, $C800 and
        // $D800 over 256 bytes only; values from $E0 up are ignored.
        int offset = address & 0x0FFF;
        bool upper = offset >= 0x800;
        if (upper && offset > 0x8FF) return;
        if (value >= 0xE0) return;
        // Slots 8 to 11 follow the eight pattern slots: $C000 is 8, $C800 is 9, $D000 is 10 and
        // $D800 is 11.
        int slot = 8 + (address >= 0xD000 ? 2 : 0) + (upper ? 1 : 0);
        SelectChr1k(cartridge, value, slot);
    } else if (address >= 0xE000 && address <= 0xF7FF) {
        // The upper limit $F7FF keeps the result at 0 to 2 ($E800 gives 1). An address from $F800
        // up would give window 3, which this mapper never switches.
        SetPrgBank(cartridge, (address - 0xE000) >> 11, value);
    }
}

void Mapper22Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000: SetPrgBank(cartridge, 0, value); return;
        case 0xA000: SetPrgBank(cartridge, 1, value); return;
        case 0x9000: cartridge.mirroring = value & 3; return;
        default: break;
    }
    // $B000, $B001, $C000 ... $E001: slots 0 to 7; the pages count in 2 KB steps.
    int group = (address >> 12) - 0xB;
    // Only offsets 0 and 1 within the four groups count. Addresses below $B000 give a negative
    // group and are dropped here too, which keeps the slot below within 0 to 7.
    if (group < 0 || group > 3 || (address & 0x0FFF) > 1) return;
    // Bit 0 of the value is dropped: $0A and $0B both select page 5. Written to $D001 (group 2),
    // that page goes to slot 2 * 2 + 1 = 5.
    uint8_t page = value >> 1;
    SelectChr1k(cartridge, page, group * 2 + (address & 1));
}

void Mapper23Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000: SetPrgBank(cartridge, 0, value); break;
        case 0xA000: SetPrgBank(cartridge, 1, value); break;
        case 0x9000: {
            // The one-screen values 2 and 3 cannot be expressed by the
            // duplication offset: no duplication at all.
            static constexpr int32_t kMirrorXor[4] = {1024, 2048, 0, 0};
            // Sets the duplication offset itself and leaves the mirroring byte alone, the reverse
            // of most handlers here. The mask keeps the index inside the four entries.
            cartridge.mirrorXor = kMirrorXor[value & 3];
            break;
        }
        default: break;
    }
}

void Mapper24Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000: SelectPrg16k(cartridge, value); break;
        // The mirroring value sits in bits 2 and 3: $08 gives 2.
        case 0xB003: cartridge.mirroring = (value >> 2) & 3; break;
        case 0xC000: SetPrgBank(cartridge, 2, value); break;
        case 0xD000:
        case 0xD001:
        case 0xD002:
        case 0xD003: SelectChr1k(cartridge, value, address & 3); break;
        case 0xE000:
        case 0xE001:
        case 0xE002:
        // The second group of four registers continues the slots: $E002 gives 2 + 4 = 6.
        case 0xE003: SelectChr1k(cartridge, value, (address & 3) + 4); break;
        case 0xF000:
        case 0xF001:
        case 0xF002: Mapper24IrqWrite(cartridge, address, value); break;
        default: break;
    }
}

void Mapper32Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address >= 0x8000 && address <= 0x8FFF) {
        // Bit 1 of the control byte decides whether this register serves $C000 or $8000. The
        // choice is made at the moment of the write; changing the control byte later moves no bank
        // already in place.
        SetPrgBank(cartridge, (cartridge.mapper32Control & 2) ? 2 : 0, value);
    } else if (address >= 0x9000 && address <= 0x9FFF) {
        cartridge.mirroring = value & 1;
        // The whole byte is kept, though only bit 1 is used later; bit 0 has just gone into the
        // mirroring.
        cartridge.mapper32Control = value;
    } else if (address >= 0xA000 && address <= 0xAFFF) {
        SetPrgBank(cartridge, 1, value);
    } else if (address >= 0xBFF0 && address <= 0xBFF7) {
        SelectChr1k(cartridge, value, address & 7);
    }
}

void Mapper33Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000: SetPrgBank(cartridge, 0, value); break;
        case 0x8001: SetPrgBank(cartridge, 1, value); break;
        // The two 2 KB selections cover the lower 4 KB of the pattern tables, so the 1 KB
        // registers at $A000-$A003 start at slot 4.
        case 0x8002: SelectChr2k(cartridge, value, 0); break;
        case 0x8003: SelectChr2k(cartridge, value, 1); break;
        case 0xA000:
        case 0xA001:
        case 0xA002:
        case 0xA003: SelectChr1k(cartridge, value, (address & 3) + 4); break;
        default: break;
    }
}

void Mapper40Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    // The mask leaves the 8 KB block, so $E000 and $FFFF are the same register. The counter's
    // handler gets the full address and can still tell $8000 from $A000.
    switch (address & 0xE000) {
        case 0x8000:
        case 0xA000: Mapper40IrqWrite(cartridge, address, value); break;
        // The register lies at $E000 but switches window 2, at $C000. It is the only window this
        // handler switches.
        case 0xE000: SetPrgBank(cartridge, 2, value); break;
        default: break;  // $C000, and $6000 never arrives
    }
}

void Mapper65Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000: SetPrgBank(cartridge, 0, value); break;
        case 0xA000: SetPrgBank(cartridge, 1, value); break;
        case 0xC000: SetPrgBank(cartridge, 2, value); break;
        default:
            // The low three address bits are the slot: $B003 fills slot 3.
            if (address >= 0xB000 && address <= 0xB007) SelectChr1k(cartridge, value, address & 7);
            break;
    }
}

void Mapper68Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    switch (address) {
        case 0x8000:
        case 0x9000:
        case 0xA000:
        // The top address digit gives the 2 KB position: $8000 is 0 and $B000 is 3. Only these
        // exact addresses answer.
        case 0xB000: SelectChr2k(cartridge, value, (address >> 12) - 8); break;
        case 0xE000: cartridge.mirroring = value & 3; break;
        case 0xF000: SelectPrg16k(cartridge, value); break;
        default: break;
    }
}

// Works in two steps: a write to $8000 stores a command number, and each later write to $A000
// carries out that command with its value. The command stays in force until the next $8000 write.
void Mapper69Write(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (address == 0x8000) {
        cartridge.mapper69Command = value & 0x0F;
    } else if (address == 0xA000) {
        switch (cartridge.mapper69Command) {
            case 0: case 1: case 2: case 3:
            // Commands 0 to 7 are themselves the pattern slot numbers.
            case 4: case 5: case 6: case 7: SelectChr1k(cartridge, value, cartridge.mapper69Command); break;
            case 8: value = CopyPrgBankToRam(cartridge, value); break;
            case 9: cartridge.prgBanks[0] = value; break;
            case 10: cartridge.prgBanks[1] = value; break;
            case 11: cartridge.prgBanks[2] = value; break;
            case 12: cartridge.mirroring = value & 3; break;
            default: break;
        }
    }
    // Commands 9 to 11 only change the records, so this call puts them into effect. It also runs
    // after writes that changed no window; those keep their bank and are not copied again.
    ApplyPrgBanks(cartridge);
}

// Hooked to power-on only. The mapper's Reset arrangement has no hook, so Reset does not repeat
// the message.
void WarnMapper16(Cartridge&) {
    ShowMessage("Emulation of this mapper[#16] is barely functional, use at your own risk",
                MessageIcon::Exclamation, "Tinplate");
}

// At power-on and Reset alike: a fixed 8 KB bank at $6000-$7FFF, readable.
void Mapper40FixedBank(Cartridge& cartridge) {
    // The four bank records cover $8000-$FFFF only, so the bank for $6000 is copied into the
    // cartridge's RAM instead.
    CopyPrgBankToRam(cartridge, 6);
    cartridge.prgRamEnabled = true;
}

void EnablePrgRam(Cartridge& cartridge) { cartridge.prgRamEnabled = true; }

// Mapper 16's counter is loaded with 0..$FFFF and, enabled at 0, runs down
// without end until its floor; mapper 19's runs up past $7FFF to its ceiling.
constexpr StateField<Cartridge> kMapper16State[] = {
    Field<1, &Cartridge::irqLatchLow>(),
    Field<1, &Cartridge::mapper16IrqEnabled>(Within<0, 1>),
    Field<4, &Cartridge::mapper16IrqCounter>(Within<INT32_MIN, 0xFFFF>),
};
// The enabled flag is a two-byte Boolean, 0 or -1, unlike the 0 or 1 of the other counters here; a
// stored 1 is refused.
constexpr StateField<Cartridge> kMapper17State[] = {
    Field<2, &Cartridge::mapper17IrqEnabled>(StoredFlag),
    Field<4, &Cartridge::mapper17IrqCounter>(Within<0, 0xFFFF>),
};
constexpr StateField<Cartridge> kMapper19State[] = {
    Field<1, &Cartridge::irqLatchLow>(),
    Field<1, &Cartridge::mapper19IrqEnabled>(Within<0, 1>),
    Field<4, &Cartridge::mapper19IrqCounter>(Within<0, INT32_MAX>),
};
// The counter is stored twice; on reading, the second copy wins.
constexpr StateField<Cartridge> kMapper24State[] = {
    Field<1, &Cartridge::mapper24IrqCounter>(),
    Field<1, &Cartridge::mapper24IrqEnabled>(Within<0, 1>),
    Field<1, &Cartridge::mapper24IrqCounter>(),
};
// Any value is valid, because Mapper32Write stores the written byte unmasked. It must be saved,
// since it steers the next write to $8000-$8FFF.
constexpr StateField<Cartridge> kMapper32State[] = {Field<1, &Cartridge::mapper32Control>()};
constexpr StateField<Cartridge> kMapper40State[] = {
    Field<1, &Cartridge::mapper40IrqEnabled>(Within<0, 1>),
    Field<1, &Cartridge::mapper40IrqCounter>(OnlyBits<0x24>),
};

}  // namespace

// The interrupt counter's registers lie below $6000; its counter is no part
// of a state.
extern constexpr MapperRecord kMapper6 = {
    .number = 6,
    .powerOn = {.prg = {0, 1, 7, 8}, .chr = PowerOnChr::Bank0},
    .write = Mapper6Write,
    .lineStep = Mapper6Scanline,
    .lowRegisters = true,
};

// Writes at $6000-$7FFF must reach the handler, where the registers repeat. The Reset arrangement
// restores the four PRG banks and touches neither CHR nor the counter.
extern constexpr MapperRecord kMapper16 = {
    .number = 16,
    .powerOn = {.before = WarnMapper16, .prg = {0, 1, 254, 255}, .after = ClearMapper16Irq},
    .write = Mapper16Write,
    .reset = {.prg = {0, 1, 254, 255}},
    .lineStep = Mapper16Scanline,
    .writes6000 = Writes6000::ToMapper,
    .state = kMapper16State,
};

// All registers lie at $4501-$4517, so without lowRegisters the handler would have nothing to act
// on.
extern constexpr MapperRecord kMapper17 = {
    .number = 17,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper17Irq},
    .write = Mapper17Write,
    .lineStep = Mapper17Scanline,
    .lowRegisters = true,
    .state = kMapper17State,
};

// Arranged like mapper 17, without its registers and counter.
extern constexpr MapperRecord kMapper18 = {
    .number = 18,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper17Irq},
};

extern constexpr MapperRecord kMapper19 = {
    .number = 19,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::LastBank},
    .write = Mapper19Write,
    .lineStep = Mapper19Scanline,
    .lowRegisters = true,
    .state = kMapper19State,
};

// No state fields are listed: the handler keeps no register of its own, only banks, slots and
// mirroring.
extern constexpr MapperRecord kMapper22 = {
    .number = 22,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper22Write,
};

extern constexpr MapperRecord kMapper23 = {
    .number = 23,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper23Write,
};

extern constexpr MapperRecord kMapper24 = {
    .number = 24,
    .powerOn = {.prg = {0, 1, 254, 255}, .after = ClearMapper24Irq},
    .write = Mapper24Write,
    .lineStep = Mapper24Scanline,
    .state = kMapper24State,
};

// The Reset arrangement restores the banks but not mapper32Control, so the window choice for $8000
// writes outlasts it.
extern constexpr MapperRecord kMapper32 = {
    .number = 32,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper32Write,
    .reset = {.prg = {0, 1, 254, 255}},
    .state = kMapper32State,
};

extern constexpr MapperRecord kMapper33 = {
    .number = 33,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0},
    .write = Mapper33Write,
    .reset = {.prg = {0, 1, 254, 255}},
};

// Reset repeats the power-on steps in the same order: the fixed bank first, then the four windows,
// CHR 0 and the cleared counter. This also returns window 2, the switchable one, to bank 254.
extern constexpr MapperRecord kMapper40 = {
    .number = 40,
    .powerOn = {.before = Mapper40FixedBank, .prg = {252, 253, 254, 255}, .chr = PowerOnChr::Bank0,
                .after = ClearMapper40Irq},
    .write = Mapper40Write,
    .reset = {.before = Mapper40FixedBank, .prg = {252, 253, 254, 255}, .chrLast = true, .after = ClearMapper40Irq},
    .blankLineStep = Mapper40BlankLine,
    .state = kMapper40State,
};

extern constexpr MapperRecord kMapper65 = {
    .number = 65,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper65Write,
};

// The handler has no register that enables the RAM, so the hook turns it on once at power-on.
extern constexpr MapperRecord kMapper68 = {
    .number = 68,
    .powerOn = {.prg = {0, 1, 254, 255}, .chr = PowerOnChr::Bank0, .after = EnablePrgRam},
    .write = Mapper68Write,
};

// Without a bank at $E000, which has no register, no game could start.
extern constexpr MapperRecord kMapper69 = {
    .number = 69,
    .powerOn = {.prg = {0, 1, 254, 255}},
    .write = Mapper69Write,
    .writes6000 = Writes6000::Lost,
};

}  // namespace tp
