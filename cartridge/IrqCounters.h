// The mapper interrupt counters: the registers the handlers route here, the
// power-on and Reset clearing, and the scanline steps the mapper records
// hand to the frame loop, which take the interrupt when they return true.
#pragma once

#include <cstdint>

namespace tp {

struct Cartridge;

// Interrupt register writes, by CPU address (mapper 16: by register number).
void Mapper4IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);
void Mapper6IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);
void Mapper16IrqWrite(Cartridge& cartridge, int32_t reg, uint8_t value);
void Mapper17IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);
void Mapper19IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);
void Mapper24IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);
void Mapper40IrqWrite(Cartridge& cartridge, int32_t address, uint8_t value);

// Counter and enable to zero (mapper 4: the latch too).
void ClearMapper4Irq(Cartridge& cartridge);
void ClearMapper16Irq(Cartridge& cartridge);
void ClearMapper17Irq(Cartridge& cartridge);
void ClearMapper24Irq(Cartridge& cartridge);
void ClearMapper40Irq(Cartridge& cartridge);

// After every scanline; rendering: the PPU shows the background or sprites.
bool Mapper4Scanline(Cartridge& cartridge, int32_t line, bool rendering);
bool Mapper6Scanline(Cartridge& cartridge, int32_t line, bool rendering);
bool Mapper16Scanline(Cartridge& cartridge, int32_t line, bool rendering);
bool Mapper17Scanline(Cartridge& cartridge, int32_t line, bool rendering);
bool Mapper19Scanline(Cartridge& cartridge, int32_t line, bool rendering);
bool Mapper24Scanline(Cartridge& cartridge, int32_t line, bool rendering);
// After each vertical-blank line's status and interrupt work, lines 240-262.
bool Mapper40BlankLine(Cartridge& cartridge, int32_t line, bool rendering);

}  // namespace tp
