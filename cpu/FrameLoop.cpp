// The frame loop: instructions scanline by scanline, and everything tied to
// the video timing.
#include "cartridge/IrqCounters.h"
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "cpu/m6502Instruct.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"
#include "sound/pAPUMidi.h"

#include <chrono>

namespace tp {

namespace {

constexpr int32_t kNominalLineCycles = 114;

// The busy-wait stores must really happen: their time is the regulation.
volatile int32_t busyWaitTable[256];

// The speed display reads and zeroes the cycle sums; without it (a headless
// run) they would overflow after some 75,000 frames, so they wrap instead.
void AddWrapping(int32_t& sum, int32_t amount) {
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(amount));
}

void IdleStep(int32_t p) {
    p &= 0xFFFF;
    int32_t s = scanline;
    uint8_t& counter = idleCount[p];
    if (counter > 8) {
        if (s > 240 || s < idleStartLine) {
            counter = static_cast<uint8_t>(counter - 8);
        } else {
            cycleCount += s / 2;
            AddWrapping(executedCycles, -(s / 2));
        }
    }
    if (counter < 240 && s >= 231 && s <= 237) ++counter;
}

void MapperScanlineHook() {
    switch (mapperNumber) {
        case 4: Mapper4Scanline(scanline, ppuMask); break;
        case 6: Mapper6Scanline(); break;
        case 16:
            // Enabled at 0 the counter runs down without end; at its floor
            // (after some 38 hours) it stays, as it can never fire anyway.
            if (mapper16IrqEnabled != 0 && mapper16IrqCounter != INT32_MIN) {
                --mapper16IrqCounter;
                if (mapper16IrqCounter == 0) {
                    TakeIrq();
                    mapper16IrqEnabled = 0;
                }
            }
            break;
        case 17: Mapper17Scanline(); break;
        case 19: Mapper19Scanline(); break;
        case 24: Mapper24Scanline(); break;
        default: break;
    }
}

void EndOfFrame() {
    if (idleStartLine < 240 && !spriteWritten) {
        idleStartLine += 16;
    } else {
        if (idleStartLine > 8) idleStartLine -= 8;
        spriteWritten = false;
    }
    UpdateSound();
    scanline = 0;
    if (autoSpeed) DecideAutoSpeedFrame();
    else renderFrame = frameSkip > 0 && frameCount % frameSkip == 0;
    ppuStatus = 0;
}

}  // namespace

void DecideAutoSpeedFrame() {
    double t = SecondsSinceMidnight();
    double elapsed = t - lastTimer;
    // A negative interval (midnight) is charged as nothing; a long one (a
    // pause, a dialog) is not charged at all.
    if (elapsed < 0) elapsed = 0;
    if (elapsed < 0.2) timeBalance -= elapsed;
    renderFrame = true;
    timeBalance += 0.01667;
    if (timeBalance > 1.0) timeBalance = 1.0;
    lastTimer = t;
    if (timeBalance >= 0) {
        // Ahead of real time: busy-wait until real time has caught up. A fixed
        // count of stores takes a different time on every processor (a few
        // milliseconds on a current one, where games then ran at 150 frames a
        // second), so the wait is measured against a steady clock instead.
        using Clock = std::chrono::steady_clock;
        auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeBalance));
        int32_t outer = 0;
        do {
            for (int32_t inner = 0; inner <= 1000; ++inner) busyWaitTable[outer & 0xFF] = inner;
            ++outer;
        } while (Clock::now() < until);
    } else if (timeBalance < -0.5) {
        if (timeBalance < -1.25) timeBalance = -1.25;
        skipCredit += 0.5 - timeBalance;
        if (skipCredit > 1) {
            skipCredit -= 1;
            renderFrame = false;
        }
    }
    if (frameCount - lastRenderedFrame > 6) renderFrame = true;
    if (renderFrame) lastRenderedFrame = frameCount;
}

void SelectAutoSpeed() {
    frameSkip = 1;
    autoSpeed = true;
    SetMenuCheck(MenuItem::AutoSpeed, true);
}

void ExecuteOneInstruction() {
    if (instructionTraceHook) instructionTraceHook();
    opcode = CpuRead(regPC);
    regPC += 1;
    if (idleDetect) IdleStep(regPC);
    cycleCount += opCycles[opcode];
    ExecuteInstruction(opInstr[opcode]);
    ++instructionsExecuted;
}

void FinishScanline() {
    AddWrapping(executedCycles, lineBudget);
    AddWrapping(nominalCycles, kNominalLineCycles);
    RenderScanline(scanline);
    MapperScanlineHook();

    if (scanline == 240) {
        if (renderFrame) PresentFrame();
        frameCount += 1;
        if (renderFrame) renderedFrames += 1;
        PumpEvents();
        SampleJoypad();
        MovieFrameStep();
    }
    if (scanline >= 240) {
        ppuStatus = 0x80;
        if (scanline == 240 && (ppuCtrl & 0x80)) {
            if (idleDetect) idleCount[regPC & 0xFFFF] = 1;
            TakeNmi();
        }
        if (mapperNumber == 40 && mapper40IrqEnabled == 1) {
            mapper40IrqCounter = static_cast<uint8_t>((mapper40IrqCounter - 1) & 0x24);
            if (mapper40IrqCounter == 0) TakeIrq();
        }
    }
    if (scanline == 262) EndOfFrame();
    else scanline += 1;

    cycleCount -= lineBudget;
    if (!execAutoAdjust)
        lineBudget = (scanline >= 218 && cyclesPerLine <= kNominalLineCycles) ? kNominalLineCycles : cyclesPerLine;
}

void RunFrame() {
    int32_t frameAtEntry = frameCount;
    while (cpuPaused) PumpEvents();
    while (frameCount == frameAtEntry && romRunning) {
        ExecuteOneInstruction();
        if (cycleCount > lineBudget) FinishScanline();
    }
}

}  // namespace tp
