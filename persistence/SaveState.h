// Save states: the machine in the state layout, run-length coded per slot.
#pragma once

#include <cstdint>

namespace tp {

void SaveState(int32_t& slot);
void LoadState(int32_t& slot);

}  // namespace tp
