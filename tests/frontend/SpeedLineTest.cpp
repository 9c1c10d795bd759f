// The speed line's text, computed from the frame loop's counters.
#include "frontend/SpeedDisplay.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Checks the two functions behind the speed line with plain numbers, without a window or a game.
// One turns executed and nominal cycles into a share, or into empty text where none is to be
// shown. The other takes the present counters and time, then the earlier ones, and appends the
// share to the rates.
TEST(SpeedLine, ExecutionShareOnlyWhenCyclesAreReducedOrIdlingIsDetected) {
    struct Case {
        int32_t cyclesPerLine;
        bool idle;
        int32_t executed;
        int32_t nominal;
        const char* text;
    };
    // The first row is 17222 + 5016 = 22238 cycles of 29868, or 74.45%, shown as 74.
    const Case cases[] = {
        {79, false, 79 * 218 + 114 * 44, 29868, " 74% execution"},
        {114, true, 29868, 29868, " 100% execution"},
        {114, true, 14934, 29868, " 50% execution"},  // exactly half
        {114, true, 1, 2, " 50% execution"},           // (100 + 1) / 2 truncates
        {114, false, 100, 200, ""},                    // full budget, no idle detection
        {171, false, 100, 200, ""},
        {11, false, 5, 1, ""},                         // fewer than two nominal cycles
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecutionText(c.cyclesPerLine, c.idle, c.executed, c.nominal), c.text)
            << c.cyclesPerLine << " " << c.executed << "/" << c.nominal;
}

TEST(SpeedLine, RatesOverTheIntervalRoundedHalfToEven) {
    // 28 frames in 0.467 s are 59.96 a second.
    EXPECT_EQ(SpeedLineText(28, 28, 10.467, 0, 0, 10.0, ""), "60 fps (60 virtual)");
    EXPECT_EQ(SpeedLineText(1000 + 60, 500 + 30, 101.0, 1000, 500, 100.0, " 74% execution"),
              "30 fps (60 virtual) 74% execution");
    EXPECT_EQ(SpeedLineText(5, 5, 2.0, 0, 0, 0.0, ""), "2 fps (2 virtual)") << "2.5 rounds to 2";
    EXPECT_EQ(SpeedLineText(7, 7, 2.0, 0, 0, 0.0, ""), "4 fps (4 virtual)") << "3.5 rounds to 4";
    EXPECT_EQ(SpeedLineText(0, 0, 0.467, 0, 0, 0.0, ""), "0 fps (0 virtual)") << "before any game";
    EXPECT_EQ(SpeedLineText(10, 10, 5.0, 0, 0, 5.0, ""), std::nullopt) << "no time passed";
    EXPECT_EQ(SpeedLineText(2000000000, 0, 1e-9, 0, 0, 0.0, ""), std::nullopt) << "beyond 32 bits";
    // 0.267 - 86399.8 is about -86399.5 s, and 28 frames over that round to 0.
    EXPECT_EQ(SpeedLineText(28, 28, 0.267, 0, 0, 86399.8, ""), "0 fps (0 virtual)")
        << "across midnight the interval is a day backwards once";
}

}  // namespace
}  // namespace tp
