// Whole frames drawn by test cartridges and by the public ones, through the
// CPU, the bus and both renderers.
#include <cstring>
#include <vector>

#include "cartridge/Banks.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

const uint8_t* Line(Machine& m, int line) { return m.ppu.frameBuffer + line * 256; }

std::vector<uint8_t> RunPicture(Machine& m, bool tiles, int frames) {
    PrepareMachine(m);
    EXPECT_TRUE(StartForTest(m, TestRomPath("ppu_picture.nes")));
    m.ppu.tileBased = tiles;
    RunFrames(m, frames);
    return {m.ppu.frameBuffer, m.ppu.frameBuffer + sizeof m.ppu.frameBuffer};
}

class PictureCartridge : public test::MachineTest {};

TEST_F(PictureCartridge, NameTableAttributesAndSpritePriority) {
    RunPicture(m, false, 4);
    struct Case {
        int line, x;
        uint8_t value;
        const char* what;
    } cases[] = {
        {0, 0, 0x10, "blank tile: backdrop"},
        {0, 8, 0x01, "colour 1, quadrant palette 0"},
        {0, 16, 0x06, "colour 2, quadrant palette 1"},
        {7, 31, 0x07, "colour 3, quadrant palette 1"},
        {16, 8, 0x09, "colour 1, quadrant palette 2"},
        {31, 24, 0x0F, "colour 3, quadrant palette 3"},
        {79, 25, 0x07, "last line of the stripes"},
        {80, 25, 0x10, "blank rows"},
        {100, 0, 0x01, "row 12: left half of tile 4"},
        {100, 4, 0x10, "row 12: right half of tile 4"},
        {96, 40, 0x17, "front sprite over opaque background"},
        {103, 44, 0x17, "front sprite over transparent background"},
        {96, 64, 0x01, "behind sprite hidden by the background"},
        {103, 68, 0x1B, "behind sprite where the background is transparent"},
        {104, 40, 0x10, "below the sprites"},
        {160, 80, 0x13, "sprite 0"},
        {160, 95, 0x05, "target tile, not yet moved"},
        {161, 91, 0x05, "target tile moved left by the split"},
        {161, 92, 0x10, ""},
        {208, 0, 0x10, "split: stripes moved left by 4"},
        {208, 4, 0x09, ""},
        {239, 255, 0x01, "the right-hand table, a mirrored copy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Line(m, c.line)[c.x], c.value) << "line " << c.line << " x " << c.x << ": " << c.what;
    EXPECT_EQ(m.cpu.ram[0], 3) << "the program saw the sprite-0 hit in every frame after the first";
}

TEST_F(PictureCartridge, TileBasedDrawsTheSamePictureAndSplitsLater) {
    std::vector<uint8_t> lines = RunPicture(m, false, 4);
    std::vector<uint8_t> tiles = RunPicture(m, true, 4);
    EXPECT_EQ(m.cpu.ram[0], 3);
    // The hit is estimated from sprite 0's Y (after line 168 instead of 160),
    // so only the rest of sprite 0's tile row differs.
    for (int line = 0; line < 240; ++line) {
        bool split = line > 160 && line < 168;
        bool same = std::memcmp(&lines[line * 256], &tiles[line * 256], 256) == 0;
        EXPECT_EQ(same, !split) << "line " << line;
    }
    EXPECT_EQ(Line(m, 161)[95], 0x05) << "the target row stays where it was drawn";
}

TEST_F(PictureCartridge, RunnerPngAndHash) {
    TempDir dir;
    std::string output;
    std::string png = dir.File("picture.png");
    // A runner built without QtGui writes no PNG; its hash must still agree.
    const bool withPng = TP_HEADLESS_PNG;
    ASSERT_EQ(RunHeadless(TestRomPath("ppu_picture.nes") + " --frames 4 --print-hash" + (withPng ? " --png " + png : ""),
                          &output),
              0)
        << output;

    // The hash is FNV-1a 64 over the frame buffer and palette memory.
    RunPicture(m, false, 4);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : m.ppu.frameBuffer) hash = (hash ^ byte) * 0x100000001b3ull;
    for (int i = 0; i < 32; ++i) hash = (hash ^ m.ppu.vram[0x3F00 + i]) * 0x100000001b3ull;
    char expected[40];
    std::snprintf(expected, sizeof expected, "hash %016llx\n", static_cast<unsigned long long>(hash));
    EXPECT_NE(output.find(expected), std::string::npos) << output;

    if (!withPng) GTEST_SKIP() << "the runner was built without QtGui: no PNG to look at";
    std::vector<uint8_t> file = ReadFile(png);
    ASSERT_GT(file.size(), 24u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(0, std::memcmp(file.data(), signature, 8));
    EXPECT_EQ(0, std::memcmp(file.data() + 12, "IHDR\0\0\1\0\0\0\0\xF0", 12)) << "256 x 240";
}

// A game that clears video memory from $0000 at start keeps the tiles of its
// CHR ROM (which ignores the writes); with CHR RAM the writes stay.
class PatternTables : public test::MachineTest {};

TEST_F(PatternTables, DataPortWritesReachChrRamButNotChrRom) {
    struct Case {
        const char* cartridge;
        uint8_t tileRow;     // every row of both planes of tile 1
        uint8_t secondDot;   // x = 1 of the top line, which shows tile 1
    } cases[] = {
        {"chr_rom_clear.nes", 0xFF, 0x03},
        {"chr_ram_clear.nes", 0xAA, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cartridge);
        PrepareMachine(m);
        ASSERT_TRUE(StartForTest(m, TestRomPath(c.cartridge)));
        RunFrames(m, 10);  // the clearing loop alone takes five
        for (int i = 0x10; i < 0x20; ++i) ASSERT_EQ(PatternByte(m, i), c.tileRow) << "byte " << i;
        if (m.cartridge.chrRomBanks != 0) {
            for (int32_t page = 0; page < 0x2000; page += 0x400)
                EXPECT_EQ(0, std::memcmp(PatternBytes(m.ppu, page), m.cartridge.chrRom.data() + page, 0x400))
                    << "the ROM is intact";
        }
        EXPECT_EQ(Line(m, 0)[0], 0x03);
        EXPECT_EQ(Line(m, 0)[1], c.secondDot);
        EXPECT_EQ(m.ppu.vram[0x2000], 1) << "name-table writes still land";
    }
}

// The public mapper-0 cartridges draw something in both renderers.
class PublicPictures : public test::MachineTest {};

TEST_F(PublicPictures, EachMapper0CartridgeShowsAPictureAfter600Frames) {
    for (const char* name : {"nestest.nes", "spritecans.nes", "nes15-NTSC.nes"}) {
        TP_REQUIRE_SHARED_ROM(name);
        for (bool tiles : {false, true}) {
            PrepareMachine(m);
            ASSERT_TRUE(StartForTest(m, SharedRomPath(name)));
            m.ppu.tileBased = tiles;
            RunFrames(m, 600);
            int drawn = 0;
            for (uint8_t value : m.ppu.frameBuffer) drawn += value != 0x10;
            EXPECT_GT(drawn, 2000) << name << (tiles ? " tile-based" : " line-based");
        }
    }
}

}  // namespace
}  // namespace tp
