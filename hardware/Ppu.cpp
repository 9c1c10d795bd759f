#include "hardware/NESHardware.h"

namespace tp {

uint8_t PpuReadRegister(int32_t) { return 0; }
void PpuWriteRegister(int32_t, uint8_t) {}

void ResetPpuRegisters() {
    ppuReadHold = -1;
    ppuLatchFirst = -1;
    ppuAddr = 0;
    spriteAddr = 0;
    ppuStatus = 0;
    ppuCtrl = 0;
    ppuMask = 0;
}

}  // namespace tp
