#include "tools/headless/Hooks.h"

namespace tp::headless {

bool WriteFramePng(const std::string&) { return false; }

}  // namespace tp::headless
