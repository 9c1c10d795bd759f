// The scanline renderers, driven directly line by line.
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "machine/SaveState.h"
#include "ppu/Kernels.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

constexpr uint8_t kBackdrop = 0x10;

void FillTable(Machine& m, int32_t table, uint8_t tile, uint8_t attribute) {
    std::memset(m.ppu.vram + table, tile, 960);
    std::memset(m.ppu.vram + table + 0x3C0, attribute, 64);
}

const uint8_t* Line(Machine& m, int line) { return m.ppu.frameBuffer + line * 256; }

class Renderer : public test::MachineTest {
protected:
    // Each test normally has a process of its own; a clean machine also lets
    // them share one.
    void SetUp() override {
        std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
        std::memset(m.ppu.spriteRam, 0, sizeof m.ppu.spriteRam);
        std::memset(m.ppu.frameBuffer, 0, sizeof m.ppu.frameBuffer);
        m.ppu.ctrl = m.ppu.mask = m.ppu.status = 0;
        m.ppu.scrollX = 0;
        m.ppu.scrollY = m.ppu.lastScrollX = m.ppu.lastScrollY = 0;
        m.frameLoop.renderFrame = true;
        m.ppu.tileBased = false;
        SelectMapper(m.cartridge, 0);
        ForgetDrawnLines(m.ppu);  // video memory was written behind the renderer's back
    }

    void RenderLines(int first, int last) {
        for (int line = first; line <= last; ++line) RenderScanline(m.ppu, line, m.frameLoop.renderFrame);
    }
};

TEST_F(Renderer, TilePixelTableCombinesBothPlanes) {
    EXPECT_EQ(kTilePixels[0x80 * 2048 + 0x01 * 8 + 7], 1);
    EXPECT_EQ(kTilePixels[0x80 * 2048 + 0x01 * 8 + 0], 2);
    EXPECT_EQ(kTilePixels[0x80 * 2048 + 0x01 * 8 + 3], 0);
    EXPECT_EQ(kTilePixels[0x24 * 2048 + 0x24 * 8 + 5], 3);
    EXPECT_EQ(kTilePixels[0xFF * 2048 + 0xFF * 8 + 0], 3);
}

// Every pattern row of one tile looks the same; the name tables differ only
// in their attribute palette, so a pixel tells which table and which column
// of the row it came from.
TEST_F(Renderer, HorizontalScrollSplitsTheLineBetweenTwoTables) {
    const Row pattern = {1, 2, 3, 3, 0, 0, 0, 1};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 5, r, pattern);
    FillTable(m, 0x2000, 5, 0x00);  // palette 0
    FillTable(m, 0x2400, 5, 0xFF);  // palette 3
    FillTable(m, 0x2800, 0, 0x00);
    FillTable(m, 0x2C00, 0, 0x00);

    for (int scroll : {0, 3, 8, 255}) {
        m.ppu.scrollX = static_cast<uint8_t>(scroll);
        m.ppu.scrollY = 0;
        RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
        for (int x = 0; x < 256; ++x) {
            int column = x + scroll;  // column of the 512-pixel strip
            uint8_t colour = pattern[column & 7];
            uint8_t palette = column < 256 ? 0x00 : 0x0C;
            uint8_t expected = colour ? static_cast<uint8_t>(palette | colour) : kBackdrop;
            ASSERT_EQ(Line(m, 0)[x], expected) << "scrollX " << scroll << " x " << x;
        }
    }
}

// Tiles whose pattern encodes their position: in row k the pixel k has the
// low bit (the fine row), and the high plane of every row spells the tile
// row r in binary over pixels 3-7. Each table has its own palette.
class BackgroundPosition : public Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        for (int r = 0; r < 30; ++r)
            for (int k = 0; k < 8; ++k) {
                Row row = {};
                row[k] |= 1;
                for (int bit = 0; bit < 5; ++bit)
                    if (r & (1 << bit)) row[7 - bit] |= 2;
                SetPatternRow(m.ppu, 0, 0x40 + r, k, row);
            }
        for (int table = 0; table < 4; ++table) {
            int32_t base = 0x2000 + table * 0x400;
            for (int r = 0; r < 30; ++r) std::memset(m.ppu.vram + base + r * 32, 0x40 + r, 32);
            std::memset(m.ppu.vram + base + 0x3C0, table * 0x55, 64);
        }
    }

    struct Position {
        int table = -1, row = -1, fine = -1;
    };
    Position Decode(int line, int x0) {
        Position p;
        int row = 0;
        for (int i = 0; i < 8; ++i) {
            uint8_t v = Line(m, line)[x0 + i];
            if (v == kBackdrop) continue;
            p.table = (v >> 2) & 3;
            if (v & 1) p.fine = i;
            if ((v & 2) && i >= 3) row |= 1 << (7 - i);
        }
        p.row = row;
        return p;
    }
};

TEST_F(BackgroundPosition, VerticalScrollPicksTableRowAndFineRow) {
    struct Case {
        uint8_t ctrl;
        uint8_t scrollX;
        int32_t scrollY;
        int line;
        int x0;  // first pixel of the tile looked at
        Position expected;
    } cases[] = {
        {0, 0, 0, 0, 0, {0, 0, 0}},
        {1, 0, 0, 0, 0, {1, 0, 0}},        // the table chosen by $2000
        {0, 0, 0, 239, 0, {0, 29, 7}},
        {0, 0, 239, 0, 0, {0, 29, 7}},
        {0, 0, 240, 10, 0, {2, 1, 2}},     // y 250: the table below
        {3, 0, 16, 230, 0, {1, 0, 6}},     // $2C00 wraps down to $2400
        {0, 0, 255, 225, 0, {0, 0, 0}},    // y 480 is row 0 again
        {0, 0, 255, 226, 0, {0, 0, 1}},    // and 481 its fine row 1
        {0, 8, 0, 17, 248, {1, 2, 1}},     // the right-hand table
        {3, 8, 20, 230, 248, {0, 1, 2}},   // right of $2C00, one table down: $2000
        {2, 8, 20, 230, 248, {1, 1, 2}},   // right of $2800, one table down: $2400
    };
    for (const Case& c : cases) {
        m.ppu.ctrl = c.ctrl;
        m.ppu.scrollX = c.scrollX;
        m.ppu.scrollY = c.scrollY;
        RenderScanline(m.ppu, c.line, m.frameLoop.renderFrame);
        Position got = Decode(c.line, c.x0);
        EXPECT_EQ(got.table, c.expected.table) << "line " << c.line << " scrollY " << c.scrollY;
        EXPECT_EQ(got.row, c.expected.row) << "line " << c.line << " scrollY " << c.scrollY;
        EXPECT_EQ(got.fine, c.expected.fine) << "line " << c.line << " scrollY " << c.scrollY;
    }
}

TEST_F(Renderer, AttributeQuadrantsChooseThePalette) {
    SetSolidTile(m.ppu, 0, 1, 1);
    FillTable(m, 0x2000, 1, 0);
    m.ppu.vram[0x23C0] = 0xE4;  // quadrants 0, 1, 2, 3
    m.ppu.vram[0x23C1] = 0x1B;  // quadrants 3, 2, 1, 0
    m.ppu.vram[0x23C8] = 0x02;  // tile rows 4-7, columns 0-3: top left palette 2
    struct Case {
        int line, x, palette;
    } cases[] = {{0, 0, 0},   {8, 8, 0},    {0, 16, 1},  {15, 31, 1}, {16, 0, 2},  {31, 8, 2},
                 {16, 16, 3}, {31, 31, 3},  {0, 32, 3},  {0, 48, 2},  {16, 32, 1}, {16, 48, 0},
                 {32, 0, 2},  {32, 16, 0}};
    RenderLines(0, 239);
    for (const Case& c : cases)
        EXPECT_EQ(Line(m, c.line)[c.x], 0x01 | c.palette << 2) << "line " << c.line << " x " << c.x;
}

TEST_F(Renderer, BackgroundIsDrawnWhateverTheMaskSays) {
    SetSolidTile(m.ppu, 0, 1, 2);
    SetSolidTile(m.ppu, 0x1000, 1, 3);
    FillTable(m, 0x2000, 1, 0);
    m.ppu.mask = 0x00;
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
    EXPECT_EQ(Line(m, 0)[0], 0x02);
    m.ppu.ctrl = 0x10;  // background patterns from $1000
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
    EXPECT_EQ(Line(m, 0)[0], 0x03);
}

// With sprites off a line that would come out the same is left as it is;
// anything it is drawn from changing through the machine draws it anew.
TEST_F(Renderer, ALineIsDrawnAgainOnceWhatItShowsChanged) {
    auto writeVram = [](Machine& machine, int32_t address, uint8_t value) {
        CpuRead(machine, 0x2002);  // the address latch to its first write
        CpuWrite(machine, 0x2006, static_cast<uint8_t>(address >> 8));
        CpuWrite(machine, 0x2006, static_cast<uint8_t>(address & 0xFF));
        CpuWrite(machine, 0x2007, value);
    };
    struct Case {
        const char* change;
        std::function<void(Machine&)> apply;
    } cases[] = {
        {"a name-table byte through $2007", [&](Machine& machine) { writeVram(machine, 0x2001, 2); }},
        {"an attribute byte through $2007", [&](Machine& machine) { writeVram(machine, 0x23C0, 0xFF); }},
        {"a pattern row of CHR RAM through $2007", [&](Machine& machine) { writeVram(machine, 0x0010, 0x0F); }},
        {"the pattern table through $2000", [](Machine& machine) { CpuWrite(machine, 0x2000, 0x10); }},
        {"the scroll through $2005", [](Machine& machine) {
             CpuWrite(machine, 0x2005, 3);
             CpuWrite(machine, 0x2005, 1);
         }},
        {"a state load", [](Machine& machine) {
             const uint8_t kept = machine.ppu.vram[0x2002];
             machine.ppu.vram[0x2002] = 2;
             const std::vector<uint8_t> state = CaptureState(machine);
             machine.ppu.vram[0x2002] = kept;
             RestoreState(machine, state.data(), state.size());
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        m.cartridge.chrRomBanks = 0;  // CHR RAM, written through $2007
        SetSolidTile(m.ppu, 0, 0, 0);
        SetSolidTile(m.ppu, 0, 1, 1);
        SetSolidTile(m.ppu, 0, 2, 2);
        SetSolidTile(m.ppu, 0x1000, 1, 3);
        FillTable(m, 0x2000, 1, 0);
        m.ppu.vram[0x2021] = 2;  // one other tile, on the second tile row
        RenderLines(0, 15);
        RenderLines(0, 15);  // drawn again from the same: left as it is
        const std::vector<uint8_t> before(m.ppu.frameBuffer, m.ppu.frameBuffer + 16 * 256);
        c.apply(m);
        RenderLines(0, 15);
        std::vector<uint8_t> shown(m.ppu.frameBuffer, m.ppu.frameBuffer + 16 * 256);
        ForgetDrawnLines(m.ppu);
        RenderLines(0, 15);
        EXPECT_EQ(shown, std::vector<uint8_t>(m.ppu.frameBuffer, m.ppu.frameBuffer + 16 * 256)) << c.change;
        EXPECT_NE(shown, before) << c.change << " showed no change at all";
    }
}

TEST_F(Renderer, VerticalBlankRisesOnTheLastDrawnLine) {
    for (bool shown : {true, false}) {
        m.frameLoop.renderFrame = shown;
        m.ppu.status = 0;
        RenderLines(0, 238);
        EXPECT_EQ(m.ppu.status & 0x80, 0);
        RenderScanline(m.ppu, 239, m.frameLoop.renderFrame);
        EXPECT_EQ(m.ppu.status & 0x80, 0x80);
        std::memset(m.ppu.frameBuffer, 0xEE, sizeof m.ppu.frameBuffer);
        m.ppu.status = 0;
        RenderLines(240, 262);
        EXPECT_EQ(m.ppu.status, 0) << "lines from 240 on do nothing";
        EXPECT_EQ(m.ppu.frameBuffer[0], 0xEE);
    }
}

// ---- Sprites ----

class Sprites : public Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        std::memset(m.ppu.spriteRam, 0xFF, sizeof m.ppu.spriteRam);  // every sprite below the screen
        m.ppu.mask = 0x18;                                  // background and sprites on
    }
    void SetSprite(int n, int y, int tile, int attributes, int x) {
        m.ppu.spriteRam[n * 4] = static_cast<uint8_t>(y);
        m.ppu.spriteRam[n * 4 + 1] = static_cast<uint8_t>(tile);
        m.ppu.spriteRam[n * 4 + 2] = static_cast<uint8_t>(attributes);
        m.ppu.spriteRam[n * 4 + 3] = static_cast<uint8_t>(x);
    }
};

TEST_F(Sprites, PriorityAgainstTheBackground) {
    const Row leftHalf = {1, 1, 1, 1, 0, 0, 0, 0};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 1, r, leftHalf);
    FillTable(m, 0x2000, 1, 0);
    SetSolidTile(m.ppu, 0, 2, 2);
    SetSprite(0, 19, 2, 0x21, 16);  // behind, palette 1
    SetSprite(1, 19, 2, 0x02, 40);  // in front, palette 2
    RenderScanline(m.ppu, 20, m.frameLoop.renderFrame);
    const uint8_t behind[8] = {0x01, 0x01, 0x01, 0x01, 0x16, 0x16, 0x16, 0x16};
    EXPECT_EQ(0, std::memcmp(Line(m, 20) + 16, behind, 8)) << "shows through where the background is transparent";
    for (int x = 40; x < 48; ++x) EXPECT_EQ(Line(m, 20)[x], 0x1A) << x;
    EXPECT_EQ(Line(m, 20)[48], 0x01);
}

// Behind sprites other than sprite 0: under opaque background pixels, over
// the backdrop, lower numbers over higher among themselves, front sprites
// over everything; and the pattern table recorded last is the background's
// when no front sprite follows.
TEST_F(Sprites, BehindSpritesLieUnderTheBackgroundAndOverEachOther) {
    const Row leftHalf = {1, 1, 1, 1, 0, 0, 0, 0};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 1, r, leftHalf);
    FillTable(m, 0x2000, 1, 0);
    SetSolidTile(m.ppu, 0, 2, 2);
    SetSolidTile(m.ppu, 0, 3, 3);
    SetSprite(5, 19, 2, 0x21, 16);  // behind, palette 1
    SetSprite(3, 19, 3, 0x22, 20);  // behind, palette 2, over sprite 5
    SetSprite(4, 19, 2, 0x03, 30);  // in front, palette 3
    RenderScanline(m.ppu, 20, m.frameLoop.renderFrame);
    struct Pixel {
        int x;
        uint8_t value;
    } pixels[] = {{16, 0x01}, {19, 0x01}, {20, 0x1B}, {23, 0x1B}, {24, 0x01}, {27, 0x01},
                  {28, kBackdrop}, {29, kBackdrop}, {30, 0x1E}, {37, 0x1E}, {38, kBackdrop}};
    for (const Pixel& p : pixels) EXPECT_EQ(Line(m, 20)[p.x], p.value) << "x " << p.x;

    // 8 x 16 sprites from $1000 (odd tiles), background from $0000.
    std::memset(m.ppu.spriteRam, 0xFF, sizeof m.ppu.spriteRam);
    m.ppu.ctrl = kCtrlTallSprites;
    SetSprite(5, 19, 3, 0x21, 16);
    m.ppu.patternBase = 0x1000;
    RenderScanline(m.ppu, 20, m.frameLoop.renderFrame);
    EXPECT_EQ(m.ppu.patternBase, 0) << "the background drew after the behind pass";
}

TEST_F(Sprites, LowerNumbersOnTopAndNoLimitPerLine) {
    SetSolidTile(m.ppu, 0, 2, 1);
    SetSolidTile(m.ppu, 0, 3, 3);
    for (int n = 0; n < 10; ++n) SetSprite(n + 2, 99, 2, 0x00, 20 + n * 20);
    SetSprite(1, 99, 3, 0x03, 24);  // over sprite 2
    RenderScanline(m.ppu, 100, m.frameLoop.renderFrame);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Line(m, 100)[20 + n * 20], 0x11) << "sprite " << n + 2;
    EXPECT_EQ(Line(m, 100)[24], 0x1F);
    EXPECT_EQ(Line(m, 100)[23], 0x11);
}

// The lists of sprites on each line follow sprite memory written between
// two lines, through either register, also once the flag is lowered again.
TEST_F(Sprites, SpriteMemoryWrittenBetweenLinesShowsOnTheNext) {
    SetSolidTile(m.ppu, 0, 2, 1);
    for (bool dma : {false, true}) {
        SetSprite(5, 19, 2, 0x00, 40);
        m.ppu.spriteWritten = false;
        RenderScanline(m.ppu, 20, m.frameLoop.renderFrame);
        EXPECT_EQ(Line(m, 20)[40], 0x11);
        if (dma) {
            std::memcpy(m.cpu.ram + 0x200, m.ppu.spriteRam, 256);
            m.cpu.ram[0x200 + 5 * 4 + 3] = 80;
            CpuWrite(m, 0x4014, 0x02);
        } else {
            CpuWrite(m, 0x2003, 5 * 4 + 3);
            CpuWrite(m, 0x2004, 80);
        }
        RenderScanline(m.ppu, 21, m.frameLoop.renderFrame);
        EXPECT_EQ(Line(m, 21)[40], kBackdrop) << "dma " << dma;
        EXPECT_EQ(Line(m, 21)[80], 0x11) << "dma " << dma;
        m.ppu.spriteWritten = false;
        RenderScanline(m.ppu, 22, m.frameLoop.renderFrame);
        EXPECT_EQ(Line(m, 22)[80], 0x11) << "dma " << dma;
    }
}

TEST_F(Sprites, LeftColumnAndRightEdge) {
    SetSolidTile(m.ppu, 0, 2, 1);
    struct Case {
        uint8_t mask;
        int x;
        bool drawn;
    } cases[] = {{0x10, 4, false}, {0x10, 8, true}, {0x18, 4, true}, {0x18, 0, true},
                 {0x18, 247, true}, {0x18, 248, false}, {0x18, 250, false}, {0x18, 255, false}};
    for (const Case& c : cases) {
        m.ppu.mask = c.mask;
        SetSprite(5, 49, 2, 0x00, c.x);
        RenderScanline(m.ppu, 50, m.frameLoop.renderFrame);
        int shown = 0;
        for (int x = 0; x < 256; ++x) shown += Line(m, 50)[x] == 0x11;
        EXPECT_EQ(shown, c.drawn ? 8 : 0) << "mask " << int(c.mask) << " x " << c.x;
    }
}

TEST_F(Sprites, FlipsAndTallSprites) {
    const Row top = {1, 0, 0, 0, 0, 0, 0, 0};
    const Row blank = {};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 2, r, r == 0 ? top : blank);
    SetSolidTile(m.ppu, 0x1000, 2, 2);
    SetSolidTile(m.ppu, 0x1000, 4, 1);  // the first tile of the pair $05
    SetSolidTile(m.ppu, 0x1000, 5, 3);  // its second tile
    struct Case {
        uint8_t ctrl;
        int tile, attributes, line;
        int x;  // where the row's only or first opaque pixel is expected
        uint8_t value;
    } cases[] = {
        {0x00, 2, 0x00, 10, 40, 0x11},  // top row, left pixel
        {0x00, 2, 0x40, 10, 47, 0x11},  // horizontal flip: right pixel
        {0x00, 2, 0x80, 17, 40, 0x11},  // vertical flip: the top row shown last
        {0x08, 2, 0x00, 10, 40, 0x12},  // 8 x 8 patterns from $1000
        {0x20, 5, 0x00, 10, 40, 0x11},  // 8 x 16: odd tile, $1000, first tile on top
        {0x20, 5, 0x00, 18, 40, 0x13},  // second tile below
        {0x20, 5, 0x80, 10, 40, 0x13},  // flipped: second tile on top
        {0x28, 2, 0x00, 10, 40, 0x11},  // even tile: $0000 whatever bit 3 says
    };
    for (const Case& c : cases) {
        m.ppu.ctrl = c.ctrl;
        SetSprite(3, 9, c.tile, c.attributes, 40);
        RenderScanline(m.ppu, c.line, m.frameLoop.renderFrame);
        EXPECT_EQ(Line(m, c.line)[c.x], c.value) << "tile " << c.tile << " attr " << c.attributes << " line " << c.line;
    }
}

TEST_F(Sprites, SpriteZeroHitAndItsInversionOnTheLastLine) {
    SetSolidTile(m.ppu, 0, 2, 1);
    // Background opaque only on line 53 (tile row 6, fine row 5).
    const Row solid = {1, 1, 1, 1, 1, 1, 1, 1};
    SetPatternRow(m.ppu, 0, 1, 5, solid);
    std::memset(m.ppu.vram + 0x2000 + 6 * 32, 1, 32);

    struct Case {
        bool overlap;
        int firstSet, lastSet;  // lines after which bit 6 is set
    } cases[] = {{true, 53, 57}, {false, 58, 999}};
    for (const Case& c : cases) {
        SetSprite(0, 50, 2, 0x00, 100);
        m.ppu.vram[0x2000 + 6 * 32 + 12] = c.overlap ? 1 : 0;  // the tile under x 96-103
        m.ppu.vram[0x2000 + 6 * 32 + 13] = c.overlap ? 1 : 0;
        m.ppu.status = 0;
        for (int line = 0; line <= 60; ++line) {
            RenderScanline(m.ppu, line, m.frameLoop.renderFrame);
            bool expected = line >= c.firstSet && line <= c.lastSet;
            EXPECT_EQ((m.ppu.status & 0x40) != 0, expected) << "overlap " << c.overlap << " after line " << line;
        }
    }
}

TEST_F(Sprites, SkippedFrameKeepsThePictureAndEstimatesSpriteZero) {
    m.frameLoop.renderFrame = false;
    std::memset(m.ppu.frameBuffer, 0x05, sizeof m.ppu.frameBuffer);
    m.ppu.spriteRam[0] = 100;
    for (uint8_t mask : {0x10, 0x00}) {
        m.ppu.mask = mask;
        m.ppu.status = 0;
        RenderLines(0, 108);
        EXPECT_EQ(m.ppu.status & 0x40, 0);
        RenderScanline(m.ppu, 109, m.frameLoop.renderFrame);
        EXPECT_EQ(m.ppu.status & 0x40, mask ? 0x40 : 0) << "mask " << int(mask);
    }
    for (uint8_t value : m.ppu.frameBuffer) ASSERT_EQ(value, 0x05);
}

// ---- Tile-based renderer ----

TEST_F(Sprites, TileBasedDrawsWholeRowsAtTheirFirstLine) {
    m.ppu.tileBased = true;
    SetSolidTile(m.ppu, 0, 1, 1);
    FillTable(m, 0x2000, 1, 0);
    FillTable(m, 0x2800, 1, 0);
    m.ppu.scrollY = 1;
    for (int frame = 0; frame < 2; ++frame) RenderLines(0, 239);  // the second frame sees a static picture
    for (int line = 0; line <= 6; ++line) EXPECT_EQ(Line(m, line)[100], kBackdrop) << line;
    EXPECT_EQ(Line(m, 7)[100], 0x01);
    EXPECT_EQ(Line(m, 239)[100], 0x01) << "the row starting at line 239 draws that line";
}

TEST_F(Sprites, TileBasedFallsBackToSingleLinesWhenTheScrollChanges) {
    m.ppu.tileBased = true;
    const Row leftPixel = {1, 0, 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < 8; ++r) SetPatternRow(m.ppu, 0, 1, r, leftPixel);
    FillTable(m, 0x2000, 1, 0);
    FillTable(m, 0x2400, 1, 0);
    m.ppu.scrollX = 0;
    m.ppu.scrollY = 0;
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);  // rows 0-7 with scroll X 0
    m.ppu.scrollX = 4;
    RenderLines(1, 3);  // drawn again, alone, over the row
    m.ppu.scrollX = 0;
    RenderLines(4, 7);  // the recorded scroll again: nothing new
    for (int line = 0; line < 8; ++line) {
        bool moved = line >= 1 && line <= 3;
        EXPECT_EQ(Line(m, line)[0], 0x01) << line << ": the row drawn at line 0 stays underneath";
        EXPECT_EQ(Line(m, line)[4], moved ? 0x01 : kBackdrop) << line;
    }
}

TEST_F(Sprites, TileBasedSpritesAndSpriteZeroEstimate) {
    m.ppu.tileBased = true;
    SetSolidTile(m.ppu, 0, 2, 1);
    SetSolidTile(m.ppu, 0, 3, 2);
    FillTable(m, 0x2000, 0, 0);
    SetSolidTile(m.ppu, 0, 0, 0);
    SetSprite(0, 100, 2, 0x00, 8);
    SetSprite(1, 236, 2, 0x20, 40);  // behind, cut off at the bottom
    SetSprite(2, 239, 2, 0x00, 60);  // never drawn
    SetSprite(3, 20, 3, 0x01, 4);    // no left-column clipping here
    m.ppu.mask = 0x10;
    m.ppu.status = 0;
    RenderLines(0, 108);
    EXPECT_EQ(m.ppu.status & 0x40, 0);
    RenderScanline(m.ppu, 109, m.frameLoop.renderFrame);
    EXPECT_EQ(m.ppu.status & 0x40, 0x40);
    RenderLines(110, 239);

    EXPECT_EQ(Line(m, 101)[8], 0x11);
    EXPECT_EQ(Line(m, 108)[15], 0x11);
    EXPECT_EQ(Line(m, 109)[8], kBackdrop);
    for (int line = 237; line < 240; ++line) EXPECT_EQ(Line(m, line)[40], 0x11) << line;
    EXPECT_EQ(Line(m, 239)[60], kBackdrop);
    EXPECT_EQ(Line(m, 21)[4], 0x16);

    // With 8 x 16 sprites the estimate waits 16 lines.
    m.ppu.ctrl = 0x20;
    m.ppu.status = 0;
    RenderLines(0, 116);
    EXPECT_EQ(m.ppu.status & 0x40, 0);
    RenderScanline(m.ppu, 117, m.frameLoop.renderFrame);
    EXPECT_EQ(m.ppu.status & 0x40, 0x40);
}

// Both renderers draw the same frames with every kernel: random patterns,
// names and attributes, sprites behind and in front, a fine scroll either
// way, and scroll changes in the middle of tile rows.
TEST_F(Sprites, EveryKernelDrawsTheSameFrames) {
    std::mt19937 random(5);
    for (int i = 0; i < 0x3000; ++i) m.ppu.vram[i] = static_cast<uint8_t>(random());
    for (int n = 0; n < 64; ++n)
        SetSprite(n, static_cast<int>(random() % 250), static_cast<int>(random() % 256),
                  static_cast<int>(random() % 256), static_cast<int>(random() % 256));
    struct Case {
        bool tiles;
        uint8_t scrollX;
        int32_t scrollY;
    } cases[] = {{false, 0, 0}, {false, 13, 5}, {false, 255, 250}, {true, 0, 0}, {true, 13, 5}, {true, 200, 239}};
    const kernels::Chosen chosen = m.ppu.kernels;
    for (const Case& c : cases) {
        std::vector<uint8_t> frames[2];
        for (kernels::Kernel kernel : {kernels::Kernel::Plain, kernels::Kernel::Avx2}) {
            if (!kernels::Available(kernel)) continue;
            m.ppu.kernels = kernels::Choose(kernel);
            m.ppu.tileBased = c.tiles;
            std::memset(m.ppu.frameBuffer, 0, sizeof m.ppu.frameBuffer);
            m.ppu.status = 0;
            m.ppu.lastScrollX = m.ppu.lastScrollY = 0;
            for (int line = 0; line < 240; ++line) {
                // A scroll that moves on now and then, mid-row too.
                m.ppu.scrollX = static_cast<uint8_t>(c.scrollX + (line / 37) * 3);
                m.ppu.scrollY = (c.scrollY + line / 50) & 0xFF;
                RenderScanline(m.ppu, line, m.frameLoop.renderFrame);
            }
            frames[static_cast<int>(kernel)].assign(m.ppu.frameBuffer, m.ppu.frameBuffer + sizeof m.ppu.frameBuffer);
        }
        if (!frames[1].empty()) {
            EXPECT_TRUE(frames[0] == frames[1]) << "tile-based " << c.tiles << ", scroll " << int{c.scrollX} << ", "
                                                << c.scrollY;
        }
    }
    m.ppu.kernels = chosen;
}

TEST_F(Sprites, LatchMapperSeesTilesAsTheyAreDrawn) {
    TempDir dir;
    // 1 KB CHR pages hold their own numbers.
    ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 2, 2, 9)));
    m.cartridge.mmc2.latch0 = 0xFE;
    CpuWrite(m, 0xB000, 2);  // on $FD: pages 8-11
    CpuWrite(m, 0xC000, 0);  // on $FE: pages 0-3, shown now
    m.frameLoop.renderFrame = true;
    std::memset(m.ppu.vram + 0x2000, 0, 0x400);
    m.ppu.vram[0x2000 + 3] = 0xFD;
    m.ppu.vram[0x2400] = 0xFE;  // the right-hand tile wholly at x = 256: never fetched
    m.ppu.scrollX = 0;
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
    // Tile 0 before the switch has rows of page 0 (transparent); tile $FD
    // and the tiles after it come from page 11: rows of $0B on both planes.
    const uint8_t page11[8] = {kBackdrop, kBackdrop, kBackdrop, kBackdrop, 0x03, kBackdrop, 0x03, 0x03};
    EXPECT_EQ(Line(m, 0)[0], kBackdrop);
    EXPECT_EQ(0, std::memcmp(Line(m, 0) + 24, page11, 8)) << "$FD itself comes from the new bank";
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD) << "the last latch tile seen was $FD";
}

// For an 8 x 16 sprite the latch is told the half of the pattern table drawn
// from last: that of the sprite before it on the line, or of the
// background, not the half the sprite's own tile bit 0 picks.
TEST_F(Sprites, TallSpriteLatchIsToldTheHalfDrawnFromBefore) {
    TempDir dir;
    struct Case {
        const char* what;
        int before;  // tile of a sprite drawn just before, -1 for none
        uint8_t latch0, latch1;
    } cases[] = {
        {"after the background's $0000: the lower half", -1, 0xFD, 0xFE},
        {"after an odd tile's $1000: the upper half", 0x01, 0xFE, 0xFD},
        {"after an even tile's $0000: the lower half", 0x02, 0xFD, 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 2, 2, 9)));
        ASSERT_EQ(m.cartridge.mmc2.latch0, 0xFE);
        ASSERT_EQ(m.cartridge.mmc2.latch1, 0xFE);
        m.frameLoop.renderFrame = true;
        m.ppu.ctrl = kCtrlTallSprites;  // background patterns at $0000
        m.ppu.mask = kMaskBackground | kMaskSprites;
        std::memset(m.ppu.spriteRam, 0xFF, sizeof m.ppu.spriteRam);
        std::memset(m.ppu.vram + 0x2000, 0, 0x400);
        if (c.before >= 0) SetSprite(6, 49, c.before, 0x00, 100);  // drawn before sprite 5
        SetSprite(5, 49, 0xFD, 0x00, 40);  // tiles $FC/$FD at $1000
        RenderScanline(m.ppu, 50, m.frameLoop.renderFrame);
        EXPECT_EQ(m.cartridge.mmc2.latch0, c.latch0);
        EXPECT_EQ(m.cartridge.mmc2.latch1, c.latch1);
    }
}

}  // namespace
}  // namespace tp
