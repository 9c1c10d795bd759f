// The runner's test-ROM mode on the project's own cartridges that report
// both ways, pass and fail, and on one that never reports.
#include "support/TestSupport.h"

namespace tp {
namespace {

struct TestRomCase {
    const char* cartridge;
    const char* extra;  // further arguments
    int exitStatus;
    std::vector<std::string> lines;  // printed, in this order
};

TEST(TestRomMode, ReportsWhatTheCartridgeReportedAndExitsByIt) {
    const TestRomCase cases[] = {
        {"report_pass.nes", "", 0, {"test-rom passed (reported at $6000 after 11 frames)", "report_pass", "Passed"}},
        {"report_fail.nes", "", 1,
         {"test-rom failed with code 3 (reported at $6000 after 11 frames)", "Failed #3: the third check"}},
        // Asks for the reset button after ten frames, passes only after it.
        {"report_reset.nes", "", 0, {"test-rom passed (reported at $6000 after 19 frames)", "Passed after the reset"}},
        {"screen_pass.nes", "", 0, {"test-rom passed (reported at screen after 11 frames)", "PASSED"}},
        {"screen_fail.nes", "", 1, {"test-rom failed with code 2 (reported at screen after 11 frames)", "FAILED: $02"}},
        // The older ways: a code after the test's name ($01 passed), "Error"
        // and a number, a sentence ending in "WRONG".
        {"screen_code.nes", "", 1,
         {"test-rom failed with code 3 (reported at screen after 11 frames)", "04.sprite_timing", "$03"}},
        {"screen_code_pass.nes", "", 0, {"test-rom passed (reported at screen after 11 frames)", "01.basics", "$01"}},
        {"screen_error.nes", "", 1, {"test-rom failed with code 2 (reported at screen after 11 frames)", "Error 2"}},
        {"screen_wrong.nes", "", 1,
         {"test-rom failed with code 1 (reported at screen after 11 frames)", "Timing is WRONG"}},
        {"frame_nmi.nes", "--frames 30", 2, {"test-rom reported nothing within 30 frames", "frames 30 hash "}},
    };
    for (const TestRomCase& c : cases) {
        SCOPED_TRACE(c.cartridge);
        std::string output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath(c.cartridge) + " --test-rom " + c.extra, &output), c.exitStatus)
            << output;
        size_t at = 0;
        for (const std::string& line : c.lines) {
            size_t found = output.find(line, at);
            ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << output;
            at = found + line.size();
        }
        EXPECT_NE(output.rfind("frames "), std::string::npos) << "the summary stays the last line";
    }
}

// Outside the mode the cartridge RAM is the header's: these cartridges do
// not ask for it, so their report goes nowhere.
TEST(TestRomMode, OnlyTheModeGivesCartridgeRam) {
    test::TempDir dir;
    std::string output;
    ASSERT_EQ(test::RunHeadless(test::TestRomPath("report_pass.nes") + " --frames 20 --dump " + dir.File("state"),
                                &output),
              0)
        << output;
    std::vector<uint8_t> state = test::ReadFile(dir.File("state"));
    ASSERT_GT(state.size(), 2142u + 4);
    EXPECT_EQ(state[2142 + 1], 0) << "no signature in cartridge RAM";
}

}  // namespace
}  // namespace tp
