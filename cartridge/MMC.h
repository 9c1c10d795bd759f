// Cartridge state and bank switching: the loaded image, the PRG bank
// registers and records, and the registers of every mapper family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"

namespace tp {

// ---- The loaded image ----
inline std::string& romName = transitionalMachine.gameName;
inline std::vector<uint8_t>& prgRom = transitionalMachine.cartridge.prgRom;
inline std::vector<uint8_t>& chrRom = transitionalMachine.cartridge.chrRom;
inline uint8_t& prgRomBanks = transitionalMachine.cartridge.prgRomBanks;  // 16 KB units
inline uint8_t& chrRomBanks = transitionalMachine.cartridge.chrRomBanks;  // 8 KB units
inline uint8_t& mapperNumber = transitionalMachine.cartridge.mapperNumber;
inline uint8_t& mirroring = transitionalMachine.cartridge.mirroring;    // 0 horizontal, 1 vertical, other values from mappers
inline uint8_t& hasTrainer = transitionalMachine.cartridge.hasTrainer;   // 4 or 0
inline uint8_t& fourScreen = transitionalMachine.cartridge.fourScreen;   // 8 or 0
inline int32_t& mirrorXor = transitionalMachine.cartridge.mirrorXor;    // $400, $800 or 0
inline bool& sramEnabled = transitionalMachine.cartridge.prgRamEnabled;   // $6000-$7FFF reads sramWindow
inline bool& mapperAt6000 = transitionalMachine.cartridge.mapperAt6000;  // CPU writes to $6000-$7FFF go to the mapper

// The loaded image's record, chosen by SelectMapper and never null.
inline const MapperRecord*& loadedMapper = transitionalMachine.cartridge.mapper;

// ---- Bank registers and records ----
inline uint8_t& prgBank0 = transitionalMachine.cartridge.prgBanks[0];
inline uint8_t& prgBank1 = transitionalMachine.cartridge.prgBanks[1];
inline uint8_t& prgBank2 = transitionalMachine.cartridge.prgBanks[2];
inline uint8_t& prgBank3 = transitionalMachine.cartridge.prgBanks[3];
inline int32_t (&loadedPrgBank)[4] = transitionalMachine.cartridge.windowBanks;
// Records for all twelve 1 KB slots: 0-7 pattern tables, 8-11 name tables.
inline int32_t (&loadedChrPage)[12] = transitionalMachine.cartridge.slotPages;

// ---- Mapper 1 ----
inline uint8_t (&mmc1Reg)[5] = transitionalMachine.cartridge.mmc1.registers;  // control, CHR 0, CHR 1, PRG; the fifth byte only fills the state
inline int32_t& mmc1Shift = transitionalMachine.cartridge.mmc1.shift;
inline int32_t& mmc1BitCount = transitionalMachine.cartridge.mmc1.bitCount;

// ---- Mapper 4 ----
inline uint8_t& mmc3Command = transitionalMachine.cartridge.mmc3.command;
inline int16_t& mmc3ChrXor = transitionalMachine.cartridge.mmc3.chrXor;  // 0 or 4096
inline int16_t& mmc3PrgSwap = transitionalMachine.cartridge.mmc3.prgSwap;
inline uint8_t& mmc3Prg6 = transitionalMachine.cartridge.mmc3.prg6;
inline uint8_t& mmc3Prg7 = transitionalMachine.cartridge.mmc3.prg7;
inline uint8_t& mmc3IrqCounter = transitionalMachine.cartridge.mmc3.irqCounter;
inline uint8_t& mmc3IrqLatch = transitionalMachine.cartridge.mmc3.irqLatch;
inline int16_t& mmc3IrqEnabled = transitionalMachine.cartridge.mmc3.irqEnabled;

// ---- Mappers 9 and 10 ----
inline uint8_t& mmc2ChrB000 = transitionalMachine.cartridge.mmc2.chrB000;
inline uint8_t& mmc2ChrC000 = transitionalMachine.cartridge.mmc2.chrC000;
inline uint8_t& mmc2ChrD000 = transitionalMachine.cartridge.mmc2.chrD000;
inline uint8_t& mmc2ChrE000 = transitionalMachine.cartridge.mmc2.chrE000;
inline uint8_t& mmc2Latch0 = transitionalMachine.cartridge.mmc2.latch0;
inline uint8_t& mmc2Latch1 = transitionalMachine.cartridge.mmc2.latch1;

// ---- Mapper 64 ----
inline uint8_t& mapper64Command = transitionalMachine.cartridge.mapper64.command;
inline uint8_t& mapper64PrgMode = transitionalMachine.cartridge.mapper64.prgMode;
inline uint8_t& mapper64ChrMode = transitionalMachine.cartridge.mapper64.chrMode;

// ---- Simple and register-file mappers ----
inline uint8_t& mapper13Value = transitionalMachine.cartridge.mapper13Value;
inline uint8_t& mapper15Base = transitionalMachine.cartridge.mapper15Base;
inline uint8_t& mapper15Flip = transitionalMachine.cartridge.mapper15Flip;
inline uint8_t& mapper32Control = transitionalMachine.cartridge.mapper32Control;
inline uint8_t& mapper69Command = transitionalMachine.cartridge.mapper69Command;

// ---- Interrupt counters ----
inline uint8_t& irqLatchLow = transitionalMachine.cartridge.irqLatchLow;
inline int32_t& mapper6IrqCounter = transitionalMachine.cartridge.mapper6IrqCounter;
inline uint8_t& mapper6IrqEnabled = transitionalMachine.cartridge.mapper6IrqEnabled;
inline int32_t& mapper16IrqCounter = transitionalMachine.cartridge.mapper16IrqCounter;
inline uint8_t& mapper16IrqEnabled = transitionalMachine.cartridge.mapper16IrqEnabled;
inline int32_t& mapper17IrqCounter = transitionalMachine.cartridge.mapper17IrqCounter;
inline int16_t& mapper17IrqEnabled = transitionalMachine.cartridge.mapper17IrqEnabled;
inline int32_t& mapper19IrqCounter = transitionalMachine.cartridge.mapper19IrqCounter;
inline uint8_t& mapper19IrqEnabled = transitionalMachine.cartridge.mapper19IrqEnabled;
inline uint8_t& mapper24IrqCounter = transitionalMachine.cartridge.mapper24IrqCounter;
inline uint8_t& mapper24IrqEnabled = transitionalMachine.cartridge.mapper24IrqEnabled;
inline uint8_t& mapper40IrqCounter = transitionalMachine.cartridge.mapper40IrqCounter;
inline uint8_t& mapper40IrqEnabled = transitionalMachine.cartridge.mapper40IrqEnabled;

// ---- Bank primitives ----
void InvalidateBankCache(Cartridge& cartridge);
uint8_t ReduceBankNumber(const Cartridge& cartridge, uint8_t bank);
void ApplyPrgBanks(Cartridge& cartridge);
void SelectPrg16k(Cartridge& cartridge, uint8_t value);
void ApplyMmc3PrgLayout(Cartridge& cartridge);
// The bank is written back masked into the caller's variable.
void SelectChr8k(Cartridge& cartridge, uint8_t& bank);
void SelectChr4k(Cartridge& cartridge, uint8_t& bank, int half);
void SelectChr2k(Cartridge& cartridge, uint8_t& bank, int quarter);
void SelectChr1k(Cartridge& cartridge, uint8_t& bank, int slot);
// The 8 KB PRG bank, reduced, copied into prgRam (there is no record for
// that window, so it is always copied); returns the reduced bank.
uint8_t CopyPrgBankToRam(Cartridge& cartridge, uint8_t bank);
void SwitchChrPages(Cartridge& cartridge, int firstSlot, int firstPage, int count);
// small: the pages belong to a selection of 1 or 2 KB, which mapper 4's
// inversion applies to.
void CopyChrPages(Cartridge& cartridge, int slot, int page, int count, bool small);

// The same on the process's one machine, for callers not yet given theirs.
inline void InvalidateBankCache() { InvalidateBankCache(transitionalMachine.cartridge); }
inline uint8_t ReduceBankNumber(uint8_t bank) { return ReduceBankNumber(transitionalMachine.cartridge, bank); }
inline void ApplyPrgBanks() { ApplyPrgBanks(transitionalMachine.cartridge); }
inline uint8_t& PrgBank(int window) { return transitionalMachine.cartridge.prgBanks[window]; }
inline void SelectPrg16k(uint8_t value) { SelectPrg16k(transitionalMachine.cartridge, value); }
inline void ApplyMmc3PrgLayout() { ApplyMmc3PrgLayout(transitionalMachine.cartridge); }
inline void SelectChr8k(uint8_t& bank) { SelectChr8k(transitionalMachine.cartridge, bank); }
inline void SelectChr4k(uint8_t& bank, int half) { SelectChr4k(transitionalMachine.cartridge, bank, half); }
inline void SelectChr2k(uint8_t& bank, int quarter) { SelectChr2k(transitionalMachine.cartridge, bank, quarter); }
inline void SelectChr1k(uint8_t& bank, int slot) { SelectChr1k(transitionalMachine.cartridge, bank, slot); }
inline const MapperRecord* SelectMapper(uint8_t number) {
    const MapperRecord* record = SelectMapper(transitionalMachine.cartridge, number);
    ConnectChrLatch(transitionalMachine);
    return record;
}

}  // namespace tp
