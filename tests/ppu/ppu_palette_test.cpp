// The palette file, the three pixel tables and the generated palette.
#include <array>

#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

// Checks how palette bytes become pixel values. The two packing functions are tried alone, then
// LoadPalette, which reads Tinplate.pal from the program directory into the 32, 16 and 15 bit
// tables of m.presentation, and last the generated file, read raw without the loader. The loader
// tests point the program directory at a temporary folder before they load, because LoadPalette
// takes no path.
class Palette : public test::MachineTest {};

TEST_F(Palette, PackingOfSixteenBitPixels) {
    // Each channel keeps its top bits: 8, 4, 8 gives 1 << 11 | 1 << 5 | 1 = 0x0821 with six bits
    // of green, and 1 << 10 | 1 = 0x0401 with five. The last row holds the largest values that
    // still vanish, 7 in five bits and 3 in six.
    struct Case {
        int r, g, b;
        uint16_t rgb565, rgb555;
    } cases[] = {
        {0xFF, 0x00, 0x00, 0xF800, 0x7C00}, {0x00, 0xFF, 0x00, 0x07E0, 0x03E0}, {0x00, 0x00, 0xFF, 0x001F, 0x001F},
        {0x08, 0x04, 0x08, 0x0821, 0x0401},  // green 4 is 1 in six bits, 0 in five
        {0xFF, 0xFF, 0xFF, 0xFFFF, 0x7FFF}, {0x07, 0x03, 0x07, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RgbTo565(c.r, c.g, c.b), c.rgb565) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(RgbTo555(c.r, c.g, c.b), c.rgb555) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(Palette, FileRecordsFillEveryTableFourTimes) {
    TempDir dir;
    std::vector<uint8_t> file(192, 0);
    file[0] = 0xFF;  // colour 0: pure red
    file[3] = 0x08, file[4] = 0x04, file[5] = 0x08;
    // Three bytes a record, so colour 63 starts at 63 * 3 = 189 and ends the 192 bytes.
    file[189] = 0x12, file[190] = 0x34, file[191] = 0x56;  // colour 63
    file.push_back(0xEE);  // bytes past the 64 records are ignored
    WriteFile(dir.File("Tinplate.pal"), file);
    SetProgramDirectory(dir.path());
    LoadPalette(m.presentation);
    // The 64 colours repeat at 0, 64, 128 and 192, so a palette byte with bits 6 or 7 set still
    // finds its colour: entry 0xC1 is 192 + 1, colour 1 again.
    for (int copy = 0; copy < 256; copy += 64) {
        EXPECT_EQ(m.presentation.colours32[copy], 0x00FF0000u) << copy;
        EXPECT_EQ(m.presentation.colours16[copy], 0xF800) << copy;
        EXPECT_EQ(m.presentation.colours15[copy], 0x7C00) << copy;
        EXPECT_EQ(m.presentation.colours16[copy + 1], 0x0821) << copy;
        EXPECT_EQ(m.presentation.colours15[copy + 1], 0x0401) << copy;
        EXPECT_EQ(m.presentation.colours32[copy + 63], 0x00123456u) << copy;
        EXPECT_EQ(m.presentation.colours32[copy + 2], 0u) << copy;
    }
}

TEST_F(Palette, MissingOrShortFileLeavesColoursBlack) {
    TempDir dir;
    SetProgramDirectory(dir.path());
    WriteFile(dir.File("Tinplate.pal"), std::vector<uint8_t>(192, 0x80));
    LoadPalette(m.presentation);
    // The tables must hold grey before the next loads, or the black expected below could be left
    // from the start.
    ASSERT_EQ(m.presentation.colours32[5], 0x00808080u);

    // One whole record and the red byte of the next. Colour 2 was grey until now, so its zero
    // shows that a load clears what the file does not cover.
    WriteFile(dir.File("Tinplate.pal"), {0x10, 0x20, 0x30, 0x40});
    LoadPalette(m.presentation);
    EXPECT_EQ(m.presentation.colours32[0], 0x00102030u);
    EXPECT_EQ(m.presentation.colours32[1], 0x00400000u) << "a record cut short keeps what it has";
    EXPECT_EQ(m.presentation.colours32[2], 0u);

    DeleteFileQuiet(dir.File("Tinplate.pal"));
    LoadPalette(m.presentation);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(m.presentation.colours32[i], 0u) << i;
        EXPECT_EQ(m.presentation.colours16[i], 0) << i;
        EXPECT_EQ(m.presentation.colours15[i], 0) << i;
    }
}

// The palette the build writes beside the programs: 64 colours from the
// NTSC model, greys where there is no hue, black at the end of each level.
TEST_F(Palette, GeneratedPaletteLooksLikeTheNesColours) {
    std::vector<uint8_t> file = ReadFile(std::string(TP_BIN_DIR) + "/Tinplate.pal");
    // Lookups below go up to colour 0x3F, bytes 189 to 191, so a shorter file has to stop the test
    // here.
    ASSERT_EQ(file.size(), 192u);
    auto colour = [&](int n) { return std::array<int, 3>{file[n * 3], file[n * 3 + 1], file[n * 3 + 2]}; };
    auto grey = [&](int n) { auto c = colour(n); return c[0] == c[1] && c[1] == c[2]; };
    for (int n : {0x00, 0x10, 0x20, 0x30, 0x2D, 0x3D}) EXPECT_TRUE(grey(n)) << std::hex << n;
    for (int n : {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2F, 0x3F}) EXPECT_EQ(colour(n), (std::array<int, 3>{0, 0, 0})) << std::hex << n;
    EXPECT_EQ(colour(0x30), (std::array<int, 3>{255, 255, 255}));
    EXPECT_LT(colour(0x00)[0], colour(0x10)[0]) << "luma rises with the level";
    EXPECT_LT(colour(0x10)[0], colour(0x3D)[0]);

    // The strongest primary of a few well-known hues.
    struct Hue {
        // Index into the red, green, blue triple: 0 is red, 1 green, 2 blue. A tie with another
        // primary fails too.
        int number, strongest;
    } hues[] = {{0x12, 2}, {0x16, 0}, {0x1A, 1}, {0x21, 2}, {0x27, 0}, {0x2A, 1}};
    for (const Hue& h : hues) {
        auto c = colour(h.number);
        for (int k = 0; k < 3; ++k) {
            if (k == h.strongest) continue;
            EXPECT_GT(c[h.strongest], c[k]) << std::hex << h.number;
        }
    }
}

}  // namespace
}  // namespace tp
