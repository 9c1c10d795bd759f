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
    alignas(64) float rows[kPhases * kTaps] = {};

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
            for (int i = 0; i < kTaps; ++i) rows[phase * kTaps + i] = static_cast<float>(taps[i] / sum);
        }
    }
};

// The console's filters: high-pass at 90 Hz and 440 Hz, low-pass at 14 kHz,
// each of first order. Their state is the three outputs; one sample steps
// them as Step does.
struct FilterCoefficients {
    float highPass90, highPass440, lowPass14k;
};

FilterCoefficients MakeCoefficients() {
    const double dt = 1.0 / kOutputSampleRate;
    auto highPass = [dt](double hz) {
        const double rc = 1 / (2 * M_PI * hz);
        return rc / (rc + dt);
    };
    const double rc = 1 / (2 * M_PI * 14000.0);
    return {static_cast<float>(highPass(90)), static_cast<float>(highPass(440)), static_cast<float>(dt / (rc + dt))};
}

template <class Number>
struct FilterState {
    Number highPass90 = 0, highPass440 = 0, lowPass14k = 0;
};

template <class Number>
void Step(FilterState<Number>& f, Number delta, const FilterCoefficients& k) {
    const Number highPass90 = k.highPass90 * (f.highPass90 + delta);
    f.highPass440 = k.highPass440 * (f.highPass440 + highPass90 - f.highPass90);
    f.highPass90 = highPass90;
    f.lowPass14k += k.lowPass14k * (f.highPass440 - f.lowPass14k);
}

// Four samples at once: the filters are linear, so the four outputs and the
// state after them are sums of what the state before and each of the four
// steps contribute, worked out once by stepping the filters on a unit of
// each. The vectors hold the four samples, or the three state values.
using Four = float __attribute__((vector_size(16)));
using FourInts = int32_t __attribute__((vector_size(16)));

struct FilterBlock {
    Four fromState[3];  // the outputs, by state value
    Four fromStep[4];   // the outputs, by step
    Four stateFromState[3];
    Four stateFromStep[4];
};

struct Filters {
    FilterCoefficients k = MakeCoefficients();
    FilterBlock block{};

    Filters() {
        auto respond = [this](int unit, Four& outputs, Four& state) {
            FilterState<double> f;
            if (unit == 0) f.highPass90 = 1;
            if (unit == 1) f.highPass440 = 1;
            if (unit == 2) f.lowPass14k = 1;
            for (int i = 0; i < 4; ++i) {
                Step(f, unit == 3 + i ? 1.0 : 0.0, FilterCoefficients{k});
                outputs[i] = static_cast<float>(f.lowPass14k);
            }
            state = Four{static_cast<float>(f.highPass90), static_cast<float>(f.highPass440),
                         static_cast<float>(f.lowPass14k), 0};
        };
        for (int i = 0; i < 3; ++i) respond(i, block.fromState[i], block.stateFromState[i]);
        for (int i = 0; i < 4; ++i) respond(3 + i, block.fromStep[i], block.stateFromStep[i]);
    }
};

const Filters& TheFilters() {
    static const Filters filters;
    return filters;
}

const KernelTable& Kernels() {
    static const KernelTable table;
    return table;
}

// Rounded to the nearest 16-bit sample and clipped, without branches:
// adding 1.5 * 2^23 leaves the rounded integer in the low bits of the
// mantissa. Four at a time, or one.
constexpr float kRounding = 12582912.0f;
constexpr int32_t kRoundingBits = 0x4B400000;

inline FourInts ToSamples(Four values) {
    values = values < -32768.0f ? Four{} - 32768.0f : values;
    values = values > 32767.0f ? Four{} + 32767.0f : values;
    values += kRounding;
    FourInts bits;
    std::memcpy(&bits, &values, sizeof bits);
    return bits - kRoundingBits;
}

inline int16_t ToSample(float value) {
    const float shifted = std::min(std::max(value, -32768.0f), 32767.0f) + kRounding;
    int32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int16_t>(bits - kRoundingBits);
}

// Whether the filters' outputs have decayed below anything a 16-bit sample
// shows.
bool AtRest(const OutputFilters& f) {
    constexpr float kTiny = 1e-7f;
    return std::abs(f.highPass90) < kTiny && std::abs(f.highPass440) < kTiny && std::abs(f.lowPass14k) < kTiny;
}

// The filtered samples of count steps, scaled; the steps are cleared.
void Filter(OutputFilters& state, float* deltas, int16_t* out, int32_t count, float scale) {
    const Filters& filters = TheFilters();
    const FilterBlock& b = filters.block;
    Four s = {state.highPass90, state.highPass440, state.lowPass14k, 0};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Four x;
        std::memcpy(&x, deltas + i, sizeof x);
        std::memset(deltas + i, 0, sizeof x);
        const Four outputs = b.fromState[0] * s[0] + b.fromState[1] * s[1] + b.fromState[2] * s[2] +
                             b.fromStep[0] * x[0] + b.fromStep[1] * x[1] + b.fromStep[2] * x[2] +
                             b.fromStep[3] * x[3];
        s = b.stateFromState[0] * s[0] + b.stateFromState[1] * s[1] + b.stateFromState[2] * s[2] +
            b.stateFromStep[0] * x[0] + b.stateFromStep[1] * x[1] + b.stateFromStep[2] * x[2] +
            b.stateFromStep[3] * x[3];
        const FourInts samples = ToSamples(outputs * scale);
        for (int k = 0; k < 4; ++k) out[i + k] = static_cast<int16_t>(samples[k]);
    }
    FilterState<float> f{s[0], s[1], s[2]};
    for (; i < count; ++i) {
        Step(f, deltas[i], filters.k);
        deltas[i] = 0;
        out[i] = ToSample(f.lowPass14k * scale);
    }
    state = {f.highPass90, f.highPass440, f.lowPass14k};
}

}  // namespace

const float* StepKernels() { return Kernels().rows; }

int32_t SamplesUpTo(const BandLimitedSynth& synth, int64_t cycle) {
    const double position =
        synth.originPosition + static_cast<double>(cycle - synth.originCycle) * synth.samplesPerCycle;
    return std::min(static_cast<int32_t>(position), BandLimitedSynth::kCapacity);
}

int32_t TakeSamples(BandLimitedSynth& synth, int64_t cycle, int16_t* out, int32_t capacity, float gain) {
    const int32_t complete = SamplesUpTo(synth, cycle);
    const int32_t count = std::min(complete, capacity);
    const float scale = kFullScale * gain;
    if (synth.used == 0 && AtRest(synth.filters)) {
        // Nothing to come and the filters settled: silence, and no tiny
        // values left to decay into denormals.
        std::fill(out, out + count, int16_t{0});
        synth.filters = {};
    } else {
        Filter(synth.filters, synth.deltas, out, count, scale);
    }

    // The steps of later samples move to the front; what they leave is zero.
    const int32_t rest = std::max(synth.used - count, 0);
    if (rest > 0) {
        std::memmove(synth.deltas, synth.deltas + count, sizeof(float) * rest);
        const int32_t clearFrom = std::max(rest, count);
        std::fill(synth.deltas + clearFrom, synth.deltas + synth.used, 0.0f);
    }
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

void SettleSynth(BandLimitedSynth& synth, int64_t cycle) {
    std::fill(synth.deltas, synth.deltas + synth.used, 0.0f);
    synth.used = 0;
    synth.originCycle = cycle;
    synth.originPosition = 0;
    synth.filters = {};
}

}  // namespace tp
