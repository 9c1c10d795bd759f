// Loading iNES images: header fields, power-on arrangements and every refusal.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "cartridge/Loader.h"
#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using test::InesImage;
using test::NumberedImage;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::CaptureMessages();
        test::ClearMessages();
    }
    std::string Write(const std::vector<uint8_t>& image, const std::string& name = "game.nes") {
        std::string path = dir.File(name);
        test::WriteFile(path, image);
        return path;
    }
    // Marks memories so a test can tell whether the loader cleared them.
    static void Scribble() {
        std::memset(cpuRam, 0x5A, sizeof cpuRam);
        std::memset(vram, 0x5A, sizeof vram);
        std::memset(sramWindow, 0x5A, sizeof sramWindow);
        std::memset(prgWindows, 0x5A, sizeof prgWindows);
    }
    static bool MemoriesCleared() {
        auto zero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
        return zero(cpuRam, sizeof cpuRam) && zero(vram, sizeof vram) && zero(sramWindow, sizeof sramWindow) &&
               zero(&prgWindows[0][0], sizeof prgWindows);
    }
    test::TempDir dir;
};

struct HeaderCase {
    uint8_t control1, control2;
    int mapper;
    uint8_t mirroringValue;
    bool sram;
    uint8_t trainer, fourScreenFlag;
};

TEST_F(LoaderTest, HeaderFieldsAreDecoded) {
    const HeaderCase cases[] = {
        {0x01, 0x10, 16, 1, false, 0, 0},
        {0x12, 0x40, 65, 0, true, 0, 0},
        {0x08, 0x00, 0, 0, false, 0, 8},
        {0x13, 0x00, 1, 1, true, 0, 0},
        {0x40, 0xA0, 164, 0, false, 0, 0},  // unsupported, still decoded
        {0x06, 0x00, 0, 0, true, 4, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "control bytes " << int(c.control1) << ", " << int(c.control2));
        std::vector<uint8_t> data(32768 + (c.trainer ? 512 : 0) + 8192, 0);
        LoadRomImage(Write(InesImage(2, 1, c.control1, c.control2, data)));
        EXPECT_EQ(loadedMapper->number, c.mapper);
        EXPECT_EQ(mirroring, c.mirroringValue);
        EXPECT_EQ(sramEnabled, c.sram);
        EXPECT_EQ(hasTrainer, c.trainer);
        EXPECT_EQ(fourScreen, c.fourScreenFlag);
        EXPECT_EQ(prgRomBanks, 2);
    }
}

TEST_F(LoaderTest, SramFlagIsTakenAnewOnEveryLoad) {
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 65, 0x02))));
    EXPECT_TRUE(sramEnabled);
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 0))));
    EXPECT_FALSE(sramEnabled);
}

TEST_F(LoaderTest, SignatureChecksOnlyThreeBytes) {
    auto image = NumberedImage(1, 1, 0);
    image[3] = 'x';
    EXPECT_TRUE(LoadRomImage(Write(image)));
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(LoaderTest, TrainerIsSkipped) {
    std::vector<uint8_t> data(512, 0xEE);
    data.resize(512 + 32768, 0x11);
    data.resize(512 + 32768 + 8192, 0x22);
    ASSERT_TRUE(LoadRomImage(Write(InesImage(2, 1, 0x04, 0, data))));
    EXPECT_EQ(prgWindow0[0], 0x11);
    EXPECT_EQ(prgRom[0], 0x11);
    EXPECT_EQ(vram[0], 0x22);
    for (auto* window : {prgWindow0, prgWindow1, prgWindow2, prgWindow3})
        EXPECT_EQ(std::count(window, window + 8192, 0xEE), 0);
}

TEST_F(LoaderTest, PowerOnStateAndResetVector) {
    // 32 KB of PRG; the reset vector at $FFFC points to $C123.
    std::vector<uint8_t> data(32768 + 8192, 0);
    data[0x7FFC] = 0x23;
    data[0x7FFD] = 0xC1;
    std::fill(joypad1, joypad1 + 8, 0x41);
    scanline = 100;
    frameCount = 77;
    cpuPaused = true;
    ASSERT_TRUE(LoadRomImage(Write(InesImage(2, 1, 0x01, 0, data))));
    EXPECT_EQ(regPC, 0xC123);
    EXPECT_EQ(regP, 0x22);
    EXPECT_EQ(regS, 0xFF);
    EXPECT_EQ(mirrorXor, 2048);
    EXPECT_TRUE(std::all_of(joypad1, joypad1 + 8, [](uint8_t b) { return b == 0x40; }));
    EXPECT_EQ(scanline, 0);
    EXPECT_EQ(frameCount, 0);
    EXPECT_FALSE(cpuPaused);
}

TEST_F(LoaderTest, ChrRamImageKeepsZeroPatterns) {
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 0, 2))));
    EXPECT_TRUE(chrRom.empty());
    EXPECT_TRUE(std::all_of(vram, vram + 0x2000, [](uint8_t b) { return b == 0; }));
}

// Which 8 KB bank each PRG window holds after the load, and which page slot 0 holds.
struct ArrangementCase {
    int mapper;
    int prgUnits, chrUnits;
    int banks[4];
    int chrPage0;  // -1: no CHR selection, pattern memory stays zero
};

TEST_F(LoaderTest, PowerOnArrangements) {
    const ArrangementCase cases[] = {
        {0, 2, 1, {0, 1, 2, 3}, 0},
        {2, 8, 0, {0, 1, 14, 15}, -1},
        {4, 8, 2, {0, 0, 14, 15}, 0},  // registers 6 and 7 as they stand: zero at start
        {118, 8, 2, {0, 0, 14, 15}, 0},
        {5, 4, 1, {6, 6, 6, 6}, -1},
        {6, 8, 1, {0, 1, 7, 8}, 0},
        {7, 8, 0, {0, 1, 2, 3}, -1},
        {9, 8, 4, {0, 13, 14, 15}, 0},
        {19, 8, 16, {0, 1, 14, 15}, 15 * 8},
        {40, 4, 1, {4, 5, 6, 7}, 0},
        {64, 8, 1, {15, 15, 15, 15}, 0},
        {69, 8, 1, {0, 1, 14, 15}, -1},
        {78, 8, 2, {0, 1, 14, 15}, 0},
        {90, 8, 1, {12, 13, 14, 15}, -1},
        {160, 8, 1, {12, 13, 14, 15}, -1},
        {91, 8, 1, {14, 15, 14, 15}, 0},
        {34, 8, 1, {0, 1, 2, 3}, 0},
    };
    mmc3Prg6 = mmc3Prg7 = 0;
    for (const ArrangementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mapper " << c.mapper);
        std::memset(vram, 0, sizeof vram);
        ASSERT_TRUE(LoadRomImage(Write(NumberedImage(c.prgUnits, c.chrUnits, c.mapper))));
        for (int w = 0; w < 4; ++w) EXPECT_EQ(prgWindows[w][0], c.banks[w]) << "window " << w;
        if (c.chrPage0 < 0) EXPECT_EQ(vram[0x0000], 0);
        else EXPECT_EQ(vram[0x0000], c.chrPage0);
    }
}

TEST_F(LoaderTest, MapperSpecificPowerOnState) {
    mmc3Prg6 = 3;
    mmc3Prg7 = 4;
    mmc3PrgSwap = -1;
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(8, 1, 4))));
    EXPECT_EQ(mmc3PrgSwap, 0);
    EXPECT_EQ(prgWindow0[0], 3) << "register 6 keeps its value from before the load";
    EXPECT_EQ(prgWindow1[0], 4);

    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(4, 1, 1))));
    EXPECT_EQ(mmc1Reg[0], 0x1F);
    EXPECT_FALSE(mapperAt6000);

    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(8, 1, 9))));
    EXPECT_EQ(mmc2Latch0, 0xFE);
    EXPECT_EQ(mmc2Latch1, 0xFE);

    for (int mapper : {34, 91}) {
        ASSERT_TRUE(LoadRomImage(Write(NumberedImage(8, 1, mapper))));
        EXPECT_TRUE(mapperAt6000) << "mapper " << mapper;
    }

    // Mapper 40: $6000-$7FFF holds 8 KB bank 6 (reduced) and is readable.
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 40))));
    EXPECT_TRUE(sramEnabled);
    EXPECT_EQ(CpuRead(0x6000), 2) << "bank 6 of a 4-bank image reduces to bank 2";

    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 68))));
    EXPECT_TRUE(sramEnabled);

    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 13))));
    EXPECT_EQ(vram[0x1000], 0) << "4 KB bank 0 in both halves";
}

TEST_F(LoaderTest, Mapper16WarnsAndLoads) {
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 0, 16, 0x01))));
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_EQ(test::Messages()[0].text, "Emulation of this mapper[#16] is barely functional, use at your own risk");
    EXPECT_EQ(test::Messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(test::Messages()[0].title, "Tinplate");
    EXPECT_TRUE(mapperAt6000);
    EXPECT_EQ(mirroring, 1);
}

struct FailureCase {
    const char* what;
    std::vector<uint8_t> image;  // empty: no file at all, or the file at path
    const char* text;            // "@" stands for the path
    const char* title;
    std::string path = {};       // a file that is there but no cartridge file
};

TEST_F(LoaderTest, RefusedImagesShowTheirMessageAndClearMemory) {
    std::vector<uint8_t> badSignature = NumberedImage(2, 1, 0);
    badSignature[1] = 'X';
    std::vector<uint8_t> shortHeader = {'N', 'E', 'S', 0x1A, 2, 1};
    const FailureCase cases[] = {
        {"missing file", {}, "File Not Found.", "Tinplate"},
        {"bad signature", badSignature, "Invalid Header", "Tinplate"},
        {"file ends inside its header", shortHeader, "Invalid Header", "Tinplate"},
        {"no PRG banks", InesImage(0, 1, 0, 0, std::vector<uint8_t>(8192, 1)), "Invalid Header", "Tinplate"},
        {"unsupported mapper", NumberedImage(2, 1, 99), "Mapper #99 is not supported.", "Tinplate"},
        {"a directory", {}, "Cannot load @: it is a folder.", "Tinplate", dir.path()},
        {"a device", {}, "Cannot load @: it is a device.", "Tinplate", "/dev/null"},
        {"a pipe", {}, "Cannot load @: it is a pipe.", "Tinplate", dir.File("pipe.nes")},
        {"a link to nothing", {}, "File Not Found.", "Tinplate", dir.File("dangling.nes")},
        // Opens for anyone, root too, and every read fails (nothing is mapped
        // at address 0). Without read permission see the runner's test.
        {"a file that cannot be read", {}, "The file @ cannot be read.", "Tinplate", "/proc/self/mem"},
    };
    // A pipe would keep a reader waiting for a writer that never comes.
    ASSERT_EQ(mkfifo(dir.File("pipe.nes").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.File("gone.nes"), dir.File("dangling.nes"));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::ClearMessages();
        std::string path = c.path.empty() ? dir.File("missing.nes") : c.path;
        if (!c.image.empty()) path = Write(c.image);
        std::string text = c.text;
        if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
        ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 0), "good.nes")));
        Scribble();
        regPC = 0x1234;
        EXPECT_FALSE(LoadRomImage(path));
        ASSERT_EQ(test::Messages().size(), 1u);
        EXPECT_EQ(test::Messages()[0].text, text);
        EXPECT_EQ(test::Messages()[0].title, c.title);
        EXPECT_EQ(test::Messages()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(MemoriesCleared());
        EXPECT_TRUE(prgRom.empty());
        EXPECT_TRUE(chrRom.empty());
        EXPECT_EQ(regPC, 0x1234) << "the CPU is not reset";
        if (!c.image.empty()) std::remove(path.c_str());
    }
}

// The numbers that load, written down from the list of supported mappers
// rather than taken from the program's own table.
TEST_F(LoaderTest, ExactlyTheSupportedNumbersLoad) {
    const std::set<int> supported = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 15,  16,  17, 18, 19, 22,
                                     23, 24, 32, 33, 34, 40, 64, 65, 66, 68, 69, 70, 71, 78, 90, 91, 118, 160};
    for (int mapper = 0; mapper < 256; ++mapper) {
        test::ClearMessages();
        bool loaded = LoadRomImage(Write(NumberedImage(2, 1, mapper)));
        EXPECT_EQ(loaded, supported.count(mapper) == 1) << "mapper " << mapper;
        EXPECT_EQ(loadedMapper->number, mapper);
        if (!loaded && mapper != 8) {
            ASSERT_EQ(test::Messages().size(), 1u);
            EXPECT_EQ(test::Messages()[0].text, "Mapper #" + std::to_string(mapper) + " is not supported.");
        }
    }
}

TEST_F(LoaderTest, Mapper8KeepsTheRejectedImage) {
    ASSERT_FALSE(LoadRomImage(Write(NumberedImage(2, 1, 8))));
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_EQ(test::Messages()[0].text, "Set your ROM's Info to Mapper #66[GNROM], as this is Mapper 8");
    EXPECT_EQ(test::Messages()[0].title, "Tinplate");
    EXPECT_EQ(loadedMapper->number, 8);
    EXPECT_EQ(prgRom.size(), 32768u);
    EXPECT_EQ(chrRom.size(), 8192u);
}

TEST_F(LoaderTest, FileShorterThanItsHeaderClaimsLoadsWithZeros) {
    auto image = NumberedImage(2, 1, 0);
    image.resize(16 + 20000);  // ends inside the second 8 KB bank
    ASSERT_TRUE(LoadRomImage(Write(image)));
    EXPECT_EQ(prgRom.size(), 32768u);
    EXPECT_EQ(prgRom[19999], 2);
    EXPECT_EQ(prgRom[20000], 0);
    EXPECT_EQ(prgWindow3[100], 0);
    EXPECT_TRUE(std::all_of(chrRom.begin(), chrRom.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(LoaderTest, ReleasingTheGameClearsItsMemory) {
    ASSERT_TRUE(LoadRomImage(Write(NumberedImage(2, 1, 0))));
    Scribble();
    std::memset(spriteRam, 0x5A, sizeof spriteRam);
    ReleaseGameMemory();
    EXPECT_TRUE(MemoriesCleared());
    EXPECT_TRUE(prgRom.empty());
    EXPECT_TRUE(chrRom.empty());
    EXPECT_TRUE(std::all_of(spriteRam, spriteRam + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(joypad1, joypad1 + 8, [](uint8_t b) { return b == 0; }));
}

TEST(ExtractRomName, DropsDirectoriesAndTheLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/p/Super.Game.nes", "Super.Game"},
        {"/roms/Super Mario Bros. 2 (USA).nes", "Super Mario Bros. 2 (USA)"},
        {"C:\\roms\\Racer.nes", "Racer"},
        {"Racer", "Racer"},
        {"Racer.", "Racer"},
        {"dir.with.dots/Game.nes", "Game"},
        {"/roms/.nes", ".nes"},
        {"/roms/.hidden.nes", ".hidden"},
    };
    for (auto [path, name] : cases) EXPECT_EQ(ExtractRomName(path), name) << path;
}

}  // namespace
}  // namespace tp
