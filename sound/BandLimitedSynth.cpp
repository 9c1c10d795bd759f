#include "sound/BandLimitedSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tp {

namespace {

constexpr int kTaps = BandLimitedSynth::kTaps;
constexpr int kPhases = BandLimitedSynth::kPhases;

// The kernel's cut-off, as a fraction of the output rate: 21.5 kHz, so that
// the passband reaches past 17 kHz and the stopband starts before 26 kHz,
// where the first images would land in the audible band.
constexpr double kCutoff = 21500.0 / kOutputSampleRate;
// The Kaiser window's shape: about 80 dB in the stopband.
constexpr double kKaiserBeta = 8.0;

// Where a 16-bit sample's full scale lies on the mixer's output (about 0 to
// 1 for all channels at their loudest).
constexpr float kFullScale = 32767.0f * 0.9f;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

struct KernelTable {
    std::array<std::array<float, kTaps>, kPhases> rows{};

    KernelTable() {
        const double half = kTaps / 2.0;
        const double center = half - 1;  // every phase's support stays within the window
        for (int phase = 0; phase < kPhases; ++phase) {
            double taps[kTaps];
            double sum = 0;
            for (int i = 0; i < kTaps; ++i) {
                const double t = i - center - static_cast<double>(phase) / kPhases;
                const double x = 2 * kCutoff * t;
                const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
                const double r = t / half;
                const double window = r * r < 1 ? BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / BesselI0(kKaiserBeta) : 0;
                taps[i] = sinc * window;
                sum += taps[i];
            }
            // Each row sums to exactly one step, or the level would drift
            // with every change.
            for (int i = 0; i < kTaps; ++i) rows[phase][i] = static_cast<float>(taps[i] / sum);
        }
    }
};

// The console's filters: high-pass at 90 Hz and 440 Hz, low-pass at 14 kHz.
struct FilterCoefficients {
    float highPass90, highPass440, lowPass14k;
    FilterCoefficients() {
        const double dt = 1.0 / kOutputSampleRate;
        auto highPass = [dt](double hz) {
            const double rc = 1 / (2 * M_PI * hz);
            return static_cast<float>(rc / (rc + dt));
        };
        const double rc = 1 / (2 * M_PI * 14000.0);
        highPass90 = highPass(90);
        highPass440 = highPass(440);
        lowPass14k = static_cast<float>(dt / (rc + dt));
    }
};

const KernelTable& Kernels() {
    static const KernelTable table;
    return table;
}

const FilterCoefficients& Coefficients() {
    static const FilterCoefficients coefficients;
    return coefficients;
}

}  // namespace

const float* StepKernel(int phase) { return Kernels().rows[phase].data(); }

int32_t SamplesUpTo(const BandLimitedSynth& synth, int64_t cycle) {
    const double position =
        synth.originPosition + static_cast<double>(cycle - synth.originCycle) * synth.samplesPerCycle;
    return std::min(static_cast<int32_t>(position), BandLimitedSynth::kCapacity);
}

int32_t TakeSamples(BandLimitedSynth& synth, int64_t cycle, int16_t* out, int32_t capacity, float gain) {
    const int32_t complete = SamplesUpTo(synth, cycle);
    const int32_t count = std::min(complete, capacity);
    const FilterCoefficients& k = Coefficients();
    const float scale = kFullScale * gain;
    OutputFilters f = synth.filters;
    float level = synth.level;
    for (int32_t i = 0; i < count; ++i) {
        level += synth.deltas[i];
        f.highPass90 = k.highPass90 * (f.highPass90 + level - f.highPass90Input);
        f.highPass90Input = level;
        f.highPass440 = k.highPass440 * (f.highPass440 + f.highPass90 - f.highPass440Input);
        f.highPass440Input = f.highPass90;
        f.lowPass14k += k.lowPass14k * (f.highPass440 - f.lowPass14k);
        const float sample = std::clamp(f.lowPass14k * scale, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrint(sample));
    }
    synth.level = level;
    synth.filters = f;

    // The steps of later samples move to the front.
    const int32_t rest = std::max(synth.used - count, 0);
    std::memmove(synth.deltas, synth.deltas + count, sizeof(float) * rest);
    if (synth.used > rest) std::memset(synth.deltas + rest, 0, sizeof(float) * (synth.used - rest));
    synth.used = rest;
    // The origin moves to the cycle only when every sample up to it was
    // taken; otherwise by whole samples, which keeps it exact.
    if (count == complete) {
        synth.originPosition += static_cast<double>(cycle - synth.originCycle) * synth.samplesPerCycle - count;
        synth.originCycle = cycle;
    } else {
        synth.originPosition -= count;
    }
    return count;
}

void SetSynthRate(BandLimitedSynth& synth, double adjustment) {
    synth.samplesPerCycle = kOutputSampleRate / kChipClockRate * (1 + adjustment);
}

void RestartSynth(BandLimitedSynth& synth, int64_t cycle) {
    // What was still to come of the steps is summed into the level at once.
    for (int32_t i = 0; i < synth.used; ++i) synth.level += synth.deltas[i];
    std::memset(synth.deltas, 0, sizeof synth.deltas);
    synth.used = 0;
    synth.originCycle = cycle;
    synth.originPosition = 0;
}

void SettleSynth(BandLimitedSynth& synth, int64_t cycle, float level) {
    RestartSynth(synth, cycle);
    synth.level = level;
    synth.filters = {};
    synth.filters.highPass90Input = level;
}

}  // namespace tp
