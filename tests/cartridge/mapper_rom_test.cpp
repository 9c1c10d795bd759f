// Whole programs on mapper cartridges: a test cartridge whose interrupt
// handler changes the picture mid-frame, and the public cartridges of the
// supported mappers running in the headless runner.
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

TEST(MapperRom, Mmc3InterruptsSplitThePicture) {
    test::PrepareMachine();
    ASSERT_TRUE(test::StartForTest(test::TestRomPath("mapper_mmc3_irq.nes")));
    test::RunFrames(4);
    EXPECT_EQ(cpuRam[0x11], 47) << "latch 5 fires on lines 5, 10 ... 235";
    // The NMI of a frame is taken at line 240 and handled in the next call.
    EXPECT_EQ(cpuRam[0x12], 3) << "one NMI a frame";
    // The 24th interrupt comes at the end of line 120; its handler switches
    // the patterns before line 121 is drawn.
    for (int line : {0, 60, 120}) EXPECT_EQ(frameBuffer[line * 256 + 128], 0x01) << "line " << line;
    for (int line : {121, 180, 239}) EXPECT_EQ(frameBuffer[line * 256 + 128], 0x02) << "line " << line;
}

struct PublicRom {
    const char* file;
    int mapper;
};
void PrintTo(const PublicRom& rom, std::ostream* out) { *out << rom.file; }

class PublicMapperRom : public ::testing::TestWithParam<PublicRom> {};

TEST_P(PublicMapperRom, Runs600FramesInTheHeadlessRunner) {
    const PublicRom& rom = GetParam();
    TP_REQUIRE_SHARED_ROM(rom.file);
    std::string output;
    int status = test::RunHeadless("'" + test::SharedRomPath(rom.file) + "' --frames 600", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("600"), std::string::npos) << "the summary names the frames run: " << output;
}

INSTANTIATE_TEST_SUITE_P(Mappers, PublicMapperRom,
                         ::testing::Values(PublicRom{"deadline_console_invitro.nes", 1}, PublicRom{"240pee.nes", 2},
                                           PublicRom{"quantum_disco_brothers.nes", 3},
                                           PublicRom{"smwstomp.nes", 4}, PublicRom{"oam3.nes", 7},
                                           PublicRom{"240pee-bnrom.nes", 34}),
                         [](const ::testing::TestParamInfo<PublicRom>& info) {
                             return "mapper" + std::to_string(info.param.mapper);
                         });

}  // namespace
}  // namespace tp
