// The CPU run on the machine's bus: the reset, single instructions, a
// scanline's worth, and the two interrupts.
#pragma once

#include <cstdint>

namespace tp {

struct Machine;

// Registers to their power-on values, pc from the reset vector. With the
// console's rules the reset button (powerOn false) keeps A, X and Y and
// lowers S by three, as the console does.
void ResetCpu(Machine& m, bool powerOn = true);
// Fetch, idle step, base cycles, routine: one instruction as the opcode
// tables say, on the current scanline.
void ExecuteOneInstruction(Machine& m);
// Instructions until the scanline's budget is used up, at least one (with
// the console's rules none where it is used up already), as
// ExecuteOneInstruction would run them. compiled: the tables hold the grid
// (OpcodeTablesHoldTheGrid), so each opcode may run as its grid entry
// compiled; a trace hook always takes the tables' way.
void RunScanlineInstructions(Machine& m, bool compiled);
// Runs the routine of an instruction number on the current registers.
void ExecuteInstruction(Machine& m, uint8_t instructionNumber);
void TakeNmi(Machine& m);
void TakeIrq(Machine& m);  // dropped, and not remembered, while I is set

}  // namespace tp
