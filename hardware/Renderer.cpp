#include "hardware/NESHardware.h"

namespace tp {

void BuildBitMask() {
    for (int i = 0; i < 32; ++i) bitMask[i] = static_cast<int32_t>(1u << i);
}

void BuildTilePixelTable() {}

void RenderScanline(int32_t line) {
    if (line == 239) ppuStatus |= 0x80;
}

void RenderSpritesLine(int32_t, bool) {}
void RenderSpritesFrame(bool) {}

}  // namespace tp
