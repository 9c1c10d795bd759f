// The frame loop driving a real program: one NMI a frame, vertical blank seen
// by polling, and idle detection that saves work without changing results.
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

TEST(FrameRom, OneNmiAndOneVerticalBlankPerFrame) {
    test::PrepareMachine();
    ASSERT_TRUE(test::StartForTest(test::TestRomPath("frame_nmi.nes")));
    test::RunFrames(10);
    // The tenth NMI is taken at the end of line 240; its handler runs in the next call.
    EXPECT_EQ(cpuRam[0x00], 9);
    EXPECT_EQ(cpuRam[0x01], 9) << "each read right after the NMI finds vertical blank";
}

TEST(FrameRom, IdleDetectionSkipsCyclesButKeepsTheFrames) {
    test::PrepareMachine();
    ASSERT_TRUE(test::StartForTest(test::TestRomPath("frame_nmi.nes")));
    idleDetect = true;
    executedCycles = nominalCycles = 0;
    test::RunFrames(120);
    EXPECT_EQ(cpuRam[0x00], 119);
    EXPECT_EQ(cpuRam[0x01], 119);
    EXPECT_LT(executedCycles, nominalCycles) << "the waiting loop was fast-forwarded";
}

}  // namespace
}  // namespace tp
