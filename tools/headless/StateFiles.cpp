#include "tools/headless/Hooks.h"

namespace tp::headless {

bool DumpState(const std::string&) { return false; }
bool StartMovieFile(const std::string&, bool) { return false; }
void FinishMovie() {}

}  // namespace tp::headless
