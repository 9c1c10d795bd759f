// The frame loop: instructions scanline by scanline, and everything tied to
// the video timing.
#include "machine/FrameLoop.h"

#include "cartridge/Mapper.h"
#include "machine/BatterySave.h"
#include "machine/ConsoleSound.h"
#include "machine/CpuSteps.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/Rewind.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"
#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"

namespace tp {

namespace {

constexpr int32_t kVblankLine = 240;  // the frame is counted and shown, input sampled, the NMI raised
constexpr int32_t kLastLine = 262;
// From this line on a scanline never gets fewer than the nominal cycles.
constexpr int32_t kFullBudgetLine = 218;

// Idle detection (the per-instruction step is the CPU's): the window of
// lines where waiting loops are charged starts 16 lines later after each
// frame that leaves sprite memory alone, and 8 earlier (not before line 8)
// after each frame that writes it.
constexpr int32_t kIdleWindowLater = 16;
constexpr int32_t kIdleWindowEarlier = 8;  // never before this line either

// Speed regulation, in seconds of real time.
constexpr double kLongestCharged = 0.2;     // a longer gap (a pause, a dialog, a suspend) counts as on time
constexpr double kMostAhead = 1.0;          // the longest wait
constexpr double kSkipBehind = -0.5;        // further behind than this, frames go undrawn
constexpr double kMostBehind = -1.25;       // what is counted of a larger lag
constexpr int32_t kMostFramesUndrawn = 6;   // at least every seventh frame is drawn

// The speed display reads and zeroes the cycle sums; without it (a headless
// run) they would overflow after some 75,000 frames, so they wrap instead.
void AddWrapping(int32_t& sum, int32_t amount) {
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(amount));
}

void EndOfFrame(Machine& m) {
    Cpu& cpu = m.cpu;
    Ppu& ppu = m.ppu;
    if (cpu.idleStartLine < kVblankLine && !ppu.spriteWritten) {
        cpu.idleStartLine += kIdleWindowLater;
    } else {
        if (cpu.idleStartLine > kIdleWindowEarlier) cpu.idleStartLine -= kIdleWindowEarlier;
        ppu.spriteWritten = false;
    }
    if (!m.sound.consoleSound) UpdateSound(m.sound, m.frameLoop.frameCount);
    ppu.scanline = 0;
    m.sound.frameStartCycle += kSoundCyclesPerFrame;
    if (m.speed.fastForward) {
        m.frameLoop.renderFrame = m.frameLoop.frameCount % kFastForwardDrawEvery == 0;
    } else if (m.speed.autoSpeed) {
        DecideAutoSpeedFrame(m);
    } else {
        m.frameLoop.renderFrame = m.speed.frameSkip > 0 && m.frameLoop.frameCount % m.speed.frameSkip == 0;
        if (m.speed.holdFrameRate) RegulateFrameTime(m.speed);
    }
    // A step back shows the frame it runs.
    if (m.rewind.stepping) m.frameLoop.renderFrame = true;
    ppu.status = 0;
}

// The frame's input. Out of line, so that the scanline's own path keeps its
// registers.
[[gnu::noinline]] void SampleJoypads(Machine& m) {
    const int32_t frameCount = m.frameLoop.frameCount;
    Joypad& joypad = m.joypad;
    if (joypad.sampler) joypad.sampler(joypad.samplerContext, joypad.buttons, frameCount);
    SecondJoypad& joypad2 = m.joypad2;
    if (joypad2.sampler) {
        uint8_t buttons[8];
        ButtonBytes(joypad2.pressed, buttons);
        joypad2.sampler(joypad2.samplerContext, buttons, frameCount);
        joypad2.pressed = PressedMask(buttons);
    }
}

// What is kept of each frame once it has run, where the window's commands
// run too.
void BetweenFrames(Machine& m) {
    BatterySaveFrameStep(m);
    RewindFrameStep(m);
}

// A mapper's interrupt counter steps after the line; it may raise an interrupt.
void StepMapper(Machine& m, MapperLineStep step) {
    if (step && step(m.cartridge, m.ppu.scanline, RenderingOn(m.ppu))) TakeIrq(m);
}

}  // namespace

void RegulateFrameTime(SpeedRegulation& speed) {
    const double now = SecondsSinceMidnight();
    double elapsed = now - speed.lastTimer;
    if (elapsed < 0) elapsed = 0;  // midnight
    // A gap too long for a frame is a pause, a dialog or a suspend, not a
    // slow game: it is taken as on time, so it leaves the balance alone.
    if (elapsed >= kLongestCharged) elapsed = kFrameSeconds;
    speed.timeBalance += kFrameSeconds - elapsed;
    if (speed.timeBalance > kMostAhead) speed.timeBalance = kMostAhead;
    if (speed.timeBalance < kMostBehind) speed.timeBalance = kMostBehind;
    speed.lastTimer = now;
    if (speed.timeBalance < 0) return;
    // Ahead of real time: wait to a deadline on the steady clock. The wait
    // belongs to this frame, so it is charged before the next frame's time
    // starts; charged later, a wait over the longest gap would go uncharged
    // and every following wait would grow.
    speed.waitStart = SteadySeconds();
    speed.waitUntil = speed.waitStart + speed.timeBalance;
    speed.waitDue = true;
    if (!speed.callerWaits) FinishFrameWait(speed);
}

void FinishFrameWait(SpeedRegulation& speed) {
    if (!speed.waitDue) return;
    speed.waitDue = false;
    // The caller's timer may wake a little before the deadline: the rest is slept.
    WaitUntil(speed.waitUntil);
    // From the end of the frame to now, whatever ran meanwhile: every moment
    // is charged once, either here or in the next frame's time.
    const double waited = SteadySeconds() - speed.waitStart;
    speed.timeBalance -= waited - speed.timeBalance < kLongestCharged ? waited : speed.timeBalance;
    speed.lastTimer = SecondsSinceMidnight();
}

void DecideAutoSpeedFrame(Machine& m) {
    SpeedRegulation& speed = m.speed;
    FrameLoop& loop = m.frameLoop;
    RegulateFrameTime(speed);
    loop.renderFrame = true;
    if (speed.timeBalance < kSkipBehind) {
        // At least one whole unit a frame: every frame the seven-frame rule
        // allows goes undrawn.
        speed.skipCredit += -kSkipBehind - speed.timeBalance;
        if (speed.skipCredit > 1) {
            speed.skipCredit -= 1;
            loop.renderFrame = false;
        }
    }
    if (loop.frameCount - speed.lastRenderedFrame > kMostFramesUndrawn) loop.renderFrame = true;
    if (loop.renderFrame) speed.lastRenderedFrame = loop.frameCount;
}

void RestartSpeedRegulation(Machine& m) {
    SpeedRegulation& speed = m.speed;
    speed.timeBalance = 0;
    speed.skipCredit = 0;
    speed.lastRenderedFrame = m.frameLoop.frameCount;
    speed.lastTimer = SecondsSinceMidnight();
    speed.waitDue = false;
}

void SelectAutoSpeed(Machine& m) {
    m.speed.frameSkip = 1;
    m.speed.autoSpeed = true;
    m.speed.holdFrameRate = false;
    SetMenuCheck(MenuItem::AutoSpeed, true);
}

void PresentFrame(Machine& m) {
    // The information display names the mirroring as of the last frame shown.
    Cartridge& cartridge = m.cartridge;
    if (cartridge.mirroring == 0) cartridge.mirroringText = "Horizontal";
    else if (cartridge.mirroring == 1) cartridge.mirroringText = "Vertical";
    PresentFrame(m.presentation, m.ppu, m.frameLoop.frameCount);
}

void FinishScanline(Machine& m) {
    Cpu& cpu = m.cpu;
    Ppu& ppu = m.ppu;
    FrameLoop& loop = m.frameLoop;
    AddWrapping(cpu.executedCycles, loop.lineBudget);
    AddWrapping(cpu.nominalCycles, kNominalLineCycles);
    RenderScanline(ppu, ppu.scanline, loop.renderFrame);
    StepMapper(m, m.cartridge.mapper->lineStep);
    if (m.sound.consoleSound) FinishSoundLine(m);

    // The window's commands run in the event delivery, and may change
    // anything of the machine: nothing is kept across it.
    if (ppu.scanline == kVblankLine) {
        if (m.sound.consoleSound) FinishSoundFrame(m);
        if (loop.renderFrame) PresentFrame(m);
        loop.frameCount += 1;
        if (loop.renderFrame) loop.renderedFrames += 1;
        EndLoopCheckFrame(cpu);
        if (loop.eventsBetweenFrames) {
            loop.restOfLine240Due = true;
            return;
        }
        PumpEvents();
    }
    FinishScanlineAfterEvents(m);
}

void FinishScanlineAfterEvents(Machine& m) {
    Cpu& cpu = m.cpu;
    Ppu& ppu = m.ppu;
    FrameLoop& loop = m.frameLoop;
    loop.restOfLine240Due = false;
    if (ppu.scanline == kVblankLine) {
        SampleJoypads(m);
        MovieFrameStep(m);
    }
    if (ppu.scanline >= kVblankLine) {
        // The coarse model stores the whole byte on every blank line: the
        // sprite-0 flag goes, and a read's clearing lasts a line. The console
        // raises the flag once, with the NMI.
        if (!ppu.accurate) ppu.status = kStatusVblank;
        else if (ppu.scanline == kVblankLine) ppu.status |= kStatusVblank;
        if (ppu.scanline == kVblankLine && (ppu.ctrl & kCtrlNmi)) {
            if (cpu.idleDetection) cpu.idleCounts[cpu.pc & 0xFFFF] = 1;
            TakeNmi(m);
        }
        StepMapper(m, m.cartridge.mapper->blankLineStep);
    }
    if (ppu.scanline == kLastLine) {
        EndOfFrame(m);
    } else {
        ppu.scanline += 1;
        if (ppu.accurate && ppu.scanline == kPreRenderLine)
            ppu.status &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0 | kStatusOverflow));
    }

    cpu.cycles -= loop.lineBudget;
    if (!loop.keepLineBudget)
        loop.lineBudget = (ppu.scanline >= kFullBudgetLine && loop.cyclesPerLine <= kNominalLineCycles)
                              ? kNominalLineCycles
                              : loop.cyclesPerLine;
}

void RunFrame(Machine& m) {
    FrameLoop& loop = m.frameLoop;
    // The line the caller's events interrupted ends first: a pause then
    // holds the game where it held it with the events delivered here.
    if (loop.restOfLine240Due && loop.running) {
        FinishScanlineAfterEvents(m);
        if (loop.running) BetweenFrames(m);
    }
    if (loop.eventsBetweenFrames) {
        if (loop.paused) return;
    } else {
        while (loop.paused) PumpEvents();
    }
    FinishFrameWait(m.speed);
    int32_t frameAtEntry = loop.frameCount;
    // Only the event delivery of line 240 can rebuild the tables, and the
    // call returns right after it.
    const bool compiled = OpcodeTablesHoldTheGrid(m.cpu);
    // Nothing an instruction does can count a frame or stop the game, so the
    // test before every instruction needs making only once a scanline.
    while (loop.frameCount == frameAtEntry && loop.running) {
        RunScanlineInstructions(m, compiled);
        FinishScanline(m);
    }
    // Stopped for the caller's events, the frame's end comes with the rest
    // of its line.
    if (loop.running && !loop.restOfLine240Due) BetweenFrames(m);
}

}  // namespace tp
