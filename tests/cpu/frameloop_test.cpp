// The frame loop's timing rules: cycle budgets, vertical blank, NMI, frame
// skip, idle detection and automatic speed.
#include <cstring>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// A machine whose PRG is all NOPs ($EA, 2 cycles) with the NMI and IRQ
// vectors at $9000 and $A000, running from $8000.
class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(prgWindows, 0xEA, sizeof prgWindows);
        prgWindow3[0x1FFA] = 0x00;
        prgWindow3[0x1FFB] = 0x90;
        prgWindow3[0x1FFE] = 0x00;
        prgWindow3[0x1FFF] = 0xA0;
        BuildOpcodeTables();
        SelectMapper(0);
        regPC = 0x8000;
        regS = 0xFF;
        regP = 0x24;
        scanline = 0;
        cycleCount = 0;
        executedCycles = nominalCycles = 0;
        lineBudget = 114;
        romRunning = true;
        autoSpeed = false;
        frameSkip = 1;
        frameCount = renderedFrames = 0;
        cyclesPerLine = 114;
        execAutoAdjust = idleDetect = spriteWritten = false;
        ppuCtrl = ppuStatus = 0;
    }
    // One scanline as RunFrame runs it.
    static void RunScanline() {
        while (cycleCount <= lineBudget) ExecuteOneInstruction();
        FinishScanline();
    }
    static void RunToScanline(int line) {
        while (scanline != line) RunScanline();
    }
};

TEST_F(FrameLoopTest, ScanlineEndsAboveItsBudgetAndTheExcessCarries) {
    int instructions = 0;
    while (cycleCount <= lineBudget) {
        ExecuteOneInstruction();
        ++instructions;
    }
    EXPECT_EQ(instructions, 58) << "58 NOPs bring 116 cycles, the first count above 114";
    FinishScanline();
    EXPECT_EQ(scanline, 1);
    EXPECT_EQ(cycleCount, 2);
    EXPECT_EQ(executedCycles, 114);
    EXPECT_EQ(nominalCycles, 114);
}

TEST_F(FrameLoopTest, LineBudgetsFollowTheExecutionSetting) {
    struct Case {
        int32_t perLine;
        int32_t early, late;  // budget of lines 0-217 and 218-262
    } cases[] = {{57, 57, 114}, {114, 114, 114}, {171, 171, 171}, {11, 11, 114}};
    for (const Case& c : cases) {
        cyclesPerLine = c.perLine;
        regPC = 0x8000;
        for (int line = 0; line < 263; ++line) {
            RunScanline();
            int expected = (scanline >= 218) ? c.late : c.early;
            ASSERT_EQ(lineBudget, expected) << "per line " << c.perLine << ", line " << scanline;
        }
    }
}

TEST_F(FrameLoopTest, AutoAdjustKeepsTheBudgetInForce) {
    lineBudget = 60;
    cyclesPerLine = 171;
    execAutoAdjust = true;
    for (int line = 0; line < 263; ++line) RunScanline();
    EXPECT_EQ(lineBudget, 60);
}

TEST_F(FrameLoopTest, VerticalBlankStatusWithoutNmi) {
    ppuCtrl = 0;
    RunToScanline(240);
    ppuStatus = 0;
    RunScanline();  // line 240
    EXPECT_EQ(ppuStatus, 0x80);
    EXPECT_EQ(frameCount, 1);
    EXPECT_EQ(regS, 0xFF) << "no NMI was taken";

    RunToScanline(250);
    ppuStatus = 0x00;  // as a $2002 read during line 250 leaves it
    RunScanline();
    EXPECT_EQ(ppuStatus, 0x80);
    RunToScanline(262);
    RunScanline();
    EXPECT_EQ(scanline, 0);
    EXPECT_EQ(ppuStatus, 0);
}

TEST_F(FrameLoopTest, NmiAtLine240CountsAgainstTheNextLine) {
    ppuCtrl = 0x80;
    RunToScanline(240);
    while (cycleCount <= lineBudget) ExecuteOneInstruction();
    int32_t before = cycleCount;
    int32_t returnAddress = regPC;
    FinishScanline();
    EXPECT_EQ(regPC, 0x9000);
    EXPECT_EQ(cycleCount, before + 7 - 114);
    EXPECT_EQ(cpuRam[0x1FF], returnAddress >> 8);
    EXPECT_EQ(cpuRam[0x1FE], returnAddress & 0xFF);
    EXPECT_EQ(regS, 0xFC);
}

TEST_F(FrameLoopTest, RunFrameReturnsRightAfterLine240) {
    RunFrame();
    EXPECT_EQ(frameCount, 1);
    EXPECT_EQ(scanline, 241);
    RunFrame();
    EXPECT_EQ(frameCount, 2);
    EXPECT_EQ(scanline, 241);
    romRunning = false;
    int32_t pc = regPC;
    RunFrame();
    EXPECT_EQ(regPC, pc) << "a call while no game runs returns at once";
}

TEST_F(FrameLoopTest, FrameSkipDrawsOneFrameInThree) {
    frameSkip = 3;
    renderFrame = false;
    renderedFrames = 0;
    for (int i = 0; i < 12; ++i) RunFrame();
    // Frames 3, 6 and 9 ended with a multiple of 3, so frames 4, 7 and 10 were drawn.
    EXPECT_EQ(renderedFrames, 3);
}

TEST_F(FrameLoopTest, Mapper16CounterFiresOnceAtTheEndOfTheNextLine) {
    SelectMapper(16);
    mapper16IrqCounter = 1;
    mapper16IrqEnabled = 1;
    regP = 0x20;  // I clear
    RunScanline();
    EXPECT_EQ(regPC, 0xA000);
    EXPECT_EQ(mapper16IrqEnabled, 0);
    EXPECT_EQ(mapper16IrqCounter, 0);
    RunScanline();
    EXPECT_EQ(mapper16IrqCounter, 0) << "counting stopped";
}

TEST_F(FrameLoopTest, Mapper40CounterRaisesAnIrqEveryFourthBlankLine) {
    SelectMapper(40);
    mapper40IrqEnabled = 1;
    mapper40IrqCounter = 36;
    RunToScanline(240);
    int irqs = 0;
    int firstLine = -1;
    for (int line = 240; line <= 262; ++line) {
        regP = 0x20;
        regPC = 0x8000;
        RunScanline();
        if (regPC == 0xA000) {
            ++irqs;
            if (firstLine < 0) firstLine = line;
        }
    }
    EXPECT_EQ(firstLine, 242) << "36, 32, 4, 0: the third blank line";
    EXPECT_EQ(irqs, 6);
}

TEST_F(FrameLoopTest, IdleDetectionChargesHalfTheScanline) {
    // $8000: JMP $8000, a program waiting for vertical blank.
    prgWindow0[0] = 0x4C;
    prgWindow0[1] = 0x00;
    prgWindow0[2] = 0x80;
    idleDetect = true;
    idleStartLine = 100;
    scanline = 235;
    for (int i = 0; i < 9; ++i) ExecuteOneInstruction();
    EXPECT_EQ(idleCount[0x8001], 9);

    scanline = 120;
    cycleCount = 0;
    executedCycles = 0;
    ExecuteOneInstruction();
    EXPECT_EQ(cycleCount, 3 + 60);
    EXPECT_EQ(executedCycles, -60);

    scanline = 50;  // before the window: the counter drops by 8
    cycleCount = 0;
    ExecuteOneInstruction();
    EXPECT_EQ(cycleCount, 3);
    EXPECT_EQ(idleCount[0x8001], 1);
}

TEST_F(FrameLoopTest, IdleWindowMovesWithSpriteWrites) {
    idleStartLine = 100;
    spriteWritten = false;
    RunToScanline(262);
    RunScanline();
    EXPECT_EQ(idleStartLine, 116);

    RunToScanline(262);
    spriteWritten = true;
    RunScanline();
    EXPECT_EQ(idleStartLine, 108);
    EXPECT_FALSE(spriteWritten);

    idleStartLine = 8;
    RunToScanline(262);
    spriteWritten = true;
    RunScanline();
    EXPECT_EQ(idleStartLine, 8) << "never below 8";
}

// The auto-speed decision with both clocks replaced: the time of day it
// charges, and the steady clock it waits on, which moves 10 microseconds a
// reading and jumps when the wait sleeps. No case waits in real time.
double fakeNow = 0;
double FakeClock() { return fakeNow; }
double fakeSteady = 0;
double FakeSteady() { return fakeSteady += 1e-5; }
void FakeSleep(double until) { fakeSteady = until; }

struct AutoSpeedCase {
    const char* what;
    double balance, last, now, credit;
    int32_t frame, lastRendered;
    bool render;
    double balanceAfter, creditAfter;
    double waited;  // seconds on the steady clock
};

TEST(AutoSpeed, Decisions) {
    const AutoSpeedCase cases[] = {
        {"on time: charged, drawn, no wait", 0.0, 10.0, 10.01667, 0, 5, 4, true, 0.0, 0, 0},
        {"a long gap is not charged", 0.0, 10.0, 10.5, 0, 5, 4, true, 0.01667, 0, 0.01667},
        {"midnight: a negative interval counts as nothing", 0.0, 86399.9, 0.01, 0, 5, 4, true, 0.01667, 0, 0.01667},
        {"ahead: waits for the balance", 0.05, 10.0, 10.01667, 0, 5, 4, true, 0.05, 0, 0.05},
        {"far ahead: clamped to one second", 1.0, 10.0, 10.0, 0, 5, 4, true, 1.0, 0, 1.0},
        {"slightly behind: nothing happens", -0.3, 10.0, 10.0, 0, 5, 4, true, -0.28333, 0, 0},
        {"far behind: the frame is skipped", -0.8, 10.0, 10.0, 0.9, 5, 4, false, -0.78333, 1.18333, 0},
        {"far behind, below -1.25: clamped", -3.0, 10.0, 10.0, 0, 5, 4, false, -1.25, 0.75, 0},
        {"far behind but seven frames undrawn", -0.8, 10.0, 10.0, 0.9, 11, 4, true, -0.78333, 1.18333, 0},
    };
    SetClockSource(FakeClock);
    SetSteadyClock(FakeSteady, FakeSleep);
    for (const AutoSpeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        timeBalance = c.balance;
        lastTimer = c.last;
        fakeNow = c.now;
        skipCredit = c.credit;
        frameCount = c.frame;
        lastRenderedFrame = c.lastRendered;
        const double steadyBefore = fakeSteady;
        DecideAutoSpeedFrame();
        EXPECT_EQ(renderFrame, c.render);
        EXPECT_NEAR(timeBalance, c.balanceAfter, 1e-4);
        EXPECT_NEAR(skipCredit, c.creditAfter, 1e-4);
        EXPECT_DOUBLE_EQ(lastTimer, c.now);
        EXPECT_EQ(lastRenderedFrame, c.render ? c.frame : c.lastRendered);
        EXPECT_NEAR(fakeSteady - steadyBefore, c.waited, 1e-4);
    }
    SetSteadyClock(nullptr, nullptr);
    SetClockSource(nullptr);
}

}  // namespace
}  // namespace tp
