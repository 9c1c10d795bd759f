#include "cartridge/CommandMappers.h"

namespace tp {

void Mapper1Write(int32_t, uint8_t&) {}
void Mapper4Write(int32_t, uint8_t&) {}
void Mapper9Write(int32_t, uint8_t&) {}
void Mapper64Write(int32_t, uint8_t&) {}
void Mmc2LatchHook(uint8_t, bool) {}

}  // namespace tp
