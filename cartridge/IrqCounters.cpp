#include "cartridge/IrqCounters.h"

namespace tp {

void Mapper4Scanline(int32_t, uint8_t) {}
void Mapper6Scanline() {}
void Mapper17Scanline() {}
void Mapper19Scanline() {}
void Mapper24Scanline() {}

}  // namespace tp
