// "Console sound" wired into the machine: the sound chip's clock against
// the frame loop's scanlines, register accesses dated by the cycle of the
// line they happen in, the chip's interrupt line, its memory reads through
// the bus, and the frame's samples handed to whoever listens.
//
// The chip counts the console's own cycles: a frame of 263 scanlines is
// 29780 of them whatever the execution setting gives the CPU, and a cycle
// within a line is placed by its share of the line's budget. So the pitch
// and the tempo are the console's, and a frame of sound is a console frame.
#pragma once

#include <cstdint>

#include "cpu/Opcodes.h"
#include "machine/CpuSteps.h"
#include "machine/Machine.h"
#include "sound/SoundChip.h"

namespace tp {

constexpr int64_t kSoundCyclesPerFrame = 29780;
constexpr int32_t kSoundLinesPerFrame = 263;

// The chip's cycle at the start of a line of the frame being run.
inline int64_t SoundLineStart(const Machine& m, int32_t line) {
    return m.sound.frameStartCycle + static_cast<int64_t>(line) * kSoundCyclesPerFrame / kSoundLinesPerFrame;
}

// Gives the chip its synthesizer and its memory reads; once, by the machine.
void ConnectSoundChip(Machine& m);

// The chip's cycle at the given cycles into the current scanline (clamped
// to the line), and at the end of the line.
int64_t SoundCycleAt(const Machine& m, int32_t lineCycles);
inline int64_t SoundCycleAtLineEnd(const Machine& m) { return SoundLineStart(m, m.ppu.scanline + 1); }

// Switches "Console sound" on (the notes stop and the chip starts from the
// registers the game last wrote) or off (the notes take over at the next
// frame).
void SetConsoleSound(Machine& m, bool on);
// The chip as at power-on (a game loaded) or after the reset button.
void PowerOnConsoleSound(Machine& m);
void ResetConsoleSound(Machine& m);
// The chip started from the registers the game last wrote, as switching it
// on does: for a state or a movie without the chip's own state.
void ResyncConsoleSound(Machine& m);
// After the chip's fields were read back from a state: its levels follow
// from them, and the synthesizer goes on from them without a thump.
void RestoredConsoleSound(Machine& m);
// After the machine's time was set back or forward (a state restored): the
// frame's clock made to meet the chip's.
void AnchorSoundClock(Machine& m);

// At the end of every scanline while the option is on: the chip run as far
// as its interrupt could rise, and the interrupt taken while it stands.
inline void FinishSoundLine(Machine& m) {
    SoundChip& chip = m.sound.chip;
    const int64_t end = SoundCycleAtLineEnd(m);
    if (SoundIrqDue(chip) <= end) RunSoundChip(chip, end);
    if (SoundIrqAsserted(chip) && !(m.cpu.p & kFlagI)) TakeIrq(m);
}
// At the end of line 240: the frame's samples to the sink, the channels
// heard as the menu says.
void FinishSoundFrame(Machine& m);

}  // namespace tp
