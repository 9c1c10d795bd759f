// The frame loop driving a real program: one NMI a frame, vertical blank seen
// by polling, and idle detection that saves work without changing results.
#include "support/TestSupport.h"

namespace tp {
namespace {

class FrameRom : public test::MachineTest {};

TEST_F(FrameRom, OneNmiAndOneVerticalBlankPerFrame) {
    test::PrepareMachine(m);
    ASSERT_TRUE(test::StartForTest(m, test::TestRomPath("frame_nmi.nes")));
    test::RunFrames(m, 10);
    // The tenth NMI is taken at the end of line 240; its handler runs in the next call.
    EXPECT_EQ(m.cpu.ram[0x00], 9);
    EXPECT_EQ(m.cpu.ram[0x01], 9) << "each read right after the NMI finds vertical blank";
}

TEST_F(FrameRom, IdleDetectionSkipsCyclesButKeepsTheFrames) {
    test::PrepareMachine(m);
    ASSERT_TRUE(test::StartForTest(m, test::TestRomPath("frame_nmi.nes")));
    m.cpu.idleDetection = true;
    m.cpu.executedCycles = m.cpu.nominalCycles = 0;
    test::RunFrames(m, 120);
    EXPECT_EQ(m.cpu.ram[0x00], 119);
    EXPECT_EQ(m.cpu.ram[0x01], 119);
    EXPECT_LT(m.cpu.executedCycles, m.cpu.nominalCycles) << "the waiting loop was fast-forwarded";
}

}  // namespace
}  // namespace tp
