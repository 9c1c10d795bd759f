// Loading iNES images: header fields, power-on arrangements and every refusal.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "cartridge/Banks.h"
#include "cartridge/Loader.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "machine/GameStart.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using test::InesImage;
using test::NumberedImage;

// Writes iNES images to a temporary directory, loads them into the machine m with LoadGame, and
// checks the state or the message that results. The tests build their images in memory; Write puts
// one on disk and returns the path to load. Messages are captured instead of shown, and a test
// that counts them across several loads has to clear them before each one. Scribble and
// MemoriesCleared belong together: the first fills memory with a nonzero byte, so the second can
// prove that a refused load or a release wiped it. Several tests load repeatedly into one machine
// on purpose, to see what carries over.
class LoaderTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::CaptureMessages();
        test::ClearMessages();
    }
    // The default name is shared, so each call without a name replaces the image written before
    // it. A test that needs two images at once has to name one of them.
    std::string Write(const std::vector<uint8_t>& image, const std::string& name = "game.nes") {
        std::string path = dir.File(name);
        test::WriteFile(path, image);
        return path;
    }
    // Marks memories so a test can tell whether the loader cleared them.
    void Scribble() {
        std::memset(m.cpu.ram, 0x5A, sizeof m.cpu.ram);
        std::memset(m.ppu.vram, 0x5A, sizeof m.ppu.vram);
        std::memset(m.cartridge.prgRam, 0x5A, sizeof m.cartridge.prgRam);
        std::memset(m.cartridge.prgWindowMemory, 0x5A, sizeof m.cartridge.prgWindowMemory);
    }
    // Covers the same four memories that Scribble fills, so the two have to change together.
    bool MemoriesCleared() {
        auto zero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
        return zero(m.cpu.ram, sizeof m.cpu.ram) && zero(m.ppu.vram, sizeof m.ppu.vram) &&
               zero(m.cartridge.prgRam, sizeof m.cartridge.prgRam) &&
               zero(&m.cartridge.prgWindowMemory[0][0], sizeof m.cartridge.prgWindowMemory);
    }
    test::TempDir dir;
};

// The last two fields hold the header bit itself, 4 for a trainer and 8 for four screens, not 0 or
// 1.
struct HeaderCase {
    uint8_t control1, control2;
    int mapper;
    uint8_t mirroringValue;
    bool sram;
    uint8_t trainer, fourScreenFlag;
};

TEST_F(LoaderTest, HeaderFieldsAreDecoded) {
    // The mapper number takes its low half from the upper four bits of the first control byte and
    // its high half from those of the second: 0x12 and 0x40 give 0x41, mapper 65. The low bits of
    // the first byte are flags: 1 mirroring, 2 SRAM, 4 trainer, 8 four screens.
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
        // The result is not checked, because mapper 164 is refused and its header fields must be
        // decoded all the same.
        LoadGame(m, Write(InesImage(2, 1, c.control1, c.control2, data)));
        EXPECT_EQ(m.cartridge.mapper->number, c.mapper);
        EXPECT_EQ(m.cartridge.mirroring, c.mirroringValue);
        EXPECT_EQ(m.cartridge.prgRamEnabled, c.sram);
        EXPECT_EQ(m.cartridge.hasTrainer, c.trainer);
        EXPECT_EQ(m.cartridge.fourScreen, c.fourScreenFlag);
        EXPECT_EQ(m.cartridge.prgRomBanks, 2);
    }
}

// The second image has no SRAM flag and goes into the same machine, so a flag left over from the
// first load would show.
TEST_F(LoaderTest, SramFlagIsTakenAnewOnEveryLoad) {
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 65, 0x02))));
    EXPECT_TRUE(m.cartridge.prgRamEnabled);
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 0))));
    EXPECT_FALSE(m.cartridge.prgRamEnabled);
}

TEST_F(LoaderTest, SignatureChecksOnlyThreeBytes) {
    auto image = NumberedImage(1, 1, 0);
    // The fourth byte of the signature, normally 0x1A, takes no part in the check.
    image[3] = 'x';
    EXPECT_TRUE(LoadGame(m, Write(image)));
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(LoaderTest, TrainerIsSkipped) {
    // Trainer, PRG and CHR each get their own fill byte, since resize fills only what it adds. A
    // loader that did not skip the 512 bytes would put 0xEE at the start of PRG and 0x11 at the
    // start of CHR.
    std::vector<uint8_t> data(512, 0xEE);
    data.resize(512 + 32768, 0x11);
    data.resize(512 + 32768 + 8192, 0x22);
    ASSERT_TRUE(LoadGame(m, Write(InesImage(2, 1, 0x04, 0, data))));
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 0x11);
    EXPECT_EQ(m.cartridge.prgRom[0], 0x11);
    EXPECT_EQ(test::PatternByte(m, 0), 0x22);
    for (const auto& window : m.cartridge.prgWindows) EXPECT_EQ(std::count(window, window + 8192, 0xEE), 0);
}

TEST_F(LoaderTest, PowerOnStateAndResetVector) {
    // 32 KB of PRG; the reset vector at $FFFC points to $C123.
    std::vector<uint8_t> data(32768 + 8192, 0);
    // 32 KB of PRG fills $8000-$FFFF, so $FFFC lies at offset 0x7FFC. The low byte comes first:
    // 0x23, 0xC1 is $C123.
    data[0x7FFC] = 0x23;
    data[0x7FFD] = 0xC1;
    // Values no power-on leaves behind, so the checks below fail if the load skips one of these
    // resets.
    std::fill(m.joypad.buttons, m.joypad.buttons + 8, 0x41);
    m.ppu.scanline = 100;
    m.frameLoop.frameCount = 77;
    m.frameLoop.paused = true;
    ASSERT_TRUE(LoadGame(m, Write(InesImage(2, 1, 0x01, 0, data))));
    EXPECT_EQ(m.cpu.pc, 0xC123);
    EXPECT_EQ(m.cpu.p, 0x22);
    EXPECT_EQ(m.cpu.s, 0xFF);
    EXPECT_EQ(m.cartridge.mirrorXor, 2048);
    EXPECT_TRUE(std::all_of(m.joypad.buttons, m.joypad.buttons + 8, [](uint8_t b) { return b == 0x40; }));
    EXPECT_EQ(m.ppu.scanline, 0);
    EXPECT_EQ(m.frameLoop.frameCount, 0);
    EXPECT_FALSE(m.frameLoop.paused);
}

TEST_F(LoaderTest, ChrRamImageKeepsZeroPatterns) {
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 0, 2))));
    EXPECT_TRUE(m.cartridge.chrRom.empty());
    EXPECT_TRUE(std::all_of(m.ppu.vram, m.ppu.vram + 0x2000, [](uint8_t b) { return b == 0; }));
}

// Which 8 KB bank each PRG window holds after the load, and which page slot 0 holds.
struct ArrangementCase {
    int mapper;
    // PRG counts in 16 KB units, CHR in 8 KB units: 8 PRG units are the 8 KB banks 0 to 15.
    int prgUnits, chrUnits;
    int banks[4];
    int chrPage0;  // -1: no CHR selection, pattern memory stays zero
};

TEST_F(LoaderTest, PowerOnArrangements) {
    // Bytes in a numbered image tell their own bank or page. Mapper 9 with 16 banks shows 0, 13,
    // 14, 15: the first bank and the last three. Mapper 19 starts on the last of 16 CHR banks,
    // whose first 1 KB page is 15 * 8 = 120.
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
    // A load does not reset these two registers, so the rows for mappers 4 and 118 depend on their
    // being zero here.
    m.cartridge.mmc3.prg6 = m.cartridge.mmc3.prg7 = 0;
    for (const ArrangementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mapper " << c.mapper);
        // The rows with -1 expect zeros in pattern memory, so nothing from an earlier case may
        // remain there.
        std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
        ASSERT_TRUE(LoadGame(m, Write(NumberedImage(c.prgUnits, c.chrUnits, c.mapper))));
        for (int w = 0; w < 4; ++w) EXPECT_EQ(m.cartridge.prgWindows[w][0], c.banks[w]) << "window " << w;
        if (c.chrPage0 < 0) EXPECT_EQ(test::PatternByte(m, 0x0000), 0);
        else EXPECT_EQ(test::PatternByte(m, 0x0000), c.chrPage0);
    }
}

TEST_F(LoaderTest, MapperSpecificPowerOnState) {
    m.cartridge.mmc3.prg6 = 3;
    m.cartridge.mmc3.prg7 = 4;
    // Unlike the two registers, the swap flag must be reset by the load. Left at -1, it would put
    // bank 14 in window 0 and move register 6 to window 2.
    m.cartridge.mmc3.prgSwap = -1;
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(8, 1, 4))));
    EXPECT_EQ(m.cartridge.mmc3.prgSwap, 0);
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 3) << "register 6 keeps its value from before the load";
    EXPECT_EQ(m.cartridge.prgWindows[1][0], 4);

    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(4, 1, 1))));
    EXPECT_EQ(m.cartridge.mmc1.registers[0], 0x1F);
    EXPECT_FALSE(m.cartridge.mapperAt6000);

    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(8, 1, 9))));
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFE);
    EXPECT_EQ(m.cartridge.mmc2.latch1, 0xFE);

    for (int mapper : {34, 91}) {
        ASSERT_TRUE(LoadGame(m, Write(NumberedImage(8, 1, mapper))));
        EXPECT_TRUE(m.cartridge.mapperAt6000) << "mapper " << mapper;
    }

    // Mapper 40: $6000-$7FFF holds 8 KB bank 6 (reduced) and is readable.
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 40))));
    EXPECT_TRUE(m.cartridge.prgRamEnabled);
    EXPECT_EQ(CpuRead(m, 0x6000), 2) << "bank 6 of a 4-bank image reduces to bank 2";

    // The header sets no SRAM flag and a load takes the flag anew, so true comes from the mapper,
    // not from mapper 40 before it.
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 68))));
    EXPECT_TRUE(m.cartridge.prgRamEnabled);

    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 13))));
    // A plain 8 KB bank 0 would show page 4 at $1000; page 0 there means the upper half repeats
    // the lower.
    EXPECT_EQ(test::PatternByte(m, 0x1000), 0) << "4 KB bank 0 in both halves";
}

TEST_F(LoaderTest, Mapper16WarnsAndLoads) {
    // A warning is not a refusal: the load succeeds and its one message carries the exclamation
    // icon, not the error icon.
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 0, 16, 0x01))));
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_EQ(test::Messages()[0].text, "Emulation of this mapper[#16] is barely functional, use at your own risk");
    EXPECT_EQ(test::Messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(test::Messages()[0].title, "Tinplate");
    EXPECT_TRUE(m.cartridge.mapperAt6000);
    EXPECT_EQ(m.cartridge.mirroring, 1);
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
    // Six bytes of the 16 that a header takes, with a good signature, so only the length can be at
    // fault.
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
    // The link's target is never created, so the link exists but opening it finds no file.
    std::filesystem::create_symlink(dir.File("gone.nes"), dir.File("dangling.nes"));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::ClearMessages();
        // A case with an image is loaded from game.nes, one with a path from that path, and one
        // with neither from a name that is never written.
        std::string path = c.path.empty() ? dir.File("missing.nes") : c.path;
        if (!c.image.empty()) path = Write(c.image);
        std::string text = c.text;
        if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
        // A good game goes in first, so the refusal has ROM images to drop. It needs its own file
        // name: as game.nes it would overwrite the case's image, which is already on disk but not
        // yet loaded.
        ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 0), "good.nes")));
        Scribble();
        m.cpu.pc = 0x1234;
        EXPECT_FALSE(LoadGame(m, path));
        ASSERT_EQ(test::Messages().size(), 1u);
        EXPECT_EQ(test::Messages()[0].text, text);
        EXPECT_EQ(test::Messages()[0].title, c.title);
        EXPECT_EQ(test::Messages()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(MemoriesCleared());
        EXPECT_TRUE(m.cartridge.prgRom.empty());
        EXPECT_TRUE(m.cartridge.chrRom.empty());
        EXPECT_EQ(m.cpu.pc, 0x1234) << "the CPU is not reset";
        // Only a file this case wrote is removed. The other paths include /dev/null and the test's
        // own directory.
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
        bool loaded = LoadGame(m, Write(NumberedImage(2, 1, mapper)));
        EXPECT_EQ(loaded, supported.count(mapper) == 1) << "mapper " << mapper;
        // The number is recorded for refused images too.
        EXPECT_EQ(m.cartridge.mapper->number, mapper);
        // Mapper 8 is refused with a text of its own, tested below. Numbers that load are not held
        // to silence, since mapper 16 warns.
        if (!loaded && mapper != 8) {
            ASSERT_EQ(test::Messages().size(), 1u);
            EXPECT_EQ(test::Messages()[0].text, "Mapper #" + std::to_string(mapper) + " is not supported.");
        }
    }
}

TEST_F(LoaderTest, Mapper8KeepsTheRejectedImage) {
    ASSERT_FALSE(LoadGame(m, Write(NumberedImage(2, 1, 8))));
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_EQ(test::Messages()[0].text, "Set your ROM's Info to Mapper #66[GNROM], as this is Mapper 8");
    EXPECT_EQ(test::Messages()[0].title, "Tinplate");
    EXPECT_EQ(m.cartridge.mapper->number, 8);
    // Other refusals leave both ROM images empty; this one keeps them at full size, 2 * 16 KB and
    // 8 KB.
    EXPECT_EQ(m.cartridge.prgRom.size(), 32768u);
    EXPECT_EQ(m.cartridge.chrRom.size(), 8192u);
}

TEST_F(LoaderTest, FileShorterThanItsHeaderClaimsLoadsWithZeros) {
    auto image = NumberedImage(2, 1, 0);
    image.resize(16 + 20000);  // ends inside the second 8 KB bank
    ASSERT_TRUE(LoadGame(m, Write(image)));
    EXPECT_EQ(m.cartridge.prgRom.size(), 32768u);
    // The last byte in the file: 19999 / 8192 is 2, so it carries bank number 2. From offset 20000
    // on the image is filled with zeros.
    EXPECT_EQ(m.cartridge.prgRom[19999], 2);
    EXPECT_EQ(m.cartridge.prgRom[20000], 0);
    // Window 3 starts at offset 24576, past the end of the file, so it reads 0 where the full
    // image would read 3.
    EXPECT_EQ(m.cartridge.prgWindows[3][100], 0);
    EXPECT_TRUE(std::all_of(m.cartridge.chrRom.begin(), m.cartridge.chrRom.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(LoaderTest, ReleasingTheGameClearsItsMemory) {
    ASSERT_TRUE(LoadGame(m, Write(NumberedImage(2, 1, 0))));
    Scribble();
    // Scribble leaves sprite memory alone, so it is marked here.
    std::memset(m.ppu.spriteRam, 0x5A, sizeof m.ppu.spriteRam);
    ReleaseGameMemory(m);
    EXPECT_TRUE(MemoriesCleared());
    EXPECT_TRUE(m.cartridge.prgRom.empty());
    EXPECT_TRUE(m.cartridge.chrRom.empty());
    EXPECT_TRUE(std::all_of(m.ppu.spriteRam, m.ppu.spriteRam + 256, [](uint8_t b) { return b == 0; }));
    // Release sets the buttons to 0, while a load sets them to 0x40.
    EXPECT_TRUE(std::all_of(m.joypad.buttons, m.joypad.buttons + 8, [](uint8_t b) { return b == 0; }));
}

TEST(GameNameOf, DropsDirectoriesAndTheLastExtension) {
    // Both kinds of slash end a directory, and directories go first, so dots in them do not count.
    // Only the last dot starts an extension, and a dot that opens the name does not: ".nes" stays
    // whole while ".hidden.nes" becomes ".hidden".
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
    for (auto [path, name] : cases) EXPECT_EQ(GameNameOf(path), name) << path;
}

}  // namespace
}  // namespace tp
