// The frame loop's timing rules: cycle budgets, vertical blank, NMI, frame
// skip, idle detection and automatic speed.
#include <algorithm>
#include <cmath>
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
        holdFrameRate = false;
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

// One clock behind both readings the regulation takes, as on a real
// machine: the steady clock it waits on and the time of day it charges,
// which is the same time shifted and wrapped at midnight. Every reading
// takes a microsecond; a sleep moves the clock to its deadline, plus any
// oversleep. Nothing waits in real time.
struct OneClock {
    static inline double now = 0;
    static inline double dayOffset = 0;
    static inline double oversleep = 0;
    static double Steady() { return now += 1e-6; }
    static void Sleep(double until) { now = std::max(now, until + oversleep); }
};

class SpeedRegulation : public ::testing::Test {
protected:
    void SetUp() override {
        OneClock::now = 1000;
        OneClock::dayOffset = 0;
        OneClock::oversleep = 0;
        SetClockSource(TimeOfDay);
        SetSteadyClock(OneClock::Steady, OneClock::Sleep);
        frameCount = 0;
        RestartSpeedRegulation();
    }
    void TearDown() override {
        SetSteadyClock(nullptr, nullptr);
        SetClockSource(nullptr);
    }
    static double TimeOfDay() {
        OneClock::now += 1e-6;
        return std::fmod(OneClock::now + OneClock::dayOffset, 86400.0);
    }
    // A frame that takes `work` seconds of real time, then its end as the
    // frame loop decides it; returns when the next frame starts.
    static double Frame(double work) {
        OneClock::now += work;
        frameCount += 1;
        DecideAutoSpeedFrame();
        return OneClock::now;
    }
    // Frames of 2 ms of work (a fast machine) for the given real time; the
    // longest time between two frame starts and how many started.
    struct Pace {
        int frames = 0;
        double longest = 0;
        int drawn = 0;
    };
    static Pace FastFrames(double seconds) {
        Pace pace;
        const double until = OneClock::now + seconds;
        double start = OneClock::now;
        while (OneClock::now < until) {
            const double next = Frame(0.002);
            pace.longest = std::max(pace.longest, next - start);
            start = next;
            pace.frames += 1;
            pace.drawn += renderFrame ? 1 : 0;
        }
        return pace;
    }
};

TEST_F(SpeedRegulation, OneFrameDecisions) {
    struct Case {
        const char* what;
        double balance, elapsed, credit;
        int32_t frame, lastRendered;
        double oversleep;
        bool render;
        double balanceAfter, creditAfter;
        double waited;
    };
    const Case cases[] = {
        {"on time: charged, drawn, no wait", 0.0, 0.01667, 0, 5, 4, 0, true, 0.0, 0, 0},
        {"a long gap counts as on time", 0.0, 0.5, 0, 5, 4, 0, true, 0.0, 0, 0},
        {"a long gap leaves a lead as it was", 0.05, 0.5, 0, 5, 4, 0, true, 0.0, 0, 0.05},
        {"ahead: waits for the lead, charged at once", 0.05, 0.01667, 0, 5, 4, 0, true, 0.0, 0, 0.05},
        {"far ahead: the wait is at most a second", 1.0, 0, 0, 5, 4, 0, true, 0.0, 0, 1.0},
        // The sleep is asked to end a millisecond early; these end later.
        {"a late wake-up is charged", 0.05, 0.01667, 0, 5, 4, 0.003, true, -0.002, 0, 0.052},
        {"a wait overslept like a suspend charges only the lead", 0.05, 0.01667, 0, 5, 4, 30, true, 0.0, 0, 30.049},
        {"slightly behind: nothing happens", -0.3, 0, 0, 5, 4, 0, true, -0.28333, 0, 0},
        {"far behind: the frame is skipped", -0.8, 0, 0.9, 5, 4, 0, false, -0.78333, 1.18333, 0},
        {"far behind, below -1.25: clamped", -3.0, 0, 0, 5, 4, 0, false, -1.25, 0.75, 0},
        {"far behind but seven frames undrawn", -0.8, 0, 0.9, 11, 4, 0, true, -0.78333, 1.18333, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timeBalance = c.balance;
        lastTimer = TimeOfDay() - c.elapsed;
        skipCredit = c.credit;
        frameCount = c.frame;
        lastRenderedFrame = c.lastRendered;
        OneClock::oversleep = c.oversleep;
        const double before = OneClock::now;
        DecideAutoSpeedFrame();
        EXPECT_EQ(renderFrame, c.render);
        EXPECT_NEAR(timeBalance, c.balanceAfter, 1e-4);
        EXPECT_NEAR(skipCredit, c.creditAfter, 1e-4);
        EXPECT_NEAR(OneClock::now - before, c.waited, 1e-4);
        EXPECT_NEAR(lastTimer, TimeOfDay(), 1e-4) << "the next frame is timed from the end of this one";
        EXPECT_EQ(lastRenderedFrame, c.render ? c.frame : c.lastRendered);
    }
}

TEST_F(SpeedRegulation, MidnightChargesNothingOnce) {
    OneClock::dayOffset = 86400 - OneClock::now - 0.005;  // 5 ms before midnight
    timeBalance = 0;
    lastTimer = TimeOfDay();
    const double before = OneClock::now;
    Frame(0.01);  // ends 5 ms after midnight
    EXPECT_NEAR(OneClock::now - before, 0.01 + 0.01667, 1e-4) << "the frame's own time went uncharged";
    EXPECT_NEAR(timeBalance, 0, 1e-4);
    const Pace pace = FastFrames(2.0);
    EXPECT_NEAR(pace.frames, 120, 1);
    EXPECT_LT(pace.longest, 0.0175);
}

// Whatever came before, once the machine is fast again the game is back at
// 60 frames a second within a second, and stays there, every frame drawn.
TEST_F(SpeedRegulation, BackAt60FramesASecondAfterSlowOrLongFrames) {
    struct Case {
        const char* what;
        int slowFrames;
        double slowSeconds;
    };
    const Case cases[] = {
        {"normal frames", 0, 0},
        {"100 frames of 0.25 s (a busy machine, a slow X server)", 100, 0.25},
        {"12 frames of 0.21 s", 12, 0.21},
        {"300 frames of 0.1 s (behind: drawing is skipped)", 300, 0.1},
        {"a suspend of an hour", 1, 3600},
        {"a suspend of a day and a minute", 1, 86460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneClock::now = 1000;
        RestartSpeedRegulation();
        FastFrames(1.0);
        int drawn = 0;
        for (int i = 0; i < c.slowFrames; ++i) {
            Frame(c.slowSeconds);
            drawn += renderFrame ? 1 : 0;
        }
        if (c.slowSeconds == 0.1) {
            EXPECT_LT(drawn, c.slowFrames / 2) << "far behind, most frames go undrawn";
            EXPECT_GE(drawn, c.slowFrames / 7) << "but at least one in seven is drawn";
        }
        FastFrames(1.0);  // catching up, if behind
        const Pace pace = FastFrames(2.0);
        EXPECT_NEAR(pace.frames, 120, 1);
        EXPECT_LT(pace.longest, 0.0175) << "no frame waits longer than one";
        EXPECT_EQ(pace.drawn, pace.frames);
    }
}

TEST_F(FrameLoopTest, FrameSkipKeepsTheConsolesSpeedWhenHeld) {
    // Each frame's work takes 2 ms of the one clock, on its event delivery.
    OneClock::now = 1000;
    SetClockSource([] { return OneClock::now += 1e-6; });
    SetSteadyClock(OneClock::Steady, OneClock::Sleep);
    SetPumpHandler([] { OneClock::now += 0.002; });
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held to the console's rate" : "flat out");
        holdFrameRate = held;
        frameSkip = 4;
        RunFrame();
        RestartSpeedRegulation();
        const double start = OneClock::now;
        const int32_t drawnBefore = renderedFrames;
        for (int i = 0; i < 120; ++i) RunFrame();
        EXPECT_EQ(renderedFrames - drawnBefore, 30) << "one frame in four drawn";
        EXPECT_NEAR(OneClock::now - start, held ? 120 * 0.01667 : 120 * 0.002, 0.01);
    }
    SetPumpHandler(nullptr);
    SetSteadyClock(nullptr, nullptr);
    SetClockSource(nullptr);
}

}  // namespace
}  // namespace tp
