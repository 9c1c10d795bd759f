// Band-limited synthesis of a stepped signal: every change of the sound
// chip's output goes in as a step at the chip cycle it happens, drawn as an
// integrated windowed sinc placed with sub-sample precision, so that the
// steps carry nothing above the output's Nyquist frequency and a high pulse
// does not fold back into the audible band. Taking the samples integrates
// the steps and puts them through the console's output filters (two
// high-pass, one low-pass) to 16-bit samples at 48 kHz.
//
// The chip's clock is turned into sample positions by a ratio that the
// window may nudge (by a fraction of a percent) to keep its audio device's
// buffer level; the steps already placed keep their positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

constexpr int kOutputSampleRate = 48000;
constexpr double kChipClockRate = 1789773.0;  // the console's CPU clock, in Hz

// The console's first-order output filters at the output rate: the output
// of each. The first high-pass takes the steps themselves: its difference
// of the input undoes the summing of the steps into a signal.
struct OutputFilters {
    float highPass90 = 0, highPass440 = 0, lowPass14k = 0;
};

// The step kernels, one row of kTaps per sub-sample phase, each summing to 1.
const float* StepKernels();

struct BandLimitedSynth {
    static constexpr int kTaps = 32;       // length of a step's ripple, in samples
    static constexpr int kPhases = 64;     // sub-sample positions a step can take
    static constexpr int kCapacity = 8192; // samples between two takes, at most

    const float* kernels = StepKernels();

    // Differences of the output signal, one per sample; a step adds its
    // kernel here, and taking the samples sums them up.
    float deltas[kCapacity + kTaps] = {};
    int32_t used = 0;  // deltas beyond this are 0

    double samplesPerCycle = kOutputSampleRate / kChipClockRate;
    // The chip cycle at the last take, and where it fell: originPosition
    // samples into deltas (less than one).
    int64_t originCycle = 0;
    double originPosition = 0;

    OutputFilters filters;
};

// A change of the signal by delta at the chip cycle (at or after the last take).
inline void AddStep(BandLimitedSynth& synth, int64_t cycle, float delta) {
    double position = synth.originPosition + static_cast<double>(cycle - synth.originCycle) * synth.samplesPerCycle;
    if (position < 0) position = 0;
    int32_t index = static_cast<int32_t>(position);
    const int phase = static_cast<int>((position - index) * BandLimitedSynth::kPhases);
    // A caller that stops taking samples gets its last steps piled up at
    // the end rather than written past it.
    if (index > BandLimitedSynth::kCapacity - 1) index = BandLimitedSynth::kCapacity - 1;
    const float* kernel = synth.kernels + phase * BandLimitedSynth::kTaps;
    float* __restrict out = synth.deltas + index;
    for (int i = 0; i < BandLimitedSynth::kTaps; ++i) out[i] += delta * kernel[i];
    if (index + BandLimitedSynth::kTaps > synth.used) synth.used = index + BandLimitedSynth::kTaps;
}

// How many samples are complete up to the chip cycle.
int32_t SamplesUpTo(const BandLimitedSynth& synth, int64_t cycle);
// The complete samples up to the cycle, at most capacity of them (the rest
// stay for the next take), as 16-bit samples; gain scales the signal
// (1: the chip's output as the console mixes it). Returns how many.
int32_t TakeSamples(BandLimitedSynth& synth, int64_t cycle, int16_t* out, int32_t capacity, float gain = 1.0f);
// Samples per chip cycle from the last take on; the nominal ratio times
// (1 + adjustment).
void SetSynthRate(BandLimitedSynth& synth, double adjustment);
// Starts over at the cycle as if the signal had held its level forever: no
// steps to come, the filters at rest (a chip powered on or a state
// restored, where a step from the old level would only thump).
void SettleSynth(BandLimitedSynth& synth, int64_t cycle);

}  // namespace tp
