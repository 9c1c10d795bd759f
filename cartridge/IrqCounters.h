// The mapper interrupt counters: the registers the handlers route here and
// the scanline steps the frame loop calls. Mapper 16's and mapper 40's steps
// are done in line by the frame loop.
#pragma once

#include <cstdint>

namespace tp {

// Interrupt register writes, by CPU address (mapper 16: by register number).
void Mapper4IrqWrite(int32_t address, uint8_t value);
void Mapper6IrqWrite(int32_t address, uint8_t value);
void Mapper16IrqWrite(int32_t reg, uint8_t value);
void Mapper17IrqWrite(int32_t address, uint8_t value);
void Mapper19IrqWrite(int32_t address, uint8_t value);
void Mapper24IrqWrite(int32_t address, uint8_t value);
void Mapper40IrqWrite(int32_t address, uint8_t value);

void Mapper4Scanline(int32_t line, uint8_t mask);
void Mapper6Scanline();
void Mapper17Scanline();
void Mapper19Scanline();
void Mapper24Scanline();

}  // namespace tp
