// The cartridge's state: the loaded image and its header fields, the PRG
// windows the CPU reads and the records of what they hold, cartridge RAM, and
// the registers of every mapper family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/Mapper.h"
#include "core/VideoMemory.h"

namespace tp {

struct Cartridge {
    // ---- The loaded image ----
    std::vector<uint8_t> prgRom;
    std::vector<uint8_t> chrRom;
    uint8_t prgRomBanks = 0;  // 16 KB units
    uint8_t chrRomBanks = 0;  // 8 KB units
    uint8_t mapperNumber = 0;
    uint8_t mirroring = 0;    // 0 horizontal, 1 vertical, other values from mappers
    uint8_t hasTrainer = 0;   // 4 or 0
    uint8_t fourScreen = 0;   // 8 or 0
    int32_t mirrorXor = 0;    // name-table writes are repeated at the address XOR this: $400, $800 or 0
    bool prgRamEnabled = false;  // $6000-$7FFF reads prgRam
    bool hasBattery = false;     // the header's battery bit: prgRam is kept between runs
    bool mapperAt6000 = false;   // CPU writes to $6000-$7FFF go to the mapper
    // The mirroring as the information display shows it, set as frames are shown.
    std::string mirroringText;

    // The loaded image's record, chosen by SelectMapper and never null. The
    // hot paths read it instead of testing the number. An unsupported number
    // gets a record of its own that does nothing and only carries it.
    const MapperRecord* mapper = &kNoMapper;
    MapperRecord unsupportedMapper;

    // ---- Bank registers and records ----
    // The banks of the four 8 KB PRG windows at $8000, $A000, $C000, $E000,
    // and the bank each window holds (-1: not known).
    uint8_t prgBanks[4] = {};
    int32_t windowBanks[4] = {};
    // The windows switched since the CPU last looked, a bit each: what it
    // learnt about the code there may no longer hold.
    uint8_t prgWindowsSwitched = 0;
    // Records for all twelve 1 KB slots: 0-7 pattern tables, 8-11 name tables.
    int32_t slotPages[12] = {};
    // The banks and mirroring are what the mapper's registers make of them,
    // so a register write need only redo what that register feeds (mapper
    // 1). Dropped whenever something else set them: a load, the Reset
    // command, a state.
    bool banksFollowRegisters = false;
    // What the CPU reads in each PRG window: a bank inside prgRom, or the
    // window's own memory until a bank the image holds whole is switched in
    // (a bank past its end leaves the window showing what it showed). A
    // switch moves the pointer; nothing is copied.
    const uint8_t* prgWindows[4] = {prgWindowMemory[0], prgWindowMemory[1], prgWindowMemory[2], prgWindowMemory[3]};
    // The windows moved since the CPU's page table was made, a bit each.
    uint8_t prgWindowsMoved = 0x0F;
    uint8_t prgWindowMemory[4][8192] = {};
    // Cartridge RAM at $6000-$7FFF; some mappers copy a PRG bank there.
    uint8_t prgRam[8192] = {};

    // The PPU's video memory, and the name table it drew from last, which
    // mapper 6 sets; wired by the machine.
    uint8_t* vram = nullptr;
    int32_t* nameTableBase = nullptr;
    // Where each 1 KB of the pattern tables lies, as the PPU reads it (its
    // patternPages, wired by the machine): a page of chrRom, or vram itself
    // (CHR RAM, what a state brought). And the PPU's two 4 KB tables in one
    // piece where their pages lie in order (its patternTables; else null).
    const uint8_t** patternPages = nullptr;
    const uint8_t** patternTables = nullptr;

    // ---- Mapper registers ----
    struct Mmc1 {  // mapper 1
        uint8_t registers[5] = {};  // control, CHR 0, CHR 1, PRG; the fifth byte only fills the state
        int32_t shift = 0;
        int32_t bitCount = 0;
    } mmc1;
    struct Mmc3 {  // mapper 4
        uint8_t command = 0;
        int16_t chrXor = 0;  // 0 or 4096
        int16_t prgSwap = 0;
        uint8_t prg6 = 0;
        uint8_t prg7 = 0;
        uint8_t irqCounter = 0;
        uint8_t irqLatch = 0;
        int16_t irqEnabled = 0;
        uint8_t reserved[1] = {};  // read into and written from a state, used by nothing else
    } mmc3;
    struct Mmc2 {  // mappers 9 and 10
        uint8_t chrB000 = 0;
        uint8_t chrC000 = 0;
        uint8_t chrD000 = 0;
        uint8_t chrE000 = 0;
        uint8_t latch0 = 0;
        uint8_t latch1 = 0;
    } mmc2;
    struct Mapper64 {
        uint8_t command = 0;
        uint8_t prgMode = 0;
        uint8_t chrMode = 0;
    } mapper64;
    uint8_t mapper13Value = 0;
    uint8_t mapper15Base = 0;
    uint8_t mapper15Flip = 0;
    uint8_t mapper32Control = 0;
    uint8_t mapper69Command = 0;

    // ---- Interrupt counters ----
    uint8_t irqLatchLow = 0;  // the low byte of a 16-bit load (mappers 6, 16, 19)
    int32_t mapper6IrqCounter = 0;
    uint8_t mapper6IrqEnabled = 0;
    int32_t mapper16IrqCounter = 0;
    uint8_t mapper16IrqEnabled = 0;
    int32_t mapper17IrqCounter = 0;
    int16_t mapper17IrqEnabled = 0;
    int32_t mapper19IrqCounter = 0;
    uint8_t mapper19IrqEnabled = 0;
    uint8_t mapper24IrqCounter = 0;
    uint8_t mapper24IrqEnabled = 0;
    uint8_t mapper40IrqCounter = 0;
    uint8_t mapper40IrqEnabled = 0;
};

}  // namespace tp
