// Scanline steps of the mapper interrupt counters, called by the frame loop.
#pragma once

#include <cstdint>

namespace tp {

void Mapper4Scanline(int32_t line, uint8_t mask);
void Mapper6Scanline();
void Mapper17Scanline();
void Mapper19Scanline();
void Mapper24Scanline();

}  // namespace tp
