// The console CPU's rules, one test cartridge each, run in the runner's
// test-ROM mode both ways: each passes with accurate emulation, and without
// it stops at its first check, where the coarse model differs.
#include <string>

#include "support/TestSupport.h"

namespace tp {
namespace {

struct RuleCartridge {
    const char* cartridge;
    const char* coarseFailure;  // what it reports without the switch
};

const RuleCartridge kCpuRuleCartridges[] = {
    // B is an ordinary bit of P there, set only by BRK, and PHP pushes P as it is.
    {"cpu_status_push.nes", "Failed #1: PHP pushed bit 4 or 5 clear"},
    // The coarse model has a decimal mode.
    {"cpu_binary_mode.nes", "Failed #1: ADC with D set added in decimal"},
    // Its pointers never wrap.
    {"cpu_page_wraps.nes", "Failed #1: (zp,X) at $FF took its high byte from $0100"},
    // Its undefined opcodes are one-byte NOPs or 65C02 additions.
    {"cpu_undocumented.nes", "Failed #1: a NOP with an operand ran it as an opcode"},
    // Its immediate forms cost 3 cycles.
    {"cpu_cycles.nes", "Failed #1: LDA # did not cost 2 cycles"},
};

TEST(CpuRuleCartridges, PassWithAccurateEmulationAndShowTheCoarseModelWithout) {
    for (const RuleCartridge& rule : kCpuRuleCartridges) {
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
