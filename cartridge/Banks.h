// Cartridge state and bank switching: the loaded image, the PRG bank
// registers and records, and the registers of every mapper family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/Mapper.h"

namespace tp {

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
void ShowChrPages(Cartridge& cartridge, int slot, int page, int count, bool small);
// count 1 KB pages from source on shown in slots slot.. (name-table slots
// from 8 on are copied into vram).
void ShowChrBytes(Cartridge& cartridge, int slot, const uint8_t* source, int count);
// The pattern tables are vram itself again (at start, at every load, after
// a state brought its own).
void ShowVramPatterns(Cartridge& cartridge);
// vram's pattern tables made to hold what the PPU sees, for a state to
// store; what the PPU reads is left where it is.
void GatherPatternsIntoVram(Cartridge& cartridge);

}  // namespace tp
