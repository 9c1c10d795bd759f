// The speed line's text: drawn and emulated frames per second over the last
// interval of the speed timer, with the share of the nominal CPU cycles
// that ran when the budget is reduced or idle detection is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tp {

// " 74% execution", or empty when the cycles run in full or too few were counted.
std::string ExecutionText(int32_t cyclesPerLine, bool idleDetect, int32_t executedCycles, int32_t nominalCycles);

// "D fps (V virtual)" followed by the execution text; nothing when the
// rates cannot be computed (no time passed, a value out of range).
std::optional<std::string> SpeedLineText(int32_t frames, int32_t rendered, double now, int32_t sampleFrames,
                                         int32_t sampleRendered, double sampleTime, const std::string& execution);

}  // namespace tp
