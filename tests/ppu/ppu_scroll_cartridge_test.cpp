// The scroll and sprite-0 test cartridges, each drawn with accurate emulation
// on and off, by both renderers. A background pixel of these pictures is its
// colour 1-3 (palette 0), the backdrop $10.
#include <cstdio>
#include <cstring>
#include <string>

#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

constexpr uint8_t kBackdrop = 0x10;

const uint8_t* Line(Machine& m, int line) { return m.ppu.frameBuffer + line * 256; }

// Every pixel of the line is the one value.
bool Solid(Machine& m, int line, uint8_t value) {
    for (int x = 0; x < 256; ++x)
        if (Line(m, line)[x] != value) return false;
    return true;
}

struct Mode {
    bool accurate;
    bool tiles;
    std::string Name() const {
        return std::string(accurate ? "accurate" : "stored registers") + (tiles ? ", tile-based" : ", line-based");
    }
};
constexpr Mode kModes[] = {{false, false}, {false, true}, {true, false}, {true, true}};

void RunCartridge(Machine& m, const char* cartridge, const Mode& mode, int frames = 10) {
    PrepareMachine(m);
    m.ppu.accurate = false;
    ASSERT_TRUE(StartForTest(m, TestRomPath(cartridge)));
    SetAccurateEmulation(m, mode.accurate);
    m.ppu.tileBased = mode.tiles;
    RunFrames(m, frames);
}

// The pair $26, $80 makes the lines below the split start at name table 1,
// row 20, fine row 2; the table's rows are bands (fine rows 0-3 colour 2,
// 4-7 colour 3) but for row 29, solid colour 2, and below it the wrap goes
// on into the table below (the same bands: vertical mirroring).
class ScrollCartridges : public test::MachineTest {};

TEST_F(ScrollCartridges, AStatusBarSetByAMidFrameAddressPair) {
    // Where the NMI's wait ends: 15 x 1284 cycles after it, a taken branch
    // costing 3 as on the console (113 where it cost 2).
    constexpr int kSplitLine = 147;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Name());
        RunCartridge(m, "scroll_status_bar.nes", mode);
        for (int line = 0; line < 240; ++line) {
            uint8_t expected = 0x01;  // the playfield, table 0
            if (mode.accurate && line >= kSplitLine) {
                const int fromRow20 = line - kSplitLine + 2;
                const int row = 20 + fromRow20 / 8;
                const int fineRow = fromRow20 % 8;
                expected = row == 29 ? 0x02 : fineRow < 4 ? 0x02 : 0x03;
            }
            ASSERT_TRUE(Solid(m, line, expected)) << "line " << line << " shows " << int(Line(m, line)[0]) << ", not "
                                               << int(expected);
        }
    }
}

// Rows 0, 1, 2 of the table repeat as colours 1, 2, 3. The machine starts
// a scroll of 255 in row 31 at fine row 7, whose tiles are the attribute
// bytes (0: the backdrop), and wraps to row 0 of the same table on line 1;
// the stored-register model starts in row 1 of the table below, at fine row 7.
TEST_F(ScrollCartridges, AVerticalScrollOf255) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Name());
        RunCartridge(m, "scroll_y255.nes", mode);
        for (int line = 0; line < 240; ++line) {
            uint8_t expected;
            if (mode.accurate) {
                expected = line == 0 ? kBackdrop : static_cast<uint8_t>((line - 1) / 8 % 3 + 1);
            } else if (mode.tiles && line == 0) {
                expected = kBackdrop;  // the tile-based renderer draws a row from its first line
            } else {
                int y = line + 255;
                if (y >= 480) y -= 480;
                expected = static_cast<uint8_t>((y / 8) % 30 % 3 + 1);
            }
            ASSERT_TRUE(Solid(m, line, expected)) << "line " << line << " shows " << int(Line(m, line)[0]) << ", not "
                                               << int(expected);
        }
    }
}

// The colour of column stripe pixel x (tile columns of colours 1 and 2)
// with the horizontal scroll given.
uint8_t Stripe(int x, int scroll) { return static_cast<uint8_t>((x + scroll) / 8 % 2 + 1); }

// The program waits on sprite 0, which covers a blank tile exactly, and moves
// the stripes below row 14 by a tile when the flag comes. $00 counts the
// frames that saw it, $01 the NMIs.
TEST_F(ScrollCartridges, ASpriteZeroOverABlankTileNeverHits) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Name());
        RunCartridge(m, "sprite0_blank.nes", mode);
        const int frames = m.cpu.ram[1];
        // It starts after two vertical blanks, which the coarse model shows a
        // line apart.
        EXPECT_GE(frames, mode.accurate ? 7 : 8) << "the program runs on";
        // The stored-register model raises the flag on the sprite's last line
        // (the tile-based renderer once past it) in every frame.
        EXPECT_EQ(m.cpu.ram[0], mode.accurate ? 0 : frames);
        const int scroll = mode.accurate ? 3 : 3 + 8;
        for (int x : {0, 4, 5, 100, 255}) EXPECT_EQ(Line(m, 200)[x], Stripe(x, scroll)) << "x " << x;
        EXPECT_EQ(Line(m, 96)[77], 0x13) << "the sprite is drawn";
    }
}

// Sprite 0 lies behind the target tile, whose lower half (from line 100) is
// opaque, as are the tiles of the row beside it, in colours 1 and 2 by
// column. The program moves the rest of the frame by a tile on the flag.
TEST_F(ScrollCartridges, ASplitBySpriteZeroBehindAnOpaqueTileHitsOnItsLine) {
    struct Expected {
        Mode mode;
        int firstMovedLine;
    } cases[] = {
        {{true, false}, 101},   // the hit on line 100, seen by the program on line 101
        {{true, true}, 101},
        {{false, false}, 104},  // the flag's inversion on the sprite's last line, 103
        {{false, true}, 105},   // the estimate once past the sprite, on line 104
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.mode.Name());
        RunCartridge(m, "sprite0_split.nes", c.mode);
        EXPECT_EQ(m.cpu.ram[0], m.cpu.ram[1]) << "a hit in every frame";
        for (int line = 100; line < 104; ++line) {
            const int scroll = line >= c.firstMovedLine ? 3 + 8 : 3;
            for (int x : {0, 5, 200}) EXPECT_EQ(Line(m, line)[x], Stripe(x, scroll)) << "line " << line << " x " << x;
        }
        for (int x : {0, 5, 200}) EXPECT_EQ(Line(m, 120)[x], Stripe(x, 3 + 8)) << "x " << x;
        EXPECT_EQ(Line(m, 96)[77], 0x13) << "the sprite shows above the opaque half";
        EXPECT_EQ(Line(m, 100)[77], Stripe(77, 3)) << "and hides behind it";
    }
}

// The runner's --accurate (or its earlier name --accurate-scroll) is the
// switch: its hash is the one of the same frames run with the switch here,
// and differs from the one without.
TEST_F(ScrollCartridges, TheRunnerTakesTheSwitch) {
    std::string hashes[2];
    for (const char* option : {"", " --accurate", " --accurate-scroll"}) {
        SCOPED_TRACE(option);
        const bool accurate = *option != '\0';
        std::string output;
        ASSERT_EQ(RunHeadless(TestRomPath("scroll_status_bar.nes") + " --frames 10 --print-hash" + option, &output), 0)
            << output;
        RunCartridge(m, "scroll_status_bar.nes", {accurate, false}, 10);
        char expected[40];
        std::snprintf(expected, sizeof expected, "hash %016llx\n", static_cast<unsigned long long>(FrameHash(m.ppu)));
        EXPECT_NE(output.find(expected), std::string::npos) << output;
        hashes[accurate] = expected;
    }
    EXPECT_NE(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace tp
