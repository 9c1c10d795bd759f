#include "cpu/m6502Instruct.h"

namespace tp {

void ExecuteInstruction(uint8_t) {}
void TakeNmi() {}
void TakeIrq() {}

}  // namespace tp
