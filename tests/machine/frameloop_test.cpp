// The frame loop's timing rules: cycle budgets, vertical blank, NMI, frame
// skip, idle detection and automatic speed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/CpuSteps.h"
#include "machine/FrameLoop.h"
#include "machine/Rewind.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// A machine whose PRG is all NOPs ($EA, 2 cycles) with the NMI and IRQ
// vectors at $9000 and $A000, running from $8000.
class FrameLoopTest : public test::MachineTest {
protected:
    void SetUp() override {
        std::memset(m.cartridge.prgWindowMemory, 0xEA, sizeof m.cartridge.prgWindowMemory);
        m.cartridge.prgWindowMemory[3][0x1FFA] = 0x00;
        m.cartridge.prgWindowMemory[3][0x1FFB] = 0x90;
        m.cartridge.prgWindowMemory[3][0x1FFE] = 0x00;
        m.cartridge.prgWindowMemory[3][0x1FFF] = 0xA0;
        BuildOpcodeTables(m.cpu);
        SelectMapper(m.cartridge, 0);
        m.cpu.pc = 0x8000;
        m.cpu.s = 0xFF;
        m.cpu.p = 0x24;
        m.ppu.scanline = 0;
        m.cpu.cycles = 0;
        m.cpu.executedCycles = m.cpu.nominalCycles = 0;
        m.frameLoop.lineBudget = 114;
        m.frameLoop.running = true;
        m.speed.autoSpeed = false;
        m.speed.holdFrameRate = false;
        m.speed.frameSkip = 1;
        m.frameLoop.frameCount = m.frameLoop.renderedFrames = 0;
        m.frameLoop.cyclesPerLine = 114;
        m.frameLoop.keepLineBudget = m.cpu.idleDetection = m.ppu.spriteWritten = false;
        m.ppu.ctrl = m.ppu.status = 0;
    }
    // One scanline as RunFrame runs it.
    void RunScanline() {
        while (m.cpu.cycles <= m.frameLoop.lineBudget) ExecuteOneInstruction(m);
        FinishScanline(m);
    }
    void RunToScanline(int line) {
        while (m.ppu.scanline != line) RunScanline();
    }
};

TEST_F(FrameLoopTest, ScanlineEndsAboveItsBudgetAndTheExcessCarries) {
    int instructions = 0;
    while (m.cpu.cycles <= m.frameLoop.lineBudget) {
        ExecuteOneInstruction(m);
        ++instructions;
    }
    EXPECT_EQ(instructions, 58) << "58 NOPs bring 116 cycles, the first count above 114";
    FinishScanline(m);
    EXPECT_EQ(m.ppu.scanline, 1);
    EXPECT_EQ(m.cpu.cycles, 2);
    EXPECT_EQ(m.cpu.executedCycles, 114);
    EXPECT_EQ(m.cpu.nominalCycles, 114);
}

TEST_F(FrameLoopTest, LineBudgetsFollowTheExecutionSetting) {
    struct Case {
        int32_t perLine;
        int32_t early, late;  // budget of lines 0-217 and 218-262
    } cases[] = {{57, 57, 114}, {114, 114, 114}, {171, 171, 171}, {11, 11, 114}};
    for (const Case& c : cases) {
        m.frameLoop.cyclesPerLine = c.perLine;
        m.cpu.pc = 0x8000;
        for (int line = 0; line < 263; ++line) {
            RunScanline();
            int expected = (m.ppu.scanline >= 218) ? c.late : c.early;
            ASSERT_EQ(m.frameLoop.lineBudget, expected) << "per line " << c.perLine << ", line " << m.ppu.scanline;
        }
    }
}

TEST_F(FrameLoopTest, AutoAdjustKeepsTheBudgetInForce) {
    m.frameLoop.lineBudget = 60;
    m.frameLoop.cyclesPerLine = 171;
    m.frameLoop.keepLineBudget = true;
    for (int line = 0; line < 263; ++line) RunScanline();
    EXPECT_EQ(m.frameLoop.lineBudget, 60);
}

TEST_F(FrameLoopTest, VerticalBlankStatusWithoutNmi) {
    m.ppu.ctrl = 0;
    RunToScanline(240);
    m.ppu.status = 0;
    RunScanline();  // line 240
    EXPECT_EQ(m.ppu.status, 0x80);
    EXPECT_EQ(m.frameLoop.frameCount, 1);
    EXPECT_EQ(m.cpu.s, 0xFF) << "no NMI was taken";

    RunToScanline(250);
    m.ppu.status = 0x00;  // as a $2002 read during line 250 leaves it
    RunScanline();
    EXPECT_EQ(m.ppu.status, 0x80);
    RunToScanline(262);
    RunScanline();
    EXPECT_EQ(m.ppu.scanline, 0);
    EXPECT_EQ(m.ppu.status, 0);
}

TEST_F(FrameLoopTest, NmiAtLine240CountsAgainstTheNextLine) {
    m.ppu.ctrl = 0x80;
    RunToScanline(240);
    while (m.cpu.cycles <= m.frameLoop.lineBudget) ExecuteOneInstruction(m);
    int32_t before = m.cpu.cycles;
    int32_t returnAddress = m.cpu.pc;
    FinishScanline(m);
    EXPECT_EQ(m.cpu.pc, 0x9000);
    EXPECT_EQ(m.cpu.cycles, before + 7 - 114);
    EXPECT_EQ(m.cpu.ram[0x1FF], returnAddress >> 8);
    EXPECT_EQ(m.cpu.ram[0x1FE], returnAddress & 0xFF);
    EXPECT_EQ(m.cpu.s, 0xFC);
}

TEST_F(FrameLoopTest, RunFrameReturnsRightAfterLine240) {
    RunFrame(m);
    EXPECT_EQ(m.frameLoop.frameCount, 1);
    EXPECT_EQ(m.ppu.scanline, 241);
    RunFrame(m);
    EXPECT_EQ(m.frameLoop.frameCount, 2);
    EXPECT_EQ(m.ppu.scanline, 241);
    m.frameLoop.running = false;
    int32_t pc = m.cpu.pc;
    RunFrame(m);
    EXPECT_EQ(m.cpu.pc, pc) << "a call while no game runs returns at once";
}

TEST_F(FrameLoopTest, FrameSkipDrawsOneFrameInThree) {
    m.speed.frameSkip = 3;
    m.frameLoop.renderFrame = false;
    m.frameLoop.renderedFrames = 0;
    for (int i = 0; i < 12; ++i) RunFrame(m);
    // Frames 3, 6 and 9 ended with a multiple of 3, so frames 4, 7 and 10 were drawn.
    EXPECT_EQ(m.frameLoop.renderedFrames, 3);
}

TEST_F(FrameLoopTest, Mapper16CounterFiresOnceAtTheEndOfTheNextLine) {
    SelectMapper(m.cartridge, 16);
    m.cartridge.mapper16IrqCounter = 1;
    m.cartridge.mapper16IrqEnabled = 1;
    m.cpu.p = 0x20;  // I clear
    RunScanline();
    EXPECT_EQ(m.cpu.pc, 0xA000);
    EXPECT_EQ(m.cartridge.mapper16IrqEnabled, 0);
    EXPECT_EQ(m.cartridge.mapper16IrqCounter, 0);
    RunScanline();
    EXPECT_EQ(m.cartridge.mapper16IrqCounter, 0) << "counting stopped";
}

TEST_F(FrameLoopTest, Mapper40CounterRaisesAnIrqEveryFourthBlankLine) {
    SelectMapper(m.cartridge, 40);
    m.cartridge.mapper40IrqEnabled = 1;
    m.cartridge.mapper40IrqCounter = 36;
    RunToScanline(240);
    int irqs = 0;
    int firstLine = -1;
    for (int line = 240; line <= 262; ++line) {
        m.cpu.p = 0x20;
        m.cpu.pc = 0x8000;
        RunScanline();
        if (m.cpu.pc == 0xA000) {
            ++irqs;
            if (firstLine < 0) firstLine = line;
        }
    }
    EXPECT_EQ(firstLine, 242) << "36, 32, 4, 0: the third blank line";
    EXPECT_EQ(irqs, 6);
}

TEST_F(FrameLoopTest, IdleDetectionChargesHalfTheScanline) {
    // $8000: JMP $8000, a program waiting for vertical blank.
    m.cartridge.prgWindowMemory[0][0] = 0x4C;
    m.cartridge.prgWindowMemory[0][1] = 0x00;
    m.cartridge.prgWindowMemory[0][2] = 0x80;
    m.cpu.idleDetection = true;
    m.cpu.idleStartLine = 100;
    m.ppu.scanline = 235;
    for (int i = 0; i < 9; ++i) ExecuteOneInstruction(m);
    EXPECT_EQ(m.cpu.idleCounts[0x8001], 9);

    m.ppu.scanline = 120;
    m.cpu.cycles = 0;
    m.cpu.executedCycles = 0;
    ExecuteOneInstruction(m);
    EXPECT_EQ(m.cpu.cycles, 3 + 60);
    EXPECT_EQ(m.cpu.executedCycles, -60);

    m.ppu.scanline = 50;  // before the window: the counter drops by 8
    m.cpu.cycles = 0;
    ExecuteOneInstruction(m);
    EXPECT_EQ(m.cpu.cycles, 3);
    EXPECT_EQ(m.cpu.idleCounts[0x8001], 1);
}

TEST_F(FrameLoopTest, IdleWindowMovesWithSpriteWrites) {
    m.cpu.idleStartLine = 100;
    m.ppu.spriteWritten = false;
    RunToScanline(262);
    RunScanline();
    EXPECT_EQ(m.cpu.idleStartLine, 116);

    RunToScanline(262);
    m.ppu.spriteWritten = true;
    RunScanline();
    EXPECT_EQ(m.cpu.idleStartLine, 108);
    EXPECT_FALSE(m.ppu.spriteWritten);

    m.cpu.idleStartLine = 8;
    RunToScanline(262);
    m.ppu.spriteWritten = true;
    RunScanline();
    EXPECT_EQ(m.cpu.idleStartLine, 8) << "never below 8";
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

class SpeedRegulationTest : public test::MachineTest {
protected:
    void SetUp() override {
        OneClock::now = 1000;
        OneClock::dayOffset = 0;
        OneClock::oversleep = 0;
        SetClockSource(TimeOfDay);
        SetSteadyClock(OneClock::Steady, OneClock::Sleep);
        m.frameLoop.frameCount = 0;
        RestartSpeedRegulation(m);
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
    double Frame(double work) {
        OneClock::now += work;
        m.frameLoop.frameCount += 1;
        DecideAutoSpeedFrame(m);
        return OneClock::now;
    }
    // Frames of 2 ms of work (a fast machine) for the given real time; the
    // longest time between two frame starts and how many started.
    struct Pace {
        int frames = 0;
        double longest = 0;
        int drawn = 0;
    };
    Pace FastFrames(double seconds) {
        Pace pace;
        const double until = OneClock::now + seconds;
        double start = OneClock::now;
        while (OneClock::now < until) {
            const double next = Frame(0.002);
            pace.longest = std::max(pace.longest, next - start);
            start = next;
            pace.frames += 1;
            pace.drawn += m.frameLoop.renderFrame ? 1 : 0;
        }
        return pace;
    }
};

TEST_F(SpeedRegulationTest, OneFrameDecisions) {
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
        // The sleep is asked to end at the deadline; these end later.
        {"a late wake-up is charged", 0.05, 0.01667, 0, 5, 4, 0.002, true, -0.002, 0, 0.052},
        {"a wait overslept like a suspend charges only the lead", 0.05, 0.01667, 0, 5, 4, 30, true, 0.0, 0, 30.05},
        {"slightly behind: nothing happens", -0.3, 0, 0, 5, 4, 0, true, -0.28333, 0, 0},
        {"far behind: the frame is skipped", -0.8, 0, 0.9, 5, 4, 0, false, -0.78333, 1.18333, 0},
        {"far behind, below -1.25: clamped", -3.0, 0, 0, 5, 4, 0, false, -1.25, 0.75, 0},
        {"far behind but seven frames undrawn", -0.8, 0, 0.9, 11, 4, 0, true, -0.78333, 1.18333, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.speed.timeBalance = c.balance;
        m.speed.lastTimer = TimeOfDay() - c.elapsed;
        m.speed.skipCredit = c.credit;
        m.frameLoop.frameCount = c.frame;
        m.speed.lastRenderedFrame = c.lastRendered;
        OneClock::oversleep = c.oversleep;
        const double before = OneClock::now;
        DecideAutoSpeedFrame(m);
        EXPECT_EQ(m.frameLoop.renderFrame, c.render);
        EXPECT_NEAR(m.speed.timeBalance, c.balanceAfter, 1e-4);
        EXPECT_NEAR(m.speed.skipCredit, c.creditAfter, 1e-4);
        EXPECT_NEAR(OneClock::now - before, c.waited, 1e-4);
        EXPECT_NEAR(m.speed.lastTimer, TimeOfDay(), 1e-4) << "the next frame is timed from the end of this one";
        EXPECT_EQ(m.speed.lastRenderedFrame, c.render ? c.frame : c.lastRendered);
    }
}

// With a caller that waits itself, the end of the frame leaves the wait as a
// deadline; the next frame's start sleeps what is left of it and charges it
// as the frame would have.
TEST_F(SpeedRegulationTest, ACallerThatWaitsGetsTheDeadline) {
    m.speed.callerWaits = true;
    m.speed.timeBalance = 0.05;
    m.speed.lastTimer = TimeOfDay() - 0.01667;
    const double before = OneClock::now;
    DecideAutoSpeedFrame(m);
    EXPECT_LT(OneClock::now - before, 1e-4) << "no wait inside the frame";
    ASSERT_TRUE(m.speed.waitDue);
    EXPECT_NEAR(m.speed.waitUntil - before, 0.05, 1e-4);
    EXPECT_TRUE(m.frameLoop.renderFrame);
    OneClock::now += 0.03;  // the caller's timer wakes early
    FinishFrameWait(m.speed);
    EXPECT_FALSE(m.speed.waitDue);
    EXPECT_NEAR(OneClock::now - before, 0.05, 1e-4) << "the rest slept";
    EXPECT_NEAR(m.speed.timeBalance, 0.0, 1e-4);
    EXPECT_NEAR(m.speed.lastTimer, TimeOfDay(), 1e-4);
    FinishFrameWait(m.speed);
    EXPECT_NEAR(OneClock::now - before, 0.05, 1e-4) << "charged once";
}

// Fast-forward: no wait for real time whatever the setting, one frame in
// four drawn; released, the setting's pace is back at once.
TEST_F(SpeedRegulationTest, FastForwardWaitsForNothingAndDrawsOneFrameInFour) {
    test::PrepareMachine(m);
    test::TempDir dir;
    SetProgramDirectory(dir.path());
    ASSERT_TRUE(test::StartForTest(m, test::TestRomPath("frame_nmi.nes")));
    struct Setting {
        const char* what;
        bool autoSpeed;
        int32_t frameSkip;
        int drawnOf60;
    } settings[] = {{"auto speed", true, 1, 60}, {"every second frame, held to 60 a second", false, 2, 30}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.what);
        m.speed.autoSpeed = setting.autoSpeed;
        m.speed.frameSkip = setting.frameSkip;
        m.speed.holdFrameRate = !setting.autoSpeed;
        RestartSpeedRegulation(m);
        SetFastForward(m, true);
        double start = OneClock::now;
        int32_t drawn = m.frameLoop.renderedFrames;
        test::RunFrames(m, 120);
        EXPECT_LT(OneClock::now - start, 0.01);
        EXPECT_NEAR(m.frameLoop.renderedFrames - drawn, 120 / kFastForwardDrawEvery, 1);

        SetFastForward(m, false);
        start = OneClock::now;
        drawn = m.frameLoop.renderedFrames;
        test::RunFrames(m, 60);
        EXPECT_NEAR(OneClock::now - start, 1.0, 0.05);
        EXPECT_NEAR(m.frameLoop.renderedFrames - drawn, setting.drawnOf60, 1);
    }
    SetProgramDirectory("");
}

TEST_F(SpeedRegulationTest, MidnightChargesNothingOnce) {
    OneClock::dayOffset = 86400 - OneClock::now - 0.005;  // 5 ms before midnight
    m.speed.timeBalance = 0;
    m.speed.lastTimer = TimeOfDay();
    const double before = OneClock::now;
    Frame(0.01);  // ends 5 ms after midnight
    EXPECT_NEAR(OneClock::now - before, 0.01 + 0.01667, 1e-4) << "the frame's own time went uncharged";
    EXPECT_NEAR(m.speed.timeBalance, 0, 1e-4);
    const Pace pace = FastFrames(2.0);
    EXPECT_NEAR(pace.frames, 120, 1);
    EXPECT_LT(pace.longest, 0.0175);
}

// Whatever came before, once the machine is fast again the game is back at
// 60 frames a second within a second, and stays there, every frame drawn.
TEST_F(SpeedRegulationTest, BackAt60FramesASecondAfterSlowOrLongFrames) {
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
        RestartSpeedRegulation(m);
        FastFrames(1.0);
        int drawn = 0;
        for (int i = 0; i < c.slowFrames; ++i) {
            Frame(c.slowSeconds);
            drawn += m.frameLoop.renderFrame ? 1 : 0;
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
        m.speed.holdFrameRate = held;
        m.speed.frameSkip = 4;
        RunFrame(m);
        RestartSpeedRegulation(m);
        const double start = OneClock::now;
        const int32_t drawnBefore = m.frameLoop.renderedFrames;
        for (int i = 0; i < 120; ++i) RunFrame(m);
        EXPECT_EQ(m.frameLoop.renderedFrames - drawnBefore, 30) << "one frame in four drawn";
        EXPECT_NEAR(OneClock::now - start, held ? 120 * 0.01667 : 120 * 0.002, 0.01);
    }
    SetPumpHandler(nullptr);
    SetSteadyClock(nullptr, nullptr);
    SetClockSource(nullptr);
}

}  // namespace
}  // namespace tp
