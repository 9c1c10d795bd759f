/*
 * Measures 16-bit samples so that a test can compare a sound with expected numbers. Spectrum
 * windows and transforms the samples, and Fundamental looks for peaks in its result; RepeatLag,
 * ToneAmplitude and Rms work on the samples directly, in the time domain. ReadWav supplies samples
 * and a rate from a recorded file. Nothing is kept between calls, and the measurements answer 0
 * for input too short or too silent to judge.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace tp::test {

// The window spans the samples actually used, not fftSize, so a padded signal still fades out
// before the zeros begin. The magnitudes are not scaled: they grow with the number of samples
// used, so compare them only within one spectrum.
std::vector<double> Spectrum(const std::vector<int16_t>& samples, std::size_t fftSize) {
    std::vector<std::complex<double>> data(fftSize);
    const std::size_t used = std::min(samples.size(), fftSize);
    for (std::size_t i = 0; i < used; ++i)
        data[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / static_cast<double>(used)));
    // Iterative radix-2 transform.
    for (std::size_t i = 1, j = 0; i < fftSize; ++i) {
        // Puts the data in bit-reversed order. j counts in step with i, but carries from the top
        // bit down: for a size of 8 it runs 4, 2, 6, 1, 5, 3, 7.
        std::size_t bit = fftSize >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        if (i < j) std::swap(data[i], data[j]);
    }
    // Each pass joins neighbouring transforms of length / 2 into one of length, which is why
    // fftSize must be a power of two.
    for (std::size_t length = 2; length <= fftSize; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < fftSize; start += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = data[start + k], b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= turn;
            }
        }
    }
    // The input is real, so the upper half of the transform mirrors the lower and is left out.
    std::vector<double> magnitude(fftSize / 2 + 1);
    for (std::size_t i = 0; i < magnitude.size(); ++i) magnitude[i] = std::abs(data[i]);
    return magnitude;
}

double Fundamental(const std::vector<int16_t>& samples, int rate, double lowest, double highest) {
    std::size_t size = 1;
    while (size * 2 <= samples.size() && size < (1u << 17)) size *= 2;
    // The size is the largest power of two that the samples fill, at most 131072: 3000 samples
    // give 2048 and the rest is ignored, while 1023 give 512 and are refused here.
    if (size < 1024) return 0;
    const std::vector<double> magnitude = Spectrum(samples, size);
    const double bin = static_cast<double>(rate) / size;
    // The strong peaks, placed between bins by a parabola through the
    // logarithms of the three around each.
    struct Peak {
        double frequency, magnitude;
    };
    // Starting at bin 2 or above keeps out the constant part of the signal, which the window
    // spreads into bin 1.
    const std::size_t first = std::max<std::size_t>(2, static_cast<std::size_t>(lowest / bin));
    double strongest = 0;
    for (std::size_t i = first; i + 1 < magnitude.size(); ++i) strongest = std::max(strongest, magnitude[i]);
    if (strongest <= 0) return 0;
    std::vector<Peak> peaks;
    for (std::size_t i = first; i + 1 < magnitude.size(); ++i) {
        if (magnitude[i] < strongest * 0.03 || magnitude[i] < magnitude[i - 1] || magnitude[i] < magnitude[i + 1]) continue;
        // The small addend keeps the logarithm finite beside an empty bin; the peak itself is
        // above zero because strongest is.
        const double a = std::log(magnitude[i - 1] + 1e-9), b = std::log(magnitude[i]), c = std::log(magnitude[i + 1] + 1e-9);
        const double bend = a - 2 * b + c;
        // The offset leans towards the larger neighbour: logarithms 1, 3, 2 give a bend of -3 and
        // an offset of about +0.17 bins.
        const double offset = bend == 0 ? 0 : 0.5 * (a - c) / bend;
        peaks.push_back({(static_cast<double>(i) + offset) * bin, magnitude[i]});
    }
    const Peak& top = *std::max_element(peaks.begin(), peaks.end(),
                                        [](const Peak& x, const Peak& y) { return x.magnitude < y.magnitude; });
    // Candidates fall from the strongest peak, so the first that fits is the highest. With peaks
    // at 400 and 600 Hz, the stronger at 600, the candidates 600 and 300 fail on 400, and 200 fits
    // both as harmonics 2 and 3.
    for (int divisor = 1; top.frequency / divisor >= lowest; ++divisor) {
        const double candidate = top.frequency / divisor;
        if (candidate > highest) continue;
        bool explains = true;
        for (const Peak& peak : peaks) {
            const double multiple = peak.frequency / candidate;
            // A peak may stray 0.02 from a whole multiple up to the 20th harmonic, then in
            // proportion, 0.04 at the 40th, as a small error in the candidate grows with the
            // harmonic.
            if (std::abs(multiple - std::round(multiple)) > 0.02 * std::max(1.0, multiple / 20)) explains = false;
        }
        if (!explains) continue;
        // Least squares over the harmonics, each weighted by its strength.
        double weighted = 0, norm = 0;
        // Equally strong peaks at 401 and 600 Hz, harmonics 2 and 3, give (802 + 1800) / (4 + 9),
        // about 200.15 Hz.
        for (const Peak& peak : peaks) {
            const double harmonic = std::round(peak.frequency / candidate);
            weighted += peak.magnitude * harmonic * peak.frequency;
            norm += peak.magnitude * harmonic * harmonic;
        }
        return weighted / norm;
    }
    return 0;
}

// minLag has to lie beyond the first hump, since a smooth signal matches itself well at very short
// lags.
double RepeatLag(const std::vector<int16_t>& samples, int minLag, int maxLag) {
    const std::size_t n = samples.size();
    if (maxLag <= minLag || n <= static_cast<std::size_t>(maxLag) + 1) return 0;
    auto match = [&](int lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < n; ++i) sum += static_cast<double>(samples[i]) * samples[i + lag];
        // The mean, not the sum, is compared, so longer lags lose nothing by their shorter
        // overlap.
        return sum / static_cast<double>(n - lag);
    };
    int best = minLag;
    double bestValue = match(minLag);
    for (int lag = minLag + 1; lag <= maxLag; ++lag) {
        const double value = match(lag);
        // On a tie the shorter lag stays, so one period is preferred to two that match equally.
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    // At either end of the range one neighbour was not searched, so the lag is returned without
    // interpolation.
    if (best == minLag || best == maxLag) return best;
    const double before = match(best - 1), after = match(best + 1);
    const double bend = before - 2 * bestValue + after;
    return bend == 0 ? best : best + 0.5 * (before - after) / bend;
}

double ToneAmplitude(const std::vector<int16_t>& samples, int rate, double frequency) {
    const std::size_t n = samples.size();
    if (n == 0) return 0;
    double re = 0, im = 0, weights = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / static_cast<double>(n));
        const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        re += window * samples[i] * std::cos(angle);
        im += window * samples[i] * std::sin(angle);
        weights += window;
    }
    // Taking both the cosine and the sine part makes the phase irrelevant. A sine of amplitude
    // 1000 averages about 500 against its match, hence the factor of 2.
    return 2 * std::hypot(re, im) / weights;
}

double Rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto word = [&](std::size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    // A file that cannot be opened reads as no bytes and fails here too.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = dword(at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            channels = static_cast<int>(word(body + 2));
            rate = static_cast<int>(dword(body + 4));
            bits = static_cast<int>(word(body + 14));
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The format chunk must come before the data: until it is read, bits is 0 and the file
            // is refused.
            if (bits != 16 || (channels != 1 && channels != 2)) return false;
            // A data size that runs past the end of the file is cut to what is there, and an
            // incomplete last frame is dropped.
            const std::size_t end = std::min<std::size_t>(body + size, bytes.size());
            samples.clear();
            for (std::size_t i = body; i + 2 * channels <= end; i += 2 * channels) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) sum += static_cast<int16_t>(word(i + 2 * c));
                samples.push_back(static_cast<int16_t>(sum / channels));
            }
            return true;
        }
        // Chunks are padded to an even length, so a body of 5 bytes is followed by one more to
        // skip.
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace tp::test
