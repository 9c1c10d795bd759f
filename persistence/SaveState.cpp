#include "persistence/SaveState.h"

namespace tp {

void SaveState(int32_t&) {}
void LoadState(int32_t&) {}

}  // namespace tp
