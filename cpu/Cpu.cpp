#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"

#include <cstring>

namespace tp {

void ResetCpu() {
    std::memset(idleCount, 0, sizeof idleCount);
    regA = regX = regY = 0;
    regP = 0x22;
    regS = 0xFF;
    regPC = CpuRead(0xFFFD) * 256 + CpuRead(0xFFFC);
}

void BuildOpcodeTables() {}
void ResolveAddress(uint8_t) {}

}  // namespace tp
