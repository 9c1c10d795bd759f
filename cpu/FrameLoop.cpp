// The frame loop: instructions scanline by scanline, and everything tied to
// the video timing.
#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "cpu/m6502Instruct.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"
#include "sound/pAPUMidi.h"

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

// Automatic speed, in seconds of real time.
constexpr double kFrameSeconds = 0.01667;   // one frame; the regulation counts 0.01667, not 1/60
constexpr double kLongestCharged = 0.2;     // a longer gap (a pause, a dialog) is not charged
constexpr double kMostAhead = 1.0;          // the longest wait
constexpr double kSkipBehind = -0.5;        // further behind than this, frames go undrawn
constexpr double kMostBehind = -1.25;       // what is counted of a larger lag
constexpr int32_t kMostFramesUndrawn = 6;   // at least every seventh frame is drawn

// The speed display reads and zeroes the cycle sums; without it (a headless
// run) they would overflow after some 75,000 frames, so they wrap instead.
void AddWrapping(int32_t& sum, int32_t amount) {
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(amount));
}

void EndOfFrame() {
    if (idleStartLine < kVblankLine && !spriteWritten) {
        idleStartLine += kIdleWindowLater;
    } else {
        if (idleStartLine > kIdleWindowEarlier) idleStartLine -= kIdleWindowEarlier;
        spriteWritten = false;
    }
    UpdateSound();
    scanline = 0;
    if (autoSpeed) DecideAutoSpeedFrame();
    else renderFrame = frameSkip > 0 && frameCount % frameSkip == 0;
    ppuStatus = 0;
}

}  // namespace

void PresentFrame(Machine& m) {
    // The information display names the mirroring as of the last frame shown.
    Cartridge& cartridge = m.cartridge;
    if (cartridge.mirroring == 0) cartridge.mirroringText = "Horizontal";
    else if (cartridge.mirroring == 1) cartridge.mirroringText = "Vertical";
    PresentFrame(m.presentation, m.ppu, m.frameLoop.frameCount);
}

void DecideAutoSpeedFrame() {
    double t = SecondsSinceMidnight();
    double elapsed = t - lastTimer;
    // A negative interval (midnight) is charged as nothing, a long one not at all.
    if (elapsed < 0) elapsed = 0;
    if (elapsed < kLongestCharged) timeBalance -= elapsed;
    renderFrame = true;
    timeBalance += kFrameSeconds;
    if (timeBalance > kMostAhead) timeBalance = kMostAhead;
    lastTimer = t;
    if (timeBalance >= 0) {
        // Ahead of real time: wait, on a steady clock, until real time has
        // caught up. The game sleeps through most of it.
        WaitUntil(SteadySeconds() + timeBalance);
    } else if (timeBalance < kSkipBehind) {
        if (timeBalance < kMostBehind) timeBalance = kMostBehind;
        // At least one whole unit a frame: every frame the seven-frame rule
        // allows goes undrawn.
        skipCredit += -kSkipBehind - timeBalance;
        if (skipCredit > 1) {
            skipCredit -= 1;
            renderFrame = false;
        }
    }
    if (frameCount - lastRenderedFrame > kMostFramesUndrawn) renderFrame = true;
    if (renderFrame) lastRenderedFrame = frameCount;
}

void SelectAutoSpeed() {
    frameSkip = 1;
    autoSpeed = true;
    SetMenuCheck(MenuItem::AutoSpeed, true);
}

void FinishScanline() {
    AddWrapping(executedCycles, lineBudget);
    AddWrapping(nominalCycles, kNominalLineCycles);
    RenderScanline(scanline);
    Cartridge& cartridge = transitionalMachine.cartridge;
    if (MapperLineStep step = cartridge.mapper->lineStep; step && step(cartridge, scanline, RenderingOn())) TakeIrq();

    if (scanline == kVblankLine) {
        if (renderFrame) PresentFrame(transitionalMachine);
        frameCount += 1;
        if (renderFrame) renderedFrames += 1;
        PumpEvents();
        SampleJoypad();
        MovieFrameStep();
    }
    if (scanline >= kVblankLine) {
        ppuStatus = kStatusVblank;  // the whole byte: the sprite-0 flag goes
        if (scanline == kVblankLine && (ppuCtrl & kCtrlNmi)) {
            if (idleDetect) idleCount[regPC & 0xFFFF] = 1;
            TakeNmi();
        }
        if (MapperLineStep step = cartridge.mapper->blankLineStep; step && step(cartridge, scanline, RenderingOn()))
            TakeIrq();
    }
    if (scanline == kLastLine) EndOfFrame();
    else scanline += 1;

    cycleCount -= lineBudget;
    if (!execAutoAdjust)
        lineBudget =
            (scanline >= kFullBudgetLine && cyclesPerLine <= kNominalLineCycles) ? kNominalLineCycles : cyclesPerLine;
}

void RunFrame() {
    int32_t frameAtEntry = frameCount;
    while (cpuPaused) PumpEvents();
    // Only the event delivery of line 240 can rebuild the tables, and the
    // call returns right after it.
    const bool compiled = OpcodeTablesHoldTheGrid();
    // Nothing an instruction does can count a frame or stop the game, so the
    // test before every instruction needs making only once a scanline.
    while (frameCount == frameAtEntry && romRunning) {
        RunScanlineInstructions(compiled);
        FinishScanline();
    }
}

}  // namespace tp
