#include "tools/headless/Hooks.h"

namespace tp::headless {

void InstallSurface() {}
bool WriteFramePng(const std::string&) { return false; }

}  // namespace tp::headless
