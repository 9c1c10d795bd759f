// The mapper interrupt counters: the registers the handlers route here, the
// power-on and Reset clearing, and the scanline steps the mapper records
// hand to the frame loop.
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

// Counter and enable to zero (mapper 4: the latch too).
void ClearMapper4Irq();
void ClearMapper16Irq();
void ClearMapper17Irq();
void ClearMapper24Irq();
void ClearMapper40Irq();

// After every scanline.
void Mapper4Scanline(int32_t line, uint8_t mask);
void Mapper6Scanline();
void Mapper16Scanline();
void Mapper17Scanline();
void Mapper19Scanline();
void Mapper24Scanline();
// After each vertical-blank line's status and interrupt work, lines 240-262.
void Mapper40BlankLine();

}  // namespace tp
