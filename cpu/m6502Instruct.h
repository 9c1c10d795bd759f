// Instruction routines and the two interrupt entries.
#pragma once

#include <cstdint>

#include "machine/CpuSteps.h"
#include "machine/Machine.h"

namespace tp {

// The same on the process's one machine, for callers not yet given theirs.
inline void ExecuteInstruction(uint8_t instructionNumber) { ExecuteInstruction(transitionalMachine, instructionNumber); }
inline void TakeNmi() { TakeNmi(transitionalMachine); }
inline void TakeIrq() { TakeIrq(transitionalMachine); }

}  // namespace tp
