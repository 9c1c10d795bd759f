// Instruction routines and the two interrupt entries.
#pragma once

#include <cstdint>

namespace tp {

// Runs the routine of instruction number opInstr[opcode].
void ExecuteInstruction(uint8_t instructionNumber);

void TakeNmi();
void TakeIrq();  // dropped, and not remembered, while I is set

}  // namespace tp
