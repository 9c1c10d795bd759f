// Serial-port, command-register and latched-CHR mappers: 1, 4, 9, 10, 64.
#pragma once

#include <cstdint>

namespace tp {

void Mapper1Write(int32_t address, uint8_t& value);
void Mapper4Write(int32_t address, uint8_t& value);
void Mapper9Write(int32_t address, uint8_t& value);  // also mapper 10
void Mapper64Write(int32_t address, uint8_t& value);
// The CHR latch of mappers 9 and 10, flipped by tiles $FD and $FE.
void Mmc2LatchHook(uint8_t tile, bool upperHalf);

}  // namespace tp
