// The console's PPU and frame-loop rules, one test cartridge each, run in
// the runner's test-ROM mode both ways: each passes with accurate emulation,
// and without it stops at the check that the coarse model fails, the first
// one that tells the two apart.
#include <string>

#include "support/TestSupport.h"

namespace tp {
namespace {

struct RuleCartridge {
    const char* cartridge;
    const char* coarseFailure;  // what it reports without the switch
};

const RuleCartridge kRuleCartridges[] = {
    // Vertical blank stands from line 240 to a read or the line before the
    // picture; the coarse model sets it again at the end of every blank line.
    {"status_flags.nes", "Failed #2: vblank set again after a read, in the same blank"},
};

TEST(RuleCartridges, PassWithAccurateEmulationAndShowTheCoarseModelWithout) {
    for (const RuleCartridge& rule : kRuleCartridges) {
        SCOPED_TRACE(rule.cartridge);
        std::string output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath(rule.cartridge) + " --test-rom --accurate", &output), 0) << output;
        EXPECT_NE(output.find("\nPassed\n"), std::string::npos) << output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath(rule.cartridge) + " --test-rom", &output), 1) << output;
        EXPECT_NE(output.find(std::string("\n") + rule.coarseFailure + "\n"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace tp
