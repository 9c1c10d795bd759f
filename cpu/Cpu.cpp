// The opcode tables: filled from the opcode grid, and compared with it.
#include "cpu/Cpu.h"

#include <cstring>

#include "cpu/ConsoleOpcodeGrid.h"
#include "cpu/OpcodeGrid.h"

namespace tp {

namespace {

using cpu_internal::kConsoleOpcodeGrid;
using cpu_internal::kOpcodeGrid;
using cpu_internal::OpcodeCell;

// The tables as BuildOpcodeTables leaves them.
constexpr OpcodeTables TablesOf(const OpcodeCell (&grid)[256]) {
    OpcodeTables tables{};
    for (int op = 0; op < 256; ++op) {
        tables.cycles[op] = grid[op].cycles;
        tables.instruction[op] = grid[op].instr;
        tables.mode[op] = grid[op].mode;
    }
    return tables;
}
// Both grids are split into three arrays at compile time, so a rebuild is one 768-byte copy.
constexpr OpcodeTables kGridTables = TablesOf(kOpcodeGrid);
constexpr OpcodeTables kConsoleGridTables = TablesOf(kConsoleOpcodeGrid);

bool TablesHold(const OpcodeTables& tables, const OpcodeTables& grid) {
    return std::memcmp(tables.cycles, grid.cycles, 256) == 0 &&
           std::memcmp(tables.instruction, grid.instruction, 256) == 0 &&
           std::memcmp(tables.mode, grid.mode, 256) == 0;
}

}  // namespace

// Reads consoleRules, so the flag must be set first; single entries changed earlier are
// overwritten.
void BuildOpcodeTables(Cpu& cpu) { cpu.opcodes = cpu.consoleRules ? kConsoleGridTables : kGridTables; }

bool OpcodeTablesHoldTheGrid(const Cpu& cpu) {
    return TablesHold(cpu.opcodes, cpu.consoleRules ? kConsoleGridTables : kGridTables);
}

void SetConsoleRules(Cpu& cpu, bool on) {
    if (cpu.consoleRules == on) return;
    // Asked before the flag flips: afterwards the tables would be compared with the other grid,
    // and untouched ones would pass for changed.
    const bool heldTheGrid = OpcodeTablesHoldTheGrid(cpu);
    cpu.consoleRules = on;
    // Tables with even one changed entry, or still all zero, stay as they are and need
    // BuildOpcodeTables to take the new grid.
    if (heldTheGrid) BuildOpcodeTables(cpu);
}

}  // namespace tp
