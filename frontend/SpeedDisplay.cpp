/*
 * Turns raw frame and cycle counters into the text of the speed line, keeping no state of its own.
 * SpeedLineText takes the difference between the current counters and an earlier sample, has Rate
 * divide each by the seconds between them, and appends the execution text as the caller hands it
 * in.
 */
#include "frontend/SpeedDisplay.h"

#include <cmath>
#include <limits>

namespace tp {

namespace {

constexpr int32_t kNominalLineCycles = 114;

// A rate rounded to the nearest integer, halves to the even neighbour.
std::optional<int32_t> Rate(int64_t count, double seconds) {
    if (seconds == 0) return std::nullopt;
    double rate = std::nearbyint(static_cast<double>(count) / seconds);
    // Checked before the cast, because converting a double outside the int32_t range is undefined.
    if (!std::isfinite(rate) || rate < std::numeric_limits<int32_t>::min() ||
        rate > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(rate);
}

}  // namespace

std::string ExecutionText(int32_t cyclesPerLine, bool idleDetect, int32_t executedCycles, int32_t nominalCycles) {
    // The limit of 2 on nominalCycles also keeps the division below away from zero.
    if (!(cyclesPerLine < kNominalLineCycles || idleDetect) || nominalCycles < 2) return {};
    // Rounded half up, truncating divisions as the counters are integers.
    int64_t percent = (static_cast<int64_t>(executedCycles) * 100 + nominalCycles / 2) / nominalCycles;
    // 2 of 3 cycles give (200 + 1) / 3 = 67. The leading space separates the text from the closing
    // bracket in SpeedLineText.
    return " " + std::to_string(percent) + "% execution";
}

std::optional<std::string> SpeedLineText(int32_t frames, int32_t rendered, double now, int32_t sampleFrames,
                                         int32_t sampleRendered, double sampleTime, const std::string& execution) {
    double seconds = now - sampleTime;
    // Widened to 64 bits before subtracting, so the difference cannot overflow.
    auto drawn = Rate(static_cast<int64_t>(rendered) - sampleRendered, seconds);
    auto emulated = Rate(static_cast<int64_t>(frames) - sampleFrames, seconds);
    if (!drawn || !emulated) return std::nullopt;
    return std::to_string(*drawn) + " fps (" + std::to_string(*emulated) + " virtual)" + execution;
}

}  // namespace tp
