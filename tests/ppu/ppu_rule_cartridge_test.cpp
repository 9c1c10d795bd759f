// The console's PPU and frame-loop rules, one test cartridge each, run in
// the runner's test-ROM mode both ways: each passes with accurate emulation,
// and without it stops at the check that the coarse model fails, the first
// one that tells the two apart.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "machine/FrameLoop.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

struct RuleCartridge {
    const char* cartridge;
    const char* coarseFailure;  // what it reports without the switch
};

const RuleCartridge kRuleCartridges[] = {
    // The CPU's rules. B is an ordinary bit of P in the coarse model, set
    // only by BRK, and PHP pushes P as it is.
    {"cpu_status_push.nes", "Failed #1: PHP pushed bit 4 or 5 clear"},
    // It has a decimal mode.
    {"cpu_binary_mode.nes", "Failed #1: ADC with D set added in decimal"},
    // Its pointers never wrap.
    {"cpu_page_wraps.nes", "Failed #1: (zp,X) at $FF took its high byte from $0100"},
    // Its undefined opcodes are one-byte NOPs or 65C02 additions.
    {"cpu_undocumented.nes", "Failed #1: a NOP with an operand ran it as an opcode"},
    // Its immediate forms cost 3 cycles.
    {"cpu_cycles.nes", "Failed #1: LDA # did not cost 2 cycles"},
    // Vertical blank stands from line 240 to a read or the line before the
    // picture; the coarse model sets it again at the end of every blank line.
    {"status_flags.nes", "Failed #2: vblank set again after a read, in the same blank"},
    // $3F10 is a byte of its own.
    {"palette_mirrors.nes", "Failed #1: $3F10 written, $3F00 unchanged"},
    // No read buffer: each byte comes back twice, at once.
    {"vram_read_buffer.nes", "Failed #1: not each byte once, one read late"},
    {"oam_read.nes", "Failed #1: a read moved the address on"},
    // Nothing above $2007.
    {"register_mirrors.nes", "Failed #1: a write through $3FFF missed"},
    // The flag is never set.
    {"sprite_overflow.nes", "Failed #1: nine sprites on a line, no overflow"},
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

// palette_lines.nes writes $3F10 blue once, then every frame $3F00 black in
// vertical blank and red halfway down the picture. With accurate emulation
// the frame is black down to one line and red from there, the blue never
// shows ($3F10 is $3F00); without it the backdrop is $3F10, blue all over.
// It passes in the test-ROM mode either way, since it cannot see its colours.
TEST(RuleCartridges, PaletteWritesShowFromTheNextLineAndTheBackdropIsThe3F00Entry) {
    for (const bool accurate : {true, false}) {
        SCOPED_TRACE(accurate ? "accurate" : "coarse");
        std::string output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath("palette_lines.nes") + " --test-rom" +
                                        (accurate ? " --accurate" : ""),
                                    &output),
                  0)
            << output;

        const auto machine = std::make_unique<Machine>();
        Machine& m = *machine;
        test::PrepareMachine(m);
        SetAccurateEmulation(m, accurate);
        ASSERT_TRUE(test::StartForTest(m, test::TestRomPath("palette_lines.nes")));
        m.cartridge.prgRamEnabled = true;
        // Up to the frame it reports in (the signature at $6001, then 0 at
        // $6000), the fourth with the split.
        auto reported = [&m] { return m.cartridge.prgRam[1] == 0xDE && m.cartridge.prgRam[0] == 0; };
        for (int frame = 0; frame < 30 && !reported(); ++frame) RunFrame(m);
        ASSERT_TRUE(reported());

        const uint32_t* colours = m.presentation.colours32;
        const uint32_t black = colours[0x0F], red = colours[0x16], blue = colours[0x21];
        ASSERT_NE(black, red);
        std::vector<uint32_t> lines;  // each line's colour, or 1 where it is not one colour
        for (int y = 0; y < 240; ++y) {
            const uint32_t* line = m.presentation.pixels32 + y * 256;
            lines.push_back(std::all_of(line, line + 256, [line](uint32_t pixel) { return pixel == line[0]; })
                                ? line[0]
                                : 1);
        }
        if (!accurate) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), blue), 240);
            continue;
        }
        const auto firstRed = std::find(lines.begin(), lines.end(), red);
        ASSERT_NE(firstRed, lines.end());
        const auto redFrom = firstRed - lines.begin();
        // Halfway down, give or take what the CPU's cycle table makes of the delay.
        EXPECT_GT(redFrom, 40);
        EXPECT_LT(redFrom, 200);
        EXPECT_EQ(std::count(lines.begin(), firstRed, black), redFrom) << "black down to the write";
        EXPECT_EQ(std::count(firstRed, lines.end(), red), 240 - redFrom) << "red from the line after it";
    }
}

}  // namespace
}  // namespace tp
