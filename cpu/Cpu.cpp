// The opcode tables: filled from the opcode grid, and compared with it.
#include "cpu/Cpu.h"

#include <cstring>

#include "cpu/OpcodeGrid.h"

namespace tp {

namespace {

using cpu_internal::kOpcodeGrid;

// The tables as BuildOpcodeTables leaves them.
constexpr OpcodeTables kGridTables = [] {
    OpcodeTables tables{};
    for (int op = 0; op < 256; ++op) {
        tables.cycles[op] = kOpcodeGrid[op].cycles;
        tables.instruction[op] = kOpcodeGrid[op].instr;
        tables.mode[op] = kOpcodeGrid[op].mode;
    }
    return tables;
}();

}  // namespace

void BuildOpcodeTables(Cpu& cpu) { cpu.opcodes = kGridTables; }

bool OpcodeTablesHoldTheGrid(const Cpu& cpu) {
    return std::memcmp(cpu.opcodes.cycles, kGridTables.cycles, 256) == 0 &&
           std::memcmp(cpu.opcodes.instruction, kGridTables.instruction, 256) == 0 &&
           std::memcmp(cpu.opcodes.mode, kGridTables.mode, 256) == 0;
}

}  // namespace tp
