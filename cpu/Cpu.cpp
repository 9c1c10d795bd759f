// CPU state set-up: reset and the three opcode tables.
#include "cpu/M6502AddrModes.h"
#include "cpu/OpcodeGrid.h"
#include "hardware/NESHardware.h"

#include <cstring>

namespace tp {

using cpu_internal::kOpcodeGrid;

void ResetCpu() {
    std::memset(idleCount, 0, sizeof idleCount);
    regA = regX = regY = 0;
    regP = 0x22;
    regS = 0xFF;
    int32_t low = CpuRead(0xFFFC);
    regPC = CpuRead(0xFFFD) * 256 + low;
}

void BuildOpcodeTables() {
    for (int op = 0; op < 256; ++op) {
        opInstr[op] = kOpcodeGrid[op].instr;
        opMode[op] = kOpcodeGrid[op].mode;
        opCycles[op] = kOpcodeGrid[op].cycles;
    }
}

}  // namespace tp
