// The console's sound chip as the console has it: two pulse channels, the
// triangle, noise, the sample channel and the frame counter, run cycle by
// cycle of the chip's clock (the CPU's, 1789773 Hz). The chip only keeps
// time; whoever owns it says at which cycle each register access happens
// and how far to run, and the level changes go into a band-limited
// synthesizer at the cycle they happen.
//
// Each channel's timer counts down to its next clock. A channel whose
// output cannot change (silenced by its length counter, its envelope, the
// sweep's muting, or a sample channel with nothing to play) stops clocking
// until something wakes it, so a quiet chip costs almost nothing.
#pragma once

#include <cstdint>
#include <climits>
#include <span>

#include "core/StateField.h"
#include "sound/BandLimitedSynth.h"

namespace tp {

// The sample channel's memory reads, through the machine's bus.
using SampleMemoryRead = uint8_t (*)(void* context, uint16_t address);

// Channels in the order of their register blocks and of the $4015 bits.
enum class SoundChannel : int { Pulse1, Pulse2, Triangle, Noise, Sample };
constexpr int kSoundChannels = 5;

struct Envelope {
    bool start = false;
    bool loop = false;      // also the length counter's halt flag
    bool constant = false;  // the volume bits are the volume
    uint8_t setting = 0;    // the volume bits: the volume or the divider's period
    uint8_t divider = 0;
    uint8_t decay = 0;      // 15 down to 0
};

struct PulseChannel {
    uint8_t duty = 0;
    uint8_t step = 0;  // of the eight-step sequence
    uint16_t period = 0;
    int32_t countdown = 0;  // cycles to the next sequencer step
    uint8_t length = 0;
    Envelope envelope;
    bool sweepEnabled = false;
    bool sweepNegate = false;
    bool sweepReload = false;
    uint8_t sweepPeriod = 0;
    uint8_t sweepShift = 0;
    uint8_t sweepDivider = 0;
    uint8_t level = 0;  // output, 0-15
    // Follow from the rest (not stored): the volume heard and the cycles of
    // a sequencer step.
    uint8_t volume = 0;
    int32_t stepCycles = 2;
};

struct TriangleChannel {
    uint16_t period = 0;
    int32_t countdown = 0;
    uint8_t step = 0;  // of the 32-step sequence
    uint8_t length = 0;
    bool control = false;  // holds the linear counter and halts the length counter
    bool linearReload = false;
    uint8_t linearSetting = 0;
    uint8_t linear = 0;
    uint8_t level = 0;
};

struct NoiseChannel {
    bool shortMode = false;
    uint8_t periodIndex = 0;
    int32_t countdown = 0;
    uint16_t shifter = 1;  // 15 bits
    uint8_t length = 0;
    Envelope envelope;
    uint8_t level = 0;
    uint8_t volume = 0;  // follows from the envelope (not stored)
};

struct SampleChannel {
    bool irqEnabled = false;
    bool loop = false;
    uint8_t rateIndex = 0;
    int32_t countdown = 0;
    uint8_t level = 0;         // 0-127
    uint8_t addressSetting = 0;  // $4012
    uint8_t lengthSetting = 0;   // $4013
    uint16_t address = 0xC000;   // of the next byte read
    uint16_t bytesLeft = 0;
    uint8_t buffer = 0;
    bool bufferFull = false;
    uint8_t shifter = 0;
    uint8_t bitsLeft = 8;
    bool silent = true;
    bool irq = false;
};

struct FrameCounter {
    bool fiveStep = false;
    bool irqInhibit = false;
    bool irq = false;
    uint8_t step = 0;       // the next step of the sequence
    int32_t countdown = 0;  // cycles to it
    // A $4017 write restarts the sequence a few cycles after it; 0: none pending.
    int32_t restartCountdown = 0;
    uint8_t restartValue = 0;
};

constexpr int64_t kNoIrqYet = INT64_MAX;

struct SoundChip {
    PulseChannel pulse1, pulse2;
    TriangleChannel triangle;
    NoiseChannel noise;
    SampleChannel sample;
    FrameCounter frameCounter;
    uint8_t enabled = 0;  // $4015 bits 0-4 as written

    // The cycle the chip has run to. Not stored: a state is read back at
    // the cycle the machine is at.
    int64_t now = 0;
    // Channels heard (bit per SoundChannel); the others mix as silence.
    uint8_t audible = 0x1F;
    uint8_t heardMask[kSoundChannels] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // by channel: its level AND this
    float mixed = 0;  // the mixer's output at now
    int64_t irqDue = kNoIrqYet;  // see SoundIrqDue; follows from the rest

    BandLimitedSynth* synth = nullptr;  // not owned; none: levels go nowhere
    SampleMemoryRead readMemory = nullptr;
    void* readContext = nullptr;
};

// Power-on (everything silent, the frame counter in four-step mode with its
// interrupt allowed) or the reset button (the channels disabled, the frame
// counter restarted in its mode, the interrupt flags cleared); the chip's
// clock and connections stay.
void PowerOnSoundChip(SoundChip& chip);
void ResetSoundChip(SoundChip& chip);

// Runs the chip up to the cycle (never back).
void RunSoundChip(SoundChip& chip, int64_t cycle);
// A write to $4000-$4013, $4015 or $4017 at the cycle; other addresses do nothing.
void WriteSoundRegister(SoundChip& chip, int64_t cycle, uint16_t address, uint8_t value);
// $4015 at the cycle: length counters running, sample bytes left, the two
// interrupt flags. Clears the frame interrupt.
uint8_t ReadSoundStatus(SoundChip& chip, int64_t cycle);
// The chip's interrupt line: the frame counter's or the sample channel's flag.
inline bool SoundIrqAsserted(const SoundChip& chip) { return chip.frameCounter.irq || chip.sample.irq; }
// The earliest cycle at which running the chip could raise its interrupt
// line (kNoSoundIrq: not before a register access changes something), so
// that the machine runs it at the end of a scanline only when it must.
constexpr int64_t kNoSoundIrq = kNoIrqYet;
inline int64_t SoundIrqDue(const SoundChip& chip) { return chip.irqDue; }
// Whether the sample channel reads memory from now on, so that bank
// switches are worth running the chip up to first.
inline bool SoundReadsMemory(const SoundChip& chip) { return chip.sample.bytesLeft > 0; }
// Which channels are heard, from the cycle on.
void SetAudibleChannels(SoundChip& chip, uint8_t channels);

// What a save state stores of the chip, and a check that the stored values
// are ones a running chip has.
std::span<const StateField<SoundChip>> SoundChipStateFields();
// After the fields were read back, at the cycle: the levels and the
// mixer's output follow from them, without a step into the synthesizer
// (whose owner settles it at the new level).
void SoundChipStateRestored(SoundChip& chip, int64_t cycle);

}  // namespace tp
