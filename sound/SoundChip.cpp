/*
 * Emulates a five-channel sound chip by jumping from one event to the next instead of stepping
 * through each cycle. RunSoundChip finds the nearest countdown, moves the clock there and lets the
 * channels that are due step. Mix then turns the channel levels into one output value and hands
 * the synthesizer the difference from the last one. Register accesses first run the chip to their
 * own cycle; a write then changes the registers, and Settle recomputes levels, cached volumes and
 * which channels clock. UpdateIrqDue follows each of these entry points, so the owner can read
 * when an interrupt may come. The field tables near the end describe what a save state holds, and
 * Settle rebuilds the rest.
 */
#include "sound/SoundChip.h"

#include <algorithm>
#include <array>

namespace tp {

namespace {

// A countdown that never runs out while the chip is in use: a channel that
// does not clock waits on it (the frame counter wakes or freezes channels
// far more often than this).
constexpr int32_t kNever = 1 << 30;

// Indexed by the top five bits of a length register write: 0x08 >> 3 is 1, which loads 254, the
// largest entry and the bound the save state check uses.
constexpr uint8_t kLengths[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                  12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};

// One row per duty setting. StepPulse lowers the step number, so a row is read from right to left.
constexpr uint8_t kDuty[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 1, 1},
};

// How many sequencer steps, counted back from each, until the duty's
// output changes: the steps between change nothing to hear.
constexpr auto kStepsToChange = [] {
    // Worked out at compile time, so the run loop only looks it up. For duty 0, step 0 needs 7
    // steps back to reach the 1 at index 1, while steps 1 and 2 each need just 1.
    std::array<std::array<uint8_t, 8>, 4> steps{};
    for (int duty = 0; duty < 4; ++duty)
        for (int step = 0; step < 8; ++step) {
            // The search ends because each duty row holds both a 0 and a 1. The mask wraps a
            // negative index round to the row's end.
            int k = 1;
            while (kDuty[duty][(step - k) & 7] == kDuty[duty][step]) ++k;
            steps[duty][step] = static_cast<uint8_t>(k);
        }
    return steps;
}();

// Both ends of the wave appear twice, at steps 15 and 16 and at steps 31 and 0, so those two moves
// leave the level as it was.
constexpr uint8_t kTriangleSteps[32] = {15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,
                                        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15};

// In CPU cycles.
constexpr int32_t kNoisePeriods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
// Cycles for one bit, not one byte: at index 15 a byte lasts 8 * 54 = 432 cycles.
constexpr int32_t kSampleRates[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};

// The frame counter's steps, in cycles after its restart, and the length
// of each sequence.
constexpr int32_t kFourSteps[4] = {7457, 14913, 22371, 29829};
// One cycle past the last step, so the gap from the last step round to the first is 1 + 7457 =
// 7458 cycles.
constexpr int32_t kFourStepPeriod = 29830;
constexpr int32_t kFiveSteps[5] = {7457, 14913, 22371, 29829, 37281};
constexpr int32_t kFiveStepPeriod = 37282;

// Declared here because the public functions call it above its definition, which sits in a later
// unnamed namespace; within one source file those are the same namespace.
void UpdateIrqDue(SoundChip& chip);

// The mixer: both pulses through one non-linear stage, the triangle, noise
// and sample channel through another.
struct MixerTables {
    // Sized for the largest sums Mix can form: 15 + 15 = 30 for the pulses, and 3 * 15 + 2 * 15 +
    // 127 = 202 for the others. Raising a channel's range means enlarging these.
    std::array<float, 31> pulse{};
    std::array<float, 203> others{};
    MixerTables() {
        // Entry 0 keeps its initial 0, since the formula would divide by zero there. One pulse at
        // 15 gives about 0.149 and two give about 0.258, less than double, which is why levels are
        // summed before the lookup.
        for (int n = 1; n < 31; ++n) pulse[n] = static_cast<float>(95.52 / (8128.0 / n + 100));
        for (int n = 1; n < 203; ++n) others[n] = static_cast<float>(163.67 / (24329.0 / n + 100));
    }
};

const MixerTables& Mixer() {
    // Built on the first call and shared by all chips afterwards.
    static const MixerTables tables;
    return tables;
}

uint8_t Volume(const Envelope& envelope) { return envelope.constant ? envelope.setting : envelope.decay; }

// Runs once per quarter frame. A pending start uses up the whole clock: it sets the decay to 15
// and reloads the divider without counting. After that the decay drops once every setting + 1
// clocks, so setting 0 lowers it on each clock and setting 3 on every fourth.
void ClockEnvelope(Envelope& envelope) {
    if (envelope.start) {
        envelope.start = false;
        envelope.decay = 15;
        envelope.divider = envelope.setting;
    } else if (envelope.divider == 0) {
        envelope.divider = envelope.setting;
        // At 0 the decay stays put unless the loop flag sends it back to 15.
        if (envelope.decay > 0) --envelope.decay;
        else if (envelope.loop) envelope.decay = 15;
    } else {
        --envelope.divider;
    }
}

// Stops at 0 instead of wrapping to 255, which would bring a silent channel back. The flag passed
// as halted is the envelope's loop flag for pulses and noise, and the control flag for the
// triangle.
void ClockLength(uint8_t& length, bool halted) {
    if (!halted && length > 0) --length;
}

// Pulse 1 subtracts one more when sweeping down than pulse 2 does.
int32_t SweepTarget(const PulseChannel& pulse, bool first) {
    // With period 256 and shift 2 the change is 64: up gives 320, down gives 191 on pulse 1 and
    // 192 on pulse 2. Signed arithmetic matters, because pulse 1 with shift 0 and negate gives -1,
    // which must not read as a huge period.
    const int32_t change = pulse.period >> pulse.sweepShift;
    return pulse.sweepNegate ? pulse.period - change - (first ? 1 : 0) : pulse.period + change;
}

// The sweep silences a channel whose period is too short, or whose target
// lies past the timer's range, whether it sweeps or not.
bool SweepMutes(const PulseChannel& pulse, bool first) {
    // With shift 0 and no negate the target is twice the period, so a period of 0x400 or more is
    // muted even while the sweep is disabled.
    return pulse.period < 8 || SweepTarget(pulse, first) > 0x7FF;
}

void ClockSweep(PulseChannel& pulse, bool first) {
    // The divider is tested before it is reloaded below, so a pending reload does not hold back a
    // sweep that is due on this clock. Requiring a nonzero shift and a period of at least 8 also
    // keeps the stored target from going negative.
    if (pulse.sweepDivider == 0 && pulse.sweepEnabled && pulse.sweepShift != 0 && !SweepMutes(pulse, first))
        pulse.period = static_cast<uint16_t>(SweepTarget(pulse, first));
    if (pulse.sweepDivider == 0 || pulse.sweepReload) {
        pulse.sweepDivider = pulse.sweepPeriod;
        pulse.sweepReload = false;
    } else {
        --pulse.sweepDivider;
    }
}

// The duty's current output is left out on purpose: a pulse in the low part of its wave still has
// to clock to reach the high part.
bool PulseSounds(const PulseChannel& pulse, bool first) {
    return pulse.length > 0 && !SweepMutes(pulse, first) && Volume(pulse.envelope) > 0;
}
uint8_t PulseLevel(const PulseChannel& pulse, bool first) {
    return PulseSounds(pulse, first) && kDuty[pulse.duty][pulse.step] ? Volume(pulse.envelope) : 0;
}
// Periods below 2 are far above hearing, and the console's filters leave
// nothing of them; the sequencer holds instead of drawing them.
bool TriangleMoves(const TriangleChannel& triangle) {
    return triangle.length > 0 && triangle.linear > 0 && triangle.period >= 2;
}
bool NoiseSounds(const NoiseChannel& noise) { return noise.length > 0 && Volume(noise.envelope) > 0; }
// Bit 0 of the shift register set means silence, clear means the envelope's volume. StepNoise
// applies the same rule using the cached volume.
uint8_t NoiseLevel(const NoiseChannel& noise) {
    return NoiseSounds(noise) && !(noise.shifter & 1) ? Volume(noise.envelope) : 0;
}
// A silent channel with a byte waiting still has to clock, because ClockSample moves the buffer
// into the shifter only when its bit count runs out.
bool SampleMoves(const SampleChannel& sample) { return !sample.silent || sample.bufferFull || sample.bytesLeft > 0; }

// A channel that starts clocking again starts a whole timer period; one
// that stops waits on kNever.
void Wake(int32_t& countdown, bool moves, int32_t period) {
    // The test uses half of kNever because a waiting countdown is lowered during a run along with
    // the others. A channel already clocking keeps its countdown, so a new period takes effect
    // from its next step.
    if (!moves) countdown = kNever;
    else if (countdown >= kNever / 2) countdown = period;
}

// Setting 0 starts at 0xC000 with 1 byte; setting 255 starts at 0xFFC0, and a length setting of
// 255 gives 4081 bytes. Also used to begin the next round of a looping sample.
void StartSample(SampleChannel& sample) {
    sample.address = static_cast<uint16_t>(0xC000 + sample.addressSetting * 64);
    sample.bytesLeft = static_cast<uint16_t>(sample.lengthSetting * 16 + 1);
}

// The memory reader fills the empty buffer with the next byte of the sample.
void FetchSample(SoundChip& chip) {
    SampleChannel& sample = chip.sample;
    if (sample.bufferFull || sample.bytesLeft == 0) return;
    // Without a reader the byte counts as 0, and the address and byte count still advance, so
    // timing and interrupts stay the same.
    sample.buffer = chip.readMemory ? chip.readMemory(chip.readContext, sample.address) : 0;
    sample.bufferFull = true;
    // Past the top of memory the address continues at 0x8000, which keeps it within the range the
    // save state accepts.
    sample.address = sample.address == 0xFFFF ? 0x8000 : static_cast<uint16_t>(sample.address + 1);
    // The end is noticed when the last byte is fetched, before it has been played. A looping
    // sample refills its count here and so raises no interrupt.
    if (--sample.bytesLeft == 0) {
        if (sample.loop) StartSample(sample);
        else if (sample.irqEnabled) sample.irq = true;
    }
}

// Callers must set chip.now to the cycle of the change first, because the step is placed there.
void Mix(SoundChip& chip) {
    const MixerTables& tables = Mixer();
    // Each mask byte is 0xFF or 0, so a muted channel adds 0 to the index without a branch while
    // its own level and timer carry on.
    const uint8_t* heard = chip.heardMask;
    const float mixed = tables.pulse[(chip.pulse1.level & heard[0]) + (chip.pulse2.level & heard[1])] +
                        tables.others[3 * (chip.triangle.level & heard[2]) + 2 * (chip.noise.level & heard[3]) +
                                      (chip.sample.level & heard[4])];
    // An unchanged output adds no step, so calling this after changes that cancel out costs just
    // the lookup. The output is remembered even without a synthesizer, so one attached later gets
    // differences from the right value.
    if (mixed != chip.mixed) {
        if (chip.synth) AddStep(*chip.synth, chip.now, mixed - chip.mixed);
        chip.mixed = mixed;
    }
}

// After anything but a timer clock changed a channel: its level, and
// whether it clocks.
void Settle(SoundChip& chip) {
    // Must follow each change to registers, lengths, envelopes or sweeps. StepPulse and StepNoise
    // use the volume and step length cached here and would otherwise play old values.
    PulseChannel* pulses[2] = {&chip.pulse1, &chip.pulse2};
    for (int i = 0; i < 2; ++i) {
        PulseChannel& pulse = *pulses[i];
        pulse.volume = Volume(pulse.envelope);
        pulse.stepCycles = 2 * (pulse.period + 1);
        pulse.level = PulseLevel(pulse, i == 0);
        Wake(pulse.countdown, PulseSounds(pulse, i == 0), pulse.stepCycles);
    }
    TriangleChannel& triangle = chip.triangle;
    // A stopped triangle keeps the level of the step it halted on instead of falling to 0, so
    // stopping it adds no jump.
    triangle.level = kTriangleSteps[triangle.step];
    Wake(triangle.countdown, TriangleMoves(triangle), triangle.period + 1);
    NoiseChannel& noise = chip.noise;
    noise.volume = Volume(noise.envelope);
    noise.level = NoiseLevel(noise);
    Wake(noise.countdown, NoiseSounds(noise), kNoisePeriods[noise.periodIndex]);
    SampleChannel& sample = chip.sample;
    Wake(sample.countdown, SampleMoves(sample), kSampleRates[sample.rateIndex]);
    // Last, so that all changes made together reach the synthesizer as a single step.
    Mix(chip);
}

void QuarterFrame(SoundChip& chip) {
    ClockEnvelope(chip.pulse1.envelope);
    ClockEnvelope(chip.pulse2.envelope);
    ClockEnvelope(chip.noise.envelope);
    TriangleChannel& triangle = chip.triangle;
    // Reloading replaces counting on this clock. While the control flag is set the reload flag
    // stays up, so the linear counter is refilled each quarter frame; once control is cleared, one
    // more reload happens and counting begins.
    if (triangle.linearReload) triangle.linear = triangle.linearSetting;
    else if (triangle.linear > 0) --triangle.linear;
    if (!triangle.control) triangle.linearReload = false;
}

// Lengths and sweeps are clocked together here, and the caller must run Settle afterwards, since a
// length reaching 0 or a new period can stop a pulse.
void HalfFrame(SoundChip& chip) {
    ClockLength(chip.pulse1.length, chip.pulse1.envelope.loop);
    ClockLength(chip.pulse2.length, chip.pulse2.envelope.loop);
    ClockLength(chip.triangle.length, chip.triangle.control);
    ClockLength(chip.noise.length, chip.noise.envelope.loop);
    ClockSweep(chip.pulse1, true);
    ClockSweep(chip.pulse2, false);
}

// Expects counter.step to be the step just taken, so it has to be called before the step advances.
// In four-step mode step 0 gives 14913 - 7457 = 7456, and step 3 wraps to 29830 - 29829 + 7457 =
// 7458.
int32_t StepGap(const FrameCounter& counter) {
    const int32_t* steps = counter.fiveStep ? kFiveSteps : kFourSteps;
    const int count = counter.fiveStep ? 5 : 4;
    const int32_t period = counter.fiveStep ? kFiveStepPeriod : kFourStepPeriod;
    const int done = counter.step;  // the step just taken
    return done + 1 < count ? steps[done + 1] - steps[done] : period - steps[done] + steps[0];
}

void StepFrameCounter(SoundChip& chip) {
    FrameCounter& counter = chip.frameCounter;
    const int step = counter.step;
    // Five-step mode does nothing at step 3, clocks lengths and sweeps at steps 1 and 4, and
    // raises no interrupt. Four-step mode clocks envelopes at every step and raises the flag at
    // step 3 unless inhibited.
    if (counter.fiveStep) {
        if (step != 3) QuarterFrame(chip);
        if (step == 1 || step == 4) HalfFrame(chip);
    } else {
        QuarterFrame(chip);
        if (step == 1 || step == 3) HalfFrame(chip);
        if (step == 3 && !counter.irqInhibit) counter.irq = true;
    }
    counter.countdown = StepGap(counter);
    counter.step = static_cast<uint8_t>((step + 1) % (counter.fiveStep ? 5 : 4));
    Settle(chip);
}

// The sequence starts over in the mode last written; the five-step mode
// clocks everything at once.
void RestartFrameCounter(SoundChip& chip) {
    FrameCounter& counter = chip.frameCounter;
    // Back to waiting, so that one $4017 write causes one restart.
    counter.restartCountdown = kNever;
    counter.fiveStep = counter.restartValue & 0x80;
    counter.step = 0;
    // Both sequences take their first step at 7457, so the four-step table serves either mode.
    counter.countdown = kFourSteps[0];
    if (counter.fiveStep) {
        QuarterFrame(chip);
        HalfFrame(chip);
        Settle(chip);
    }
}

// A pulse while the chip runs: the cycles to the next change of its output,
// which the steps of its sequence up to that change take at once. Only a
// channel that clocks reaches a countdown of 0: the others wait on kNever,
// which no run spans.
struct RunningPulse {
    int32_t countdown;
    uint8_t steps;
};

RunningPulse StartRunning(const PulseChannel& pulse) {
    // A waiting pulse must not have sequence steps added to its countdown, or it would no longer
    // sit at or below kNever.
    if (pulse.countdown >= kNever / 2) return {kNever, 1};
    const uint8_t steps = kStepsToChange[pulse.duty][pulse.step];
    // With duty 0 at step 0, 200 cycles a step and 50 left, the next audible change is 7 steps
    // off: 50 + 6 * 200 = 1250 cycles.
    return {pulse.countdown + (steps - 1) * pulse.stepCycles, steps};
}

// Back to one step at a time: the step the sequence is at, and the cycles
// to the next.
void StopRunning(PulseChannel& pulse, RunningPulse running) {
    if (running.countdown >= kNever / 2) {
        pulse.countdown = running.countdown;
        return;
    }
    // Continuing that example 300 cycles later: 950 remain, so 949 / 200 + 1 = 5 steps are left
    // and 2 are done. The step becomes (0 - 2) & 7 = 6, with 950 - 4 * 200 = 150 cycles to the
    // next. Subtracting 1 before dividing keeps an exact multiple from counting as an extra step.
    const int32_t left = (running.countdown - 1) / pulse.stepCycles + 1;  // steps, the next included
    pulse.step = static_cast<uint8_t>((pulse.step - (running.steps - left)) & 7);
    pulse.countdown = running.countdown - (left - 1) * pulse.stepCycles;
}

// The change itself; true when the level changed (a duty rewritten can
// leave it as it was).
bool StepPulse(PulseChannel& pulse, RunningPulse& running) {
    // Takes the whole jump at once. Length and muting need no test here, because Settle leaves a
    // silenced pulse waiting and it never comes due.
    pulse.step = static_cast<uint8_t>((pulse.step - running.steps) & 7);
    const uint8_t level = kDuty[pulse.duty][pulse.step] ? pulse.volume : 0;
    const bool changed = level != pulse.level;
    pulse.level = level;
    running.steps = kStepsToChange[pulse.duty][pulse.step];
    running.countdown = running.steps * pulse.stepCycles;
    return changed;
}

// A timer's step; true when the level changed.

bool StepTriangle(TriangleChannel& triangle) {
    triangle.step = static_cast<uint8_t>((triangle.step + 1) & 31);
    triangle.level = kTriangleSteps[triangle.step];
    return true;
}

bool StepNoise(NoiseChannel& noise) {
    // The new top bit is bit 0 XOR bit 1, or bit 6 in short mode. From 1 in long mode the feedback
    // is 1 and the register becomes 0x4000, whose clear bit 0 lets the volume through. A register
    // of 0 would feed back 0 forever, so the state check starts at 1.
    const uint16_t feedback = (noise.shifter ^ (noise.shifter >> (noise.shortMode ? 6 : 1))) & 1;
    noise.shifter = static_cast<uint16_t>((noise.shifter >> 1) | (feedback << 14));
    const uint8_t level = noise.shifter & 1 ? 0 : noise.volume;
    const bool changed = level != noise.level;
    noise.level = level;
    return changed;
}

// Handles one bit of the sample. It works on the chip's stored fields, so the run loop must store
// its local countdowns before the call.
bool ClockSample(SoundChip& chip) {
    SampleChannel& sample = chip.sample;
    sample.countdown = kSampleRates[sample.rateIndex];
    const uint8_t before = sample.level;
    if (!sample.silent) {
        if (sample.shifter & 1) {
            // A step that would leave 0-127 is skipped, not clamped: 126 stays 126 on a 1 bit, and
            // 1 stays 1 on a 0 bit.
            if (sample.level <= 125) sample.level += 2;
        } else if (sample.level >= 2) {
            sample.level -= 2;
        }
    }
    sample.shifter >>= 1;
    // Every eighth bit the waiting byte moves into the shifter. The buffer must be marked empty
    // before FetchSample, which returns at once when it is full; refilling right away keeps one
    // byte in reserve.
    if (--sample.bitsLeft == 0) {
        sample.bitsLeft = 8;
        if (sample.bufferFull) {
            sample.silent = false;
            sample.shifter = sample.buffer;
            sample.bufferFull = false;
            FetchSample(chip);
        } else {
            sample.silent = true;
        }
    }
    // The last bit of the last byte: nothing more to clock.
    if (!SampleMoves(sample)) sample.countdown = kNever;
    return sample.level != before;
}

// The low six bits of $4000, $4004 and $400C.
void WriteEnvelope(Envelope& envelope, uint8_t value) {
    envelope.loop = value & 0x20;
    envelope.constant = value & 0x10;
    envelope.setting = value & 0x0F;
}

void WritePulse(SoundChip& chip, PulseChannel& pulse, int reg, uint8_t value, int channel) {
    switch (reg) {
        case 0:
            pulse.duty = value >> 6;
            WriteEnvelope(pulse.envelope, value);
            break;
        case 1:
            pulse.sweepEnabled = value & 0x80;
            pulse.sweepPeriod = (value >> 4) & 7;
            pulse.sweepNegate = value & 0x08;
            pulse.sweepShift = value & 7;
            // The new sweep period is loaded at the next half frame, not at the write.
            pulse.sweepReload = true;
            break;
        case 2: pulse.period = static_cast<uint16_t>((pulse.period & 0x700) | value); break;
        default:
            pulse.period = static_cast<uint16_t>((pulse.period & 0xFF) | ((value & 7) << 8));
            // A disabled channel ignores the length, though the period, the sequence restart and
            // the envelope start below still apply.
            if (chip.enabled & (1 << channel)) pulse.length = kLengths[value >> 3];
            pulse.step = 0;
            pulse.envelope.start = true;
            break;
    }
}

// Changes registers only. It neither advances time nor updates levels, so callers must bring the
// chip to the right cycle beforehand and run Settle afterwards.
void WriteRegister(SoundChip& chip, uint16_t address, uint8_t value) {
    TriangleChannel& triangle = chip.triangle;
    NoiseChannel& noise = chip.noise;
    SampleChannel& sample = chip.sample;
    switch (address) {
        case 0x4000: case 0x4001: case 0x4002: case 0x4003:
            WritePulse(chip, chip.pulse1, address & 3, value, 0);
            break;
        case 0x4004: case 0x4005: case 0x4006: case 0x4007:
            WritePulse(chip, chip.pulse2, address & 3, value, 1);
            break;
        case 0x4008:
            triangle.control = value & 0x80;
            triangle.linearSetting = value & 0x7F;
            break;
        case 0x400A: triangle.period = static_cast<uint16_t>((triangle.period & 0x700) | value); break;
        case 0x400B:
            triangle.period = static_cast<uint16_t>((triangle.period & 0xFF) | ((value & 7) << 8));
            if (chip.enabled & 0x04) triangle.length = kLengths[value >> 3];
            // The linear counter itself is filled at the next quarter frame, so a stopped triangle
            // may stay still until then.
            triangle.linearReload = true;
            break;
        case 0x400C: WriteEnvelope(noise.envelope, value); break;
        case 0x400E:
            noise.shortMode = value & 0x80;
            noise.periodIndex = value & 0x0F;
            break;
        case 0x400F:
            if (chip.enabled & 0x08) noise.length = kLengths[value >> 3];
            noise.envelope.start = true;
            break;
        case 0x4010:
            sample.irqEnabled = value & 0x80;
            if (!sample.irqEnabled) sample.irq = false;
            sample.loop = value & 0x40;
            sample.rateIndex = value & 0x0F;
            break;
        // Sets the output directly, even while a sample plays; later bits move up or down from
        // this value.
        case 0x4011: sample.level = value & 0x7F; break;
        case 0x4012: sample.addressSetting = value; break;
        case 0x4013: sample.lengthSetting = value; break;
        case 0x4015:
            // Clearing a bit empties that channel's length at once. Setting it just allows a later
            // length write, so enabling alone starts no pulse, triangle or noise.
            chip.enabled = value & 0x1F;
            if (!(value & 0x01)) chip.pulse1.length = 0;
            if (!(value & 0x02)) chip.pulse2.length = 0;
            if (!(value & 0x04)) triangle.length = 0;
            if (!(value & 0x08)) noise.length = 0;
            // Setting the bit while bytes remain leaves the sample running; it starts over only
            // from an empty count. Clearing it drops the unread bytes, but a byte already in the
            // buffer or shifter still plays out.
            if (!(value & 0x10)) {
                sample.bytesLeft = 0;
            } else if (sample.bytesLeft == 0) {
                StartSample(sample);
                FetchSample(chip);
            }
            sample.irq = false;
            break;
        case 0x4017: {
            FrameCounter& counter = chip.frameCounter;
            // The inhibit bit works at once, while the mode bit waits in restartValue for the
            // restart.
            counter.irqInhibit = value & 0x40;
            if (counter.irqInhibit) counter.irq = false;
            // The sequence restarts 3 or 4 cycles later, by the write's
            // place in the chip's two-cycle beat.
            counter.restartValue = value;
            // A second write before the restart replaces both the value and the countdown, so one
            // restart happens, in the newer mode.
            counter.restartCountdown = (chip.now & 1) ? 4 : 3;
            break;
        }
        default: break;
    }
}

}  // namespace

void PowerOnSoundChip(SoundChip& chip) {
    // Starting from a default chip resets every register without naming each one. A new field that
    // should survive power-on has to be copied here as well.
    SoundChip fresh;
    fresh.now = chip.now;
    fresh.audible = chip.audible;
    std::copy(chip.heardMask, chip.heardMask + kSoundChannels, fresh.heardMask);
    fresh.synth = chip.synth;
    fresh.readMemory = chip.readMemory;
    fresh.readContext = chip.readContext;
    fresh.frameCounter.countdown = kFourSteps[0];
    fresh.frameCounter.restartCountdown = kNever;
    fresh.pulse1.countdown = fresh.pulse2.countdown = kNever;
    fresh.triangle.countdown = fresh.noise.countdown = fresh.sample.countdown = kNever;
    // The old output is kept so that Settle sends the synthesizer the difference to the power-on
    // level. That level is not zero, as the triangle rests at step 0 with level 15.
    fresh.mixed = chip.mixed;
    chip = fresh;
    Settle(chip);
    UpdateIrqDue(chip);
}

void ResetSoundChip(SoundChip& chip) {
    WriteRegister(chip, 0x4015, 0);
    FrameCounter& counter = chip.frameCounter;
    counter.irq = false;
    // RestartFrameCounter takes its mode from this value, so it is rebuilt from the current flags.
    // A $4017 write still waiting is dropped, and the restart happens now instead of a few cycles
    // later.
    counter.restartValue = static_cast<uint8_t>((counter.fiveStep ? 0x80 : 0) | (counter.irqInhibit ? 0x40 : 0));
    RestartFrameCounter(chip);
    // The restart settles the chip only in five-step mode, so the cleared lengths need this call
    // in four-step mode.
    Settle(chip);
    UpdateIrqDue(chip);
}

void RunSoundChip(SoundChip& chip, int64_t cycle) {
    PulseChannel& pulse1 = chip.pulse1;
    PulseChannel& pulse2 = chip.pulse2;
    TriangleChannel& triangle = chip.triangle;
    NoiseChannel& noise = chip.noise;
    SampleChannel& sample = chip.sample;
    FrameCounter& counter = chip.frameCounter;
    // The clock and the countdowns stay in registers while the channels
    // step; the rarer events (a sample bit, the frame counter) go through
    // the chip.
    int64_t now = chip.now;
    RunningPulse running1 = StartRunning(pulse1), running2 = StartRunning(pulse2);
    int32_t toTriangle = triangle.countdown;
    int32_t toNoise = noise.countdown, toSample = sample.countdown;
    int32_t toFrameStep = counter.countdown, toRestart = counter.restartCountdown;
    // Writes the local copies back to the chip, turning the pulses' long jumps into single steps.
    // It must run before any function that reads or changes the chip's countdowns, and load must
    // follow it, or those changes would be lost.
    auto store = [&] {
        chip.now = now;
        StopRunning(pulse1, running1);
        StopRunning(pulse2, running2);
        triangle.countdown = toTriangle;
        noise.countdown = toNoise;
        sample.countdown = toSample;
        counter.countdown = toFrameStep;
        counter.restartCountdown = toRestart;
    };
    auto load = [&] {
        running1 = StartRunning(pulse1);
        running2 = StartRunning(pulse2);
        toTriangle = triangle.countdown;
        toNoise = noise.countdown;
        toSample = sample.countdown;
        toFrameStep = counter.countdown;
        toRestart = counter.restartCountdown;
    };
    // A cycle at or before the present skips the loop, so the clock does not go back.
    while (now < cycle) {
        const int64_t left = cycle - now;
        // Limits a very long run to what 32 bits hold; the loop goes round again for the rest.
        int32_t step = left < kNever ? static_cast<int32_t>(left) : kNever;
        step = std::min(step, std::min(running1.countdown, running2.countdown));
        step = std::min(step, std::min(toTriangle, toNoise));
        step = std::min(step, std::min(toSample, std::min(toFrameStep, toRestart)));
        // The step is the smallest countdown, so none passes below 0 and each event is found by
        // testing for exactly 0. Several can come due in the same cycle.
        now += step;
        running1.countdown -= step;
        running2.countdown -= step;
        toTriangle -= step;
        toNoise -= step;
        toSample -= step;
        toFrameStep -= step;
        toRestart -= step;
        bool changed = false;
        if (running1.countdown == 0) changed |= StepPulse(pulse1, running1);
        if (running2.countdown == 0) changed |= StepPulse(pulse2, running2);
        if (toTriangle == 0) {
            toTriangle = triangle.period + 1;
            changed |= StepTriangle(triangle);
        }
        if (toNoise == 0) {
            toNoise = kNoisePeriods[noise.periodIndex];
            changed |= StepNoise(noise);
        }
        if (toSample == 0 || toFrameStep == 0 || toRestart == 0) {
            store();
            if (toSample == 0) changed |= ClockSample(chip);
            if (toRestart == 0) RestartFrameCounter(chip);
            // Tests the chip's own countdown, not the local copy: a restart in this cycle has just
            // set it to 7457, so the restart replaces a frame step that was due at the same
            // moment.
            if (counter.countdown == 0) StepFrameCounter(chip);
            load();
        }
        if (changed) {
            // The mixer places its step at chip.now, which lags behind the local clock between
            // stores. Channels that changed in the same cycle share one mix.
            chip.now = now;
            Mix(chip);
        }
    }
    store();
    // A channel that waits stays exactly at kNever, so that a stored chip
    // reads back byte for byte.
    for (int32_t* countdown : {&pulse1.countdown, &pulse2.countdown, &triangle.countdown, &noise.countdown,
                               &sample.countdown, &counter.restartCountdown})
        if (*countdown >= kNever / 2) *countdown = kNever;
    UpdateIrqDue(chip);
}

void WriteSoundRegister(SoundChip& chip, int64_t cycle, uint16_t address, uint8_t value) {
    // Runs first under the old registers, so that the write affects nothing before its own cycle.
    RunSoundChip(chip, cycle);
    WriteRegister(chip, address, value);
    Settle(chip);
    UpdateIrqDue(chip);
}

uint8_t ReadSoundStatus(SoundChip& chip, int64_t cycle) {
    // Length counters and flags have to be current before they are read, including events due at
    // this very cycle.
    RunSoundChip(chip, cycle);
    uint8_t status = 0;
    if (chip.pulse1.length > 0) status |= 0x01;
    if (chip.pulse2.length > 0) status |= 0x02;
    if (chip.triangle.length > 0) status |= 0x04;
    if (chip.noise.length > 0) status |= 0x08;
    if (chip.sample.bytesLeft > 0) status |= 0x10;
    if (chip.frameCounter.irq) status |= 0x40;
    if (chip.sample.irq) status |= 0x80;
    // Cleared after being copied into the status, so the reader sees it once. The sample flag
    // stays up until $4010 or $4015 is written.
    chip.frameCounter.irq = false;
    UpdateIrqDue(chip);
    return status;
}

namespace {

// Gives a lower bound by taking the earliest of the possible sources. Right after a four-step
// restart it counts 7457 + (29829 - 7457) = 29829 cycles ahead; at step 2 with 100 cycles left it
// counts 100 + (29829 - 22371) = 7558. A flag already up adds no new time.
void UpdateIrqDue(SoundChip& chip) {
    const FrameCounter& counter = chip.frameCounter;
    const SampleChannel& sample = chip.sample;
    int64_t due = kNoSoundIrq;
    // The sample channel's last byte: soon enough to look at every line.
    if (sample.irqEnabled && !sample.loop && sample.bytesLeft > 0 && !sample.irq) due = chip.now;
    // A restart changes the sequence: look again when it has happened.
    if (counter.restartCountdown < kNever / 2) due = std::min(due, chip.now + counter.restartCountdown);
    // The four-step sequence raises the flag at its last step.
    if (!counter.fiveStep && !counter.irqInhibit && !counter.irq)
        due = std::min(due, chip.now + counter.countdown + (kFourSteps[3] - kFourSteps[counter.step]));
    chip.irqDue = due;
}

}  // namespace

// Does not run the chip: the change lands at the cycle already reached, so run it to the wanted
// cycle first. Muted channels keep clocking and come back in the right phase.
void SetAudibleChannels(SoundChip& chip, uint8_t channels) {
    chip.audible = channels & 0x1F;
    for (int c = 0; c < kSoundChannels; ++c) chip.heardMask[c] = (chip.audible >> c) & 1 ? 0xFF : 0;
    Mix(chip);
}

namespace {

template <int32_t High>
constexpr StateValueCheck kUpTo = Within<0, High>;
constexpr StateValueCheck kFlag = Within<0, 1>;

// Pastes the channel's name into member pointers, and decltype finds its type, so the pulses and
// the noise channel can share one list.
#define TP_ENVELOPE_FIELDS(channel)                                                        \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::start>(kFlag),    \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::loop>(kFlag),     \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::constant>(kFlag), \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::setting>(kUpTo<15>), \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::divider>(kUpTo<15>), \
    Field<1, &SoundChip::channel, &decltype(SoundChip::channel)::envelope, &Envelope::decay>(kUpTo<15>)

// The level, volume and step length are left out because Settle derives them from these fields.
#define TP_PULSE_FIELDS(channel)                                                       \
    Field<1, &SoundChip::channel, &PulseChannel::duty>(kUpTo<3>),                      \
    Field<1, &SoundChip::channel, &PulseChannel::step>(kUpTo<7>),                      \
    Field<2, &SoundChip::channel, &PulseChannel::period>(kUpTo<0x7FF>),                \
    Field<4, &SoundChip::channel, &PulseChannel::countdown>(kUpTo<kNever>),            \
    Field<1, &SoundChip::channel, &PulseChannel::length>(kUpTo<254>),                  \
    TP_ENVELOPE_FIELDS(channel),                                                       \
    Field<1, &SoundChip::channel, &PulseChannel::sweepEnabled>(kFlag),                 \
    Field<1, &SoundChip::channel, &PulseChannel::sweepNegate>(kFlag),                  \
    Field<1, &SoundChip::channel, &PulseChannel::sweepReload>(kFlag),                  \
    Field<1, &SoundChip::channel, &PulseChannel::sweepPeriod>(kUpTo<7>),               \
    Field<1, &SoundChip::channel, &PulseChannel::sweepShift>(kUpTo<7>),                \
    Field<1, &SoundChip::channel, &PulseChannel::sweepDivider>(kUpTo<7>)

// The upper bounds match what the code indexes without further checks, such as 15 for the period
// and rate tables and 31 for the triangle's steps. Countdowns may reach kNever, the value of a
// waiting channel. The sample level is stored, unlike the other levels, because it is built up
// from past bits and cannot be derived.
constexpr StateField<SoundChip> kStateFields[] = {
    TP_PULSE_FIELDS(pulse1),
    TP_PULSE_FIELDS(pulse2),
    Field<2, &SoundChip::triangle, &TriangleChannel::period>(kUpTo<0x7FF>),
    Field<4, &SoundChip::triangle, &TriangleChannel::countdown>(kUpTo<kNever>),
    Field<1, &SoundChip::triangle, &TriangleChannel::step>(kUpTo<31>),
    Field<1, &SoundChip::triangle, &TriangleChannel::length>(kUpTo<254>),
    Field<1, &SoundChip::triangle, &TriangleChannel::control>(kFlag),
    Field<1, &SoundChip::triangle, &TriangleChannel::linearReload>(kFlag),
    Field<1, &SoundChip::triangle, &TriangleChannel::linearSetting>(kUpTo<127>),
    Field<1, &SoundChip::triangle, &TriangleChannel::linear>(kUpTo<127>),
    Field<1, &SoundChip::noise, &NoiseChannel::shortMode>(kFlag),
    Field<1, &SoundChip::noise, &NoiseChannel::periodIndex>(kUpTo<15>),
    Field<4, &SoundChip::noise, &NoiseChannel::countdown>(kUpTo<kNever>),
    Field<2, &SoundChip::noise, &NoiseChannel::shifter>(Within<1, 0x7FFF>),
    Field<1, &SoundChip::noise, &NoiseChannel::length>(kUpTo<254>),
    TP_ENVELOPE_FIELDS(noise),
    Field<1, &SoundChip::sample, &SampleChannel::irqEnabled>(kFlag),
    Field<1, &SoundChip::sample, &SampleChannel::loop>(kFlag),
    Field<1, &SoundChip::sample, &SampleChannel::rateIndex>(kUpTo<15>),
    Field<4, &SoundChip::sample, &SampleChannel::countdown>(kUpTo<kNever>),
    Field<1, &SoundChip::sample, &SampleChannel::level>(kUpTo<127>),
    Field<1, &SoundChip::sample, &SampleChannel::addressSetting>(),
    Field<1, &SoundChip::sample, &SampleChannel::lengthSetting>(),
    Field<2, &SoundChip::sample, &SampleChannel::address>(Within<0x8000, 0xFFFF>),
    Field<2, &SoundChip::sample, &SampleChannel::bytesLeft>(kUpTo<0xFF * 16 + 1>),
    Field<1, &SoundChip::sample, &SampleChannel::buffer>(),
    Field<1, &SoundChip::sample, &SampleChannel::bufferFull>(kFlag),
    Field<1, &SoundChip::sample, &SampleChannel::shifter>(),
    Field<1, &SoundChip::sample, &SampleChannel::bitsLeft>(Within<1, 8>),
    Field<1, &SoundChip::sample, &SampleChannel::silent>(kFlag),
    Field<1, &SoundChip::sample, &SampleChannel::irq>(kFlag),
    Field<1, &SoundChip::frameCounter, &FrameCounter::fiveStep>(kFlag),
    Field<1, &SoundChip::frameCounter, &FrameCounter::irqInhibit>(kFlag),
    Field<1, &SoundChip::frameCounter, &FrameCounter::irq>(kFlag),
    Field<1, &SoundChip::frameCounter, &FrameCounter::step>(kUpTo<4>),
    Field<4, &SoundChip::frameCounter, &FrameCounter::countdown>(kUpTo<kFiveStepPeriod>),
    Field<4, &SoundChip::frameCounter, &FrameCounter::restartCountdown>(kUpTo<kNever>),
    Field<1, &SoundChip::frameCounter, &FrameCounter::restartValue>(),
    Field<1, &SoundChip::enabled>(kUpTo<0x1F>),
};

#undef TP_PULSE_FIELDS
#undef TP_ENVELOPE_FIELDS

}  // namespace

std::span<const StateField<SoundChip>> SoundChipStateFields() { return kStateFields; }

// Expects the stored fields to be in place already. The clock is set first, since the interrupt
// time is counted from it.
void SoundChipStateRestored(SoundChip& chip, int64_t cycle) {
    chip.now = cycle;
    // A four-step sequence has no fifth step.
    FrameCounter& counter = chip.frameCounter;
    // Each field is checked on its own, so step 4 passes even with the four-step mode, where it
    // would index past the end of the step table.
    if (!counter.fiveStep && counter.step > 3) counter.step = 0;
    BandLimitedSynth* synth = chip.synth;
    // With no synthesizer attached, the mix inside Settle updates the remembered output without
    // adding a step; the pointer is put back straight after.
    chip.synth = nullptr;
    Settle(chip);
    chip.synth = synth;
    UpdateIrqDue(chip);
}

}  // namespace tp
