// Both renderers with accurate emulation, driven line by line as the frame
// loop does: each line drawn from the current address, and sprite 0 found
// pixel by pixel against the background.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

constexpr uint8_t kBackdrop = 0x10;

void SetSprite(Machine& m, int n, uint8_t y, uint8_t tile, uint8_t attributes, uint8_t x) {
    m.ppu.spriteRam[n * 4] = y;
    m.ppu.spriteRam[n * 4 + 1] = tile;
    m.ppu.spriteRam[n * 4 + 2] = attributes;
    m.ppu.spriteRam[n * 4 + 3] = x;
}

const uint8_t* Line(Machine& m, int line) { return m.ppu.frameBuffer + line * 256; }

class AccurateRenderer : public test::MachineTest {
protected:
    void SetUp() override {
        std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
        std::memset(m.ppu.spriteRam, 0xF0, sizeof m.ppu.spriteRam);  // every sprite below the picture
        std::memset(m.ppu.frameBuffer, 0, sizeof m.ppu.frameBuffer);
        m.frameLoop.renderFrame = true;
        m.ppu.tileBased = false;
        SelectMapper(m.cartridge, 0);
        m.ppu.accurate = false;
        m.ppu.scrollX = 0;
        m.ppu.scrollY = 0;
        ResetPpuRegisters(m.ppu);
        SetAccurateEmulation(m, true);
        m.ppu.mask = kMaskBackground | kMaskSprites | 0x06;  // both shown, left columns too
    }
    void TearDown() override { m.ppu.accurate = false; }

    // Vertical blank as a game spends it: the name table and scroll set,
    // then the pre-render line.
    void StartFrame(uint8_t control, uint8_t x, uint8_t y) {
        CpuRead(m, 0x2002);
        CpuWrite(m, 0x2000, control);
        CpuWrite(m, 0x2005, x);
        CpuWrite(m, 0x2005, y);
        m.ppu.status = 0;
        RenderScanline(m.ppu, kPreRenderLine, m.frameLoop.renderFrame);
    }
    void RenderLines(int first, int last) {
        for (int line = first; line <= last; ++line) RenderScanline(m.ppu, line, m.frameLoop.renderFrame);
    }
    // The first line after which the sprite-0 flag stands, or -1.
    int FirstHitLine() {
        for (int line = 0; line < 240; ++line) {
            RenderScanline(m.ppu, line, m.frameLoop.renderFrame);
            if (m.ppu.status & kStatusSprite0) return line;
        }
        return -1;
    }
};

// Tiles 1, 2, 3 solid in colours 1, 2, 3: a tile's colour tells which name
// table and row a line comes from.
TEST_F(AccurateRenderer, EachLineIsDrawnFromTheCurrentAddress) {
    SetSolidTile(m.ppu, 0, 1, 1);
    SetSolidTile(m.ppu, 0, 2, 2);
    SetSolidTile(m.ppu, 0, 3, 3);
    std::memset(m.ppu.vram + 0x2000, 1, 960);        // table 0: colour 1
    std::memset(m.ppu.vram + 0x2000 + 5 * 32, 3, 32);  // but row 5
    std::memset(m.ppu.vram + 0x2400, 2, 960);        // table 1: colour 2
    m.ppu.vram[0x23C0 + 0x38] = 3;                   // an attribute byte of table 0's row 31, read as a tile

    for (bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "tile-based" : "line-based");
        m.ppu.tileBased = tiles;
        std::memset(m.ppu.frameBuffer, 0, sizeof m.ppu.frameBuffer);
        StartFrame(0x00, 0, 36);  // row 4, fine row 4: row 5 from line 4
        RenderLines(0, 19);
        // A $2006 pair moves the next line to table 1, row 0, fine row 2...
        CpuWrite(m, 0x2006, 0x24);
        CpuWrite(m, 0x2006, 0x00);
        RenderLines(20, 29);
        // ...and another to table 0's row 31 (the attribute bytes), column 24.
        CpuWrite(m, 0x2006, 0x03);
        CpuWrite(m, 0x2006, 0xF8);
        RenderLines(30, 39);

        EXPECT_EQ(Line(m, 3)[0], 0x01);
        EXPECT_EQ(Line(m, 4)[0], 0x03) << "row 5 from line 4";
        EXPECT_EQ(Line(m, 11)[0], 0x03);
        EXPECT_EQ(Line(m, 12)[0], 0x01);
        for (int line = 20; line < 30; ++line) EXPECT_EQ(Line(m, line)[0], 0x02) << line;
        EXPECT_EQ(Line(m, 30)[0], 0x03) << "attribute byte $23F8 is tile 3";
        // The next byte is 0, a blank tile; the tile-based renderer drew row
        // 1 of table 1 over these lines from line 26.
        EXPECT_EQ(Line(m, 30)[8], tiles ? 0x02 : kBackdrop);
        EXPECT_EQ(Line(m, 37)[0], 0x03) << "row 31 to its fine row 7";
        EXPECT_EQ(Line(m, 38)[0], 0x01) << "then row 0 of the same table";
    }
}

// Fine X moves the line by pixels, coarse X by tiles, and the run past
// column 31 comes from the table to the right.
TEST_F(AccurateRenderer, HorizontalScrollReachesIntoTheTableToTheRight) {
    const Row firstPixel = {1, 0, 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 1, r, firstPixel);
    SetSolidTile(m.ppu, 0, 2, 2);
    std::memset(m.ppu.vram + 0x2000, 1, 960);
    std::memset(m.ppu.vram + 0x2400, 2, 960);
    for (bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "tile-based" : "line-based");
        m.ppu.tileBased = tiles;
        StartFrame(0x00, 8 * 30 + 3, 0);  // column 30, pixel 3
        RenderLines(0, 7);
        EXPECT_EQ(Line(m, 0)[4], kBackdrop);
        EXPECT_EQ(Line(m, 0)[5], 0x01) << "column 31 starts at x = 5";
        EXPECT_EQ(Line(m, 0)[12], kBackdrop);
        EXPECT_EQ(Line(m, 0)[13], 0x02) << "table 1 from x = 13";
        EXPECT_EQ(Line(m, 7)[13], 0x02);
    }
}

TEST_F(AccurateRenderer, LinesWithRenderingOffShowTheBackdrop) {
    SetSolidTile(m.ppu, 0, 1, 1);
    std::memset(m.ppu.vram + 0x2000, 1, 960);
    std::memset(m.ppu.vram + 0x2000 + 3 * 32, 0, 32);  // row 3 blank: the frame shows through
    for (bool tiles : {false, true}) {
        SCOPED_TRACE(tiles ? "tile-based" : "line-based");
        m.ppu.tileBased = tiles;
        StartFrame(0x00, 0, 0);
        RenderLines(0, 3);
        m.ppu.mask = 0;
        RenderLines(4, 9);
        m.ppu.mask = kMaskBackground;
        RenderLines(10, 11);
        EXPECT_EQ(Line(m, 3)[0], 0x01);
        EXPECT_EQ(Line(m, 4)[0], kBackdrop);
        EXPECT_EQ(Line(m, 9)[100], kBackdrop);
        EXPECT_EQ(Line(m, 10)[0], 0x01) << "the address stood still meanwhile";
        EXPECT_EQ(m.ppu.address, 6 << 12) << "two lines stepped since";

        // A frame that starts with rendering off still starts afresh: what
        // the last frame left is gone where the background is blank.
        std::memset(m.ppu.frameBuffer, 0x05, sizeof m.ppu.frameBuffer);
        m.ppu.mask = 0;
        RenderScanline(m.ppu, kPreRenderLine, m.frameLoop.renderFrame);
        RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
        m.ppu.mask = kMaskBackground;
        StartFrame(0x00, 0, 0);  // the scroll again, for the lines from 1
        RenderLines(1, 39);
        EXPECT_EQ(Line(m, 0)[0], kBackdrop);
        EXPECT_EQ(Line(m, 1)[0], 0x01);
        EXPECT_EQ(Line(m, 25)[0], kBackdrop) << "row 3 shows the backdrop, not the last frame";
    }
}

// The tile-based renderer draws a row at its first line and leaves the next
// seven alone while the address only steps down through it; a line whose
// address went elsewhere is drawn alone.
TEST_F(AccurateRenderer, TileBasedRedrawsOnlyLinesWhoseAddressMoved) {
    m.ppu.tileBased = true;
    const Row firstPixel = {1, 0, 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 1, r, firstPixel);
    std::memset(m.ppu.vram + 0x2000, 1, 960);
    StartFrame(0x00, 0, 0);
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
    CpuWrite(m, 0x2005, 4);  // the horizontal bits, from the next line
    CpuWrite(m, 0x2005, 0);
    RenderLines(1, 3);
    CpuWrite(m, 0x2005, 0);
    CpuWrite(m, 0x2005, 0);
    RenderLines(4, 7);
    for (int line = 0; line < 8; ++line) {
        const bool moved = line >= 1 && line <= 3;
        EXPECT_EQ(Line(m, line)[0], 0x01) << line << ": the row drawn at line 0 stays underneath";
        EXPECT_EQ(Line(m, line)[4], moved ? 0x01 : kBackdrop) << line;
    }
}

// Sprite 0 (solid, 8 x 8, top line 41) against one background tile, at row
// 5 (lines 40-47) and the column given, whose pattern row 3 (line 43) is
// given and the rest blank: the flag rises on the line where an opaque pixel
// of each meets, and on no other occasion.
TEST_F(AccurateRenderer, SpriteZeroHitsWhereOpaquePixelsMeet) {
    SetSolidTile(m.ppu, 0, 2, 3);
    const Row solid = {1, 1, 1, 1, 1, 1, 1, 1};
    const Row lastPixel = {0, 0, 0, 0, 0, 0, 0, 1};
    const Row firstPixel = {1, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        uint8_t spriteX, attributes, mask, scrollX;
        int column;
        const uint8_t* row;
        int hitLine;
    } cases[] = {
        {"opaque over opaque, on the overlap's line", 100, 0x00, 0x1E, 0, 12, solid, 43},
        {"behind the background too", 100, 0x20, 0x1E, 0, 12, solid, 43},
        {"over transparent pixels only: never", 100, 0x00, 0x1E, 0, 12, nullptr, -1},
        {"the tile's last pixel, x = 103, just left of the sprite", 104, 0x00, 0x1E, 0, 12, lastPixel, -1},
        {"the sprite's last pixel over the tile's first", 89, 0x00, 0x1E, 0, 12, firstPixel, 43},
        {"fine X 1 takes the tile's first pixel from under the sprite", 96, 0x00, 0x1E, 1, 12, firstPixel, -1},
        {"fine X 3 brings the last pixel under it", 100, 0x00, 0x1E, 3, 12, lastPixel, 43},
        {"fine X 4 takes it out again", 100, 0x00, 0x1E, 4, 12, lastPixel, -1},
        {"never at x = 255", 248, 0x00, 0x1E, 0, 31, lastPixel, -1},
        {"but at x = 254, though the sprite is not drawn there", 248, 0x00, 0x1E, 1, 31, lastPixel, 43},
        {"the left columns shown", 0, 0x00, 0x1E, 0, 0, firstPixel, 43},
        {"sprites hidden in the left columns", 0, 0x00, 0x1A, 0, 0, firstPixel, -1},
        {"the background hidden there", 0, 0x00, 0x1C, 0, 0, firstPixel, -1},
        {"both hidden there, x = 8 is not among them", 1, 0x00, 0x18, 0, 1, firstPixel, 43},
        {"the background off", 100, 0x00, 0x16, 0, 12, solid, -1},
        {"sprites off", 100, 0x00, 0x0E, 0, 12, solid, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(m.ppu.vram + 0x10, 0, 0x10);
        if (c.row) SetPatternRow(m.ppu, 0, 1, 3, c.row);
        std::memset(m.ppu.vram + 0x2000, 0, 960);
        m.ppu.vram[0x2000 + 5 * 32 + c.column] = 1;
        SetSprite(m, 0, 40, 2, c.attributes, c.spriteX);
        m.ppu.mask = c.mask;
        StartFrame(0x00, c.scrollX, 0);
        EXPECT_EQ(FirstHitLine(), c.hitLine);
    }
}

// The same rule in every way a frame is made: either renderer, a frame that
// is not drawn, 8 x 8 patterns from either table, and 8 x 16 sprites, whose
// two tiles are looked at each on its own lines.
TEST_F(AccurateRenderer, SpriteZeroRuleHoldsForBothRenderersUndrawnFramesAndTallSprites) {
    const Row solid = {1, 1, 1, 1, 1, 1, 1, 1};
    SetPatternRow(m.ppu, 0, 1, 3, solid);
    m.ppu.vram[0x2000 + 5 * 32 + 12] = 1;  // opaque on line 43 only, x 96-103
    SetSolidTile(m.ppu, 0, 2, 3);
    SetSolidTile(m.ppu, 0x1000, 2, 3);
    SetSolidTile(m.ppu, 0x1000, 5, 3);  // the pair $04/$05 at $1000: blank above, solid below
    struct Case {
        const char* what;
        bool tiles, drawn;
        uint8_t control, y, tile;
        int hitLine;
    } cases[] = {
        {"line-based", false, true, 0x00, 40, 2, 43},
        {"tile-based", true, true, 0x00, 40, 2, 43},
        {"not drawn", false, false, 0x00, 40, 2, 43},
        {"8 x 8 from $1000", false, true, 0x08, 40, 2, 43},
        {"8 x 16, the lower tile over the line", false, true, 0x20, 34, 5, 43},
        {"8 x 16 in a frame not drawn", true, false, 0x20, 34, 5, 43},
        {"8 x 16, the blank upper tile over the line", false, true, 0x20, 36, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.ppu.tileBased = c.tiles;
        m.frameLoop.renderFrame = c.drawn;
        std::memset(m.ppu.frameBuffer, 0x05, sizeof m.ppu.frameBuffer);
        SetSprite(m, 0, c.y, c.tile, 0x00, 100);
        StartFrame(c.control, 0, 0);
        EXPECT_EQ(FirstHitLine(), c.hitLine);
        if (!c.drawn) {
            EXPECT_EQ(Line(m, 100)[0], 0x05) << "nothing drawn";
        }
    }
}

// A line with sprites off that would come out the same is left as drawn,
// with accurate emulation as without: a byte the renderer would never draw
// stays, until a write moves what the line comes from on.
TEST_F(AccurateRenderer, UnchangedLinesAreLeftAsDrawn) {
    SetSolidTile(m.ppu, 0, 1, 1);
    std::memset(m.ppu.vram + 0x2000, 1, 960);
    for (bool accurate : {false, true}) {
        SetAccurateEmulation(m, accurate);
        m.ppu.mask = kMaskBackground;
        ForgetDrawnLines(m.ppu);
        RenderLines(0, kPreRenderLine);
        m.ppu.frameBuffer[100 * 256 + 7] = 0xEE;
        RenderLines(0, kPreRenderLine);
        EXPECT_EQ(Line(m, 100)[7], 0xEE) << "accurate " << accurate << ": the line was drawn again";
        CpuWrite(m, 0x2005, 0);
        CpuWrite(m, 0x2005, 0);
        RenderLines(0, kPreRenderLine);
        EXPECT_EQ(Line(m, 100)[7], 0x01) << "accurate " << accurate << ": the line was kept after a write";
    }
}

// Whatever changes, with or without a register write, every frame shows
// what it would with nothing kept from the frames before: each case changes
// something in the third of five frames (and may undo it in the fourth),
// and the frames must equal those drawn with every line forgotten first.
TEST_F(AccurateRenderer, LinesLeftAsDrawnMatchLinesDrawnAnew) {
    struct Case {
        const char* change;
        int32_t line;  // the change comes before this line of the third frame (and the fourth)
        std::function<void(Machine&, int frame)> apply;
    } cases[] = {
        {"a $2007 read between lines, 32 bytes on", 100,
         [](Machine& machine, int frame) {
             if (frame == 2) PpuReadRegister(machine.ppu, 0x2007);
         }},
        {"the scroll through $2005 within the frame", 50,
         [](Machine& machine, int frame) {
             if (frame != 2) return;
             CpuWrite(machine, 0x2005, 13);
             CpuWrite(machine, 0x2005, 21);
         }},
        {"the scroll written every frame", 240,
         [](Machine& machine, int frame) {
             CpuWrite(machine, 0x2005, static_cast<uint8_t>(frame));
             CpuWrite(machine, 0x2005, static_cast<uint8_t>(frame * 3));
         }},
        {"fine X set without a write", 0,
         [](Machine& machine, int frame) { machine.ppu.fineX = frame == 2 ? 5 : 0; }},
        {"rendering off for a frame, set without a write", 0,
         [](Machine& machine, int frame) { machine.ppu.mask = frame == 2 ? 0 : kMaskBackground; }},
        {"sprites on for a frame, set without a write", 0,
         [](Machine& machine, int frame) {
             machine.ppu.mask = frame == 2 ? kMaskBackground | kMaskSprites : kMaskBackground;
         }},
        {"the background's pattern table set without a write", 0,
         [](Machine& machine, int frame) {
             machine.ppu.ctrl = frame == 2 ? kCtrlIncrement32 | kCtrlBackgroundTable : kCtrlIncrement32;
         }},
        {"the switch off for a frame", 0,
         [](Machine& machine, int frame) {
             if (frame == 2 || frame == 3) SetAccurateEmulation(machine, frame == 3);
         }},
        {"a name-table byte through $2007 within the frame", 120,
         [](Machine& machine, int frame) {
             if (frame != 2) return;
             const int32_t address = machine.ppu.address;
             machine.ppu.address = 0x2000 + 20 * 32 + 4;
             CpuWrite(machine, 0x2007, 2);
             machine.ppu.address = address;
         }},
    };
    constexpr size_t kFrameBytes = sizeof m.ppu.frameBuffer;
    for (const Case& c : cases) {
        std::vector<uint8_t> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetUp();
            m.cartridge.chrRomBanks = 0;
            SetSolidTile(m.ppu, 0, 1, 1);
            SetSolidTile(m.ppu, 0, 2, 2);
            SetSolidTile(m.ppu, 0x1000, 1, 3);
            SetSolidTile(m.ppu, 0x1000, 2, 1);
            for (int32_t row = 0; row < 30; ++row) std::memset(m.ppu.vram + 0x2000 + row * 32, 1 + row % 2, 32);
            std::memset(m.ppu.vram + 0x2400, 2, 960);
            SetSprite(m, 0, 60, 1, 0, 40);
            m.ppu.ctrl = kCtrlIncrement32;
            m.ppu.mask = kMaskBackground;
            ForgetDrawnLines(m.ppu);
            for (int frame = 0; frame < 5; ++frame) {
                if (pass == 1) ForgetDrawnLines(m.ppu);
                for (int32_t line = 0; line <= kPreRenderLine; ++line) {
                    if ((frame == 2 || frame == 3) && line == c.line) c.apply(m, frame);
                    RenderScanline(m.ppu, line, true);
                }
                frames[pass].insert(frames[pass].end(), m.ppu.frameBuffer, m.ppu.frameBuffer + kFrameBytes);
            }
        }
        for (size_t at = 0; at < frames[0].size(); ++at) {
            if (frames[0][at] == frames[1][at]) continue;
            ADD_FAILURE() << c.change << ": frame " << at / kFrameBytes << ", line " << at % kFrameBytes / 256
                          << " differs from the line drawn anew";
            break;
        }
    }
}

}  // namespace
}  // namespace tp
