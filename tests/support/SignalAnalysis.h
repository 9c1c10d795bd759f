// Measurements of recorded sound for the tests: the pitch of a tone, the
// period of a repeating signal, the strength of one frequency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tp::test {

// The fundamental frequency of a periodic signal, between lowest and
// highest Hz, from its spectrum: the highest frequency of which every
// strong peak of the spectrum is a whole multiple (the fundamental itself
// may be all but filtered out), fitted to the peaks; 0 when none is.
double Fundamental(const std::vector<int16_t>& samples, int rate, double lowest, double highest);
// The magnitude spectrum of the first fftSize samples (a power of two;
// fewer are padded), Hann-windowed: fftSize / 2 + 1 bins of rate / fftSize Hz.
std::vector<double> Spectrum(const std::vector<int16_t>& samples, std::size_t fftSize);
// The lag, in samples and interpolated, at which the signal best matches
// itself, searched from minLag to maxLag.
double RepeatLag(const std::vector<int16_t>& samples, int minLag, int maxLag);
// The amplitude of one frequency in the signal (Hann-windowed), in the
// units of the samples.
double ToneAmplitude(const std::vector<int16_t>& samples, int rate, double frequency);
// Root mean square.
double Rms(const std::vector<int16_t>& samples);

// A 16-bit mono or stereo WAV file's samples (stereo mixed to mono), with
// its rate; false when the file is not one.
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate);

}  // namespace tp::test
