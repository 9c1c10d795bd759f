#include "tools/headless/Hooks.h"

namespace tp::headless {

void UseMidiCapture() {}
bool WriteMidiLog(const std::string&) { return false; }
bool WriteStandardMidiFile(const std::string&) { return false; }

}  // namespace tp::headless
