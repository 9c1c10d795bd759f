// The runner's test-ROM mode: run a test cartridge until it reports.
#pragma once

#include <cstdint>
#include <string>

namespace tp {
struct Machine;
}

namespace tp::headless {

enum class TestOutcome { Passed, Failed, NoReport };

struct TestReport {
    TestOutcome outcome = TestOutcome::NoReport;
    int code = 0;           // 0 passed, else the failure's code
    std::string message;    // the cartridge's text
    std::string where;      // "$6000" or "screen"
    long frames = 0;        // frames run until the report (or the limit)
};

// Test cartridges report in one of two ways. Most write a status to
// cartridge RAM: the signature DE B0 61 at $6001-$6003, $80 at $6000 while
// running, $81 to ask for the reset button (pressed a few frames later),
// then the result below $80 (0 passed) with a NUL-terminated text at $6004.
// Older ones only print "Passed" or "Failed" and a code on screen, in tiles
// numbered by their ASCII codes. They expect RAM at $6000-$7FFF whatever
// their header says, so the mode gives it to them.
//
// Runs the started game until it reports, at most frameLimit frames.
TestReport RunTestRom(Machine& m, long frameLimit);

}  // namespace tp::headless
