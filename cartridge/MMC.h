// Cartridge state and bank switching: the loaded image, the PRG bank
// registers and records, and the registers of every mapper family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tp {

// ---- The loaded image ----
inline std::string romName;
inline std::vector<uint8_t> prgRom;
inline std::vector<uint8_t> chrRom;
inline uint8_t prgRomBanks = 0;  // 16 KB units
inline uint8_t chrRomBanks = 0;  // 8 KB units
inline uint8_t mapperNumber = 0;
inline uint8_t mirroring = 0;    // 0 horizontal, 1 vertical, other values from mappers
inline uint8_t hasTrainer = 0;   // 4 or 0
inline uint8_t fourScreen = 0;   // 8 or 0
inline int32_t mirrorXor = 0;    // $400, $800 or 0
inline bool sramEnabled = false;   // $6000-$7FFF reads sramWindow
inline bool mapperAt6000 = false;  // CPU writes to $6000-$7FFF go to the mapper

// ---- Bank registers and records ----
inline uint8_t prgBank0 = 0;
inline uint8_t prgBank1 = 0;
inline uint8_t prgBank2 = 0;
inline uint8_t prgBank3 = 0;
inline int32_t loadedPrgBank[4] = {};
// Records for all twelve 1 KB slots: 0-7 pattern tables, 8-11 name tables.
inline int32_t loadedChrPage[12] = {};

// ---- Mapper 1 ----
inline uint8_t mmc1Reg[5] = {};  // control, CHR 0, CHR 1, PRG; the fifth byte only fills the state
inline int32_t mmc1Shift = 0;
inline int32_t mmc1BitCount = 0;

// ---- Mapper 4 ----
inline uint8_t mmc3Command = 0;
inline int16_t mmc3ChrXor = 0;  // 0 or 4096
inline int16_t mmc3PrgSwap = 0;
inline uint8_t mmc3Prg6 = 0;
inline uint8_t mmc3Prg7 = 0;
inline uint8_t mmc3IrqCounter = 0;
inline uint8_t mmc3IrqLatch = 0;
inline int16_t mmc3IrqEnabled = 0;

// ---- Mappers 9 and 10 ----
inline uint8_t mmc2ChrB000 = 0;
inline uint8_t mmc2ChrC000 = 0;
inline uint8_t mmc2ChrD000 = 0;
inline uint8_t mmc2ChrE000 = 0;
inline uint8_t mmc2Latch0 = 0;
inline uint8_t mmc2Latch1 = 0;

// ---- Mapper 64 ----
inline uint8_t mapper64Command = 0;
inline uint8_t mapper64PrgMode = 0;
inline uint8_t mapper64ChrMode = 0;

// ---- Simple and register-file mappers ----
inline uint8_t mapper13Value = 0;
inline uint8_t mapper15Base = 0;
inline uint8_t mapper15Flip = 0;
inline uint8_t mapper32Control = 0;
inline uint8_t mapper69Command = 0;

// ---- Interrupt counters ----
inline uint8_t irqLatchLow = 0;
inline int32_t mapper6IrqCounter = 0;
inline uint8_t mapper6IrqEnabled = 0;
inline int32_t mapper16IrqCounter = 0;
inline uint8_t mapper16IrqEnabled = 0;
inline int32_t mapper17IrqCounter = 0;
inline int16_t mapper17IrqEnabled = 0;
inline int32_t mapper19IrqCounter = 0;
inline uint8_t mapper19IrqEnabled = 0;
inline uint8_t mapper24IrqCounter = 0;
inline uint8_t mapper24IrqEnabled = 0;
inline uint8_t mapper40IrqCounter = 0;
inline uint8_t mapper40IrqEnabled = 0;

// ---- Bank primitives ----
void InvalidateBankCache();
uint8_t ReduceBankNumber(uint8_t bank);
void ApplyPrgBanks();
// The bank register of PRG window 0-3 ($8000, $A000, $C000, $E000).
uint8_t& PrgBank(int window);
void SelectPrg16k(uint8_t value);
void ApplyMmc3PrgLayout();
// The bank is written back masked into the caller's variable.
void SelectChr8k(uint8_t& bank);
void SelectChr4k(uint8_t& bank, int half);
void SelectChr2k(uint8_t& bank, int quarter);
void SelectChr1k(uint8_t& bank, int slot);
// The 8 KB PRG bank, reduced, copied into sramWindow (there is no record for
// that window, so it is always copied); returns the reduced bank.
uint8_t CopyPrgBankToSram(uint8_t bank);
void SwitchChrPages(int firstSlot, int firstPage, int count);
// small: the pages belong to a selection of 1 or 2 KB, which mapper 4's
// inversion applies to.
void CopyChrPages(int slot, int page, int count, bool small);

}  // namespace tp
