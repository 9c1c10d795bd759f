// The frame loop: instructions scanline by scanline, and everything tied to
// the video timing.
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

// Speed regulation, in seconds of real time.
constexpr double kFrameSeconds = 0.01667;   // one frame; the regulation counts 0.01667, not 1/60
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

void EndOfFrame() {
    if (idleStartLine < kVblankLine && !spriteWritten) {
        idleStartLine += kIdleWindowLater;
    } else {
        if (idleStartLine > kIdleWindowEarlier) idleStartLine -= kIdleWindowEarlier;
        spriteWritten = false;
    }
    UpdateSound();
    scanline = 0;
    if (autoSpeed) {
        DecideAutoSpeedFrame();
    } else {
        renderFrame = frameSkip > 0 && frameCount % frameSkip == 0;
        if (holdFrameRate) RegulateFrameTime();
    }
    ppuStatus = 0;
}

}  // namespace

void RegulateFrameTime() {
    const double now = SecondsSinceMidnight();
    double elapsed = now - lastTimer;
    if (elapsed < 0) elapsed = 0;  // midnight
    // A gap too long for a frame is a pause, a dialog or a suspend, not a
    // slow game: it is taken as on time, so it leaves the balance alone.
    if (elapsed >= kLongestCharged) elapsed = kFrameSeconds;
    timeBalance += kFrameSeconds - elapsed;
    if (timeBalance > kMostAhead) timeBalance = kMostAhead;
    if (timeBalance < kMostBehind) timeBalance = kMostBehind;
    lastTimer = now;
    if (timeBalance < 0) return;
    // Ahead of real time: sleep to a deadline on the steady clock. The wait
    // belongs to this frame, so it is charged here and the next frame's time
    // starts after it; charged later, a wait over the longest gap would go
    // uncharged and every following wait would grow.
    const double start = SteadySeconds();
    WaitUntil(start + timeBalance);
    const double waited = SteadySeconds() - start;
    timeBalance -= waited - timeBalance < kLongestCharged ? waited : timeBalance;
    lastTimer = SecondsSinceMidnight();
}

void DecideAutoSpeedFrame() {
    RegulateFrameTime();
    renderFrame = true;
    if (timeBalance < kSkipBehind) {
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

void RestartSpeedRegulation() {
    timeBalance = 0;
    skipCredit = 0;
    lastRenderedFrame = frameCount;
    lastTimer = SecondsSinceMidnight();
}

void SelectAutoSpeed() {
    frameSkip = 1;
    autoSpeed = true;
    holdFrameRate = false;
    SetMenuCheck(MenuItem::AutoSpeed, true);
}

void FinishScanline() {
    AddWrapping(executedCycles, lineBudget);
    AddWrapping(nominalCycles, kNominalLineCycles);
    RenderScanline(scanline);
    if (auto step = loadedMapper->lineStep) step();

    if (scanline == kVblankLine) {
        if (renderFrame) PresentFrame();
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
        if (auto step = loadedMapper->blankLineStep) step();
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
