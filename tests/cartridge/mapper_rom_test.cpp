// Whole programs on mapper cartridges: a test cartridge whose interrupt
// handler changes the picture mid-frame, and the public cartridges running
// in the headless runner.
#include <cctype>

#include "support/TestSupport.h"

namespace tp {
namespace {

class MapperRom : public test::MachineTest {};

TEST_F(MapperRom, Mmc3InterruptsSplitThePicture) {
    test::PrepareMachine(m);
    ASSERT_TRUE(test::StartForTest(m, test::TestRomPath("mapper_mmc3_irq.nes")));
    test::RunFrames(m, 4);
    EXPECT_EQ(m.cpu.ram[0x11], 47) << "latch 5 fires on lines 5, 10 ... 235";
    // The NMI of a frame is taken at line 240 and handled in the next call.
    EXPECT_EQ(m.cpu.ram[0x12], 3) << "one NMI a frame";
    // The 24th interrupt comes at the end of line 120; its handler switches
    // the patterns before line 121 is drawn.
    for (int line : {0, 60, 120}) EXPECT_EQ(m.ppu.frameBuffer[line * 256 + 128], 0x01) << "line " << line;
    for (int line : {121, 180, 239}) EXPECT_EQ(m.ppu.frameBuffer[line * 256 + 128], 0x02) << "line " << line;
}

// The public cartridges at frame 600, in the headless runner with either
// renderer. Each hash was pinned after looking at the picture, which the
// entry describes; a changed picture fails with the cartridge's name.
struct PublicPicture {
    const char* file;
    int mapper;
    const char* shows;
    const char* lineHash;  // line-based renderer
    const char* tileHash;  // tile-based renderer
};
void PrintTo(const PublicPicture& rom, std::ostream* out) { *out << rom.file; }

const PublicPicture kPublicPictures[] = {
    {"nestest.nes", 0, "the test menu, Run all tests to Absolute,X and the key help", "48ae189aef457ad0",
     "48ae189aef457ad0"},
    {"spritecans.nes", 0, "OBEY YOUR THIRST over some sixty soda cans, the copyright line below",
     "10d8f72f413e6418", "10d8f72f413e6418"},
    {"nes15-NTSC.nes", 0, "the brick-framed board with 15 spelt in numbered tiles, version and credits",
     "c7a8336a2dceab9f", "c7a8336a2dceab9f"},
    {"deadline_console_invitro.nes", 1, "the DEADLINE CONSOLE logo, the invitation text and the ship among stars",
     "abdef559bff3e52c", "abdef559bff3e52c"},
    {"240pee.nes", 2, "the credits page: the boy with the joypad on the left, the text panel on the right",
     "75c3d63e51323b23", "75c3d63e51323b23"},
    {"quantum_disco_brothers.nes", 3, "GREETINGS! WE COME FROM AN 8-BIT WORLD BRINGING THE, over stars",
     "906083ae69c752f5", "906083ae69c752f5"},
    {"smwstomp.nes", 4, "teal woven bands over grey, a brown rock wall in the lower right", "bb4c9db5a76b4cf8",
     "93004e46ad36f2f8"},
    {"oam3.nes", 7, "a field of grey sprite dots, the marker top left and a row of digits", "3c9ca335c30698fc",
     "3c9ca335c30698fc"},
    {"240pee-bnrom.nes", 34, "the same credits page as 240pee.nes", "75c3d63e51323b23", "75c3d63e51323b23"},
};

class PublicCartridge : public test::MachineTestWithParam<PublicPicture> {};

TEST_P(PublicCartridge, Frame600ShowsThePinnedPicture) {
    const PublicPicture& rom = GetParam();
    TP_REQUIRE_SHARED_ROM(rom.file);
    for (bool tiles : {false, true}) {
        std::string output;
        int status = test::RunHeadless(
            "'" + test::SharedRomPath(rom.file) + "' --frames 600" + (tiles ? " --tile-based" : ""), &output);
        EXPECT_EQ(status, 0) << output;
        const std::string summary = std::string("frames 600 hash ") + (tiles ? rom.tileHash : rom.lineHash);
        EXPECT_NE(output.find(summary), std::string::npos)
            << rom.file << " (mapper " << rom.mapper << ", " << (tiles ? "tile-based" : "line-based")
            << ") no longer shows " << rom.shows << "; the runner said: " << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PublicCartridge, ::testing::ValuesIn(kPublicPictures),
                         [](const ::testing::TestParamInfo<PublicPicture>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace tp
