/*
 * Palette functions without effect: loading changes no table, both conversions return 0.
 */
#include "hardware/NESHardware.h"

namespace tp {

void LoadPalette() {}
uint16_t RgbTo565(int, int, int) { return 0; }
uint16_t RgbTo555(int, int, int) { return 0; }

}  // namespace tp
