// "Console sound" heard through the runner's --wav and checked through its
// --test-rom: the project's sound cartridges play known periods, whose
// pitch must follow the console's formulas, and report what the length
// counters, the frame interrupt and $4015 do.
#include "support/TestSupport.h"

#include <cmath>

#include "support/SignalAnalysis.h"

namespace tp {
namespace {

constexpr double kClock = 1789773.0;
constexpr int kRate = 48000;
// A frame of console sound: 29780 of the chip's cycles.
constexpr double kSamplesPerFrame = 29780 * kRate / kClock;
// The note cartridges hold each setting for this many frames.
constexpr int kHold = 60;

// The runner's --wav of the cartridge over the frames.
std::vector<int16_t> Heard(const std::string& rom, int frames, const std::string& more = "") {
    test::TempDir dir;
    const std::string wav = dir.File("heard.wav");
    std::string output;
    EXPECT_EQ(test::RunHeadless(test::TestRomPath(std::string(rom) + ".nes") + " --frames " + std::to_string(frames) + " --wav " + wav +
                                    " --dir " + dir.path() + more,
                                &output),
              0)
        << output;
    std::vector<int16_t> samples;
    int rate = 0;
    EXPECT_TRUE(test::ReadWav(wav, samples, rate));
    EXPECT_EQ(rate, kRate);
    return samples;
}

// What is heard of frames first to last (counted from 0).
std::vector<int16_t> Frames(const std::vector<int16_t>& samples, int first, int last) {
    const auto from = static_cast<std::size_t>(first * kSamplesPerFrame);
    const auto to = std::min(samples.size(), static_cast<std::size_t>(last * kSamplesPerFrame));
    return from < to ? std::vector<int16_t>(samples.begin() + from, samples.begin() + to) : std::vector<int16_t>{};
}

// The middle of the n-th note of a note cartridge.
std::vector<int16_t> Note(const std::vector<int16_t>& samples, int n) {
    return Frames(samples, n * kHold + 12, (n + 1) * kHold - 4);
}

struct Pitch {
    int period;
    double frequency;
};

void ExpectPitches(const std::string& rom, const std::vector<Pitch>& notes) {
    const std::vector<int16_t> samples = Heard(rom, static_cast<int>(notes.size()) * kHold + 10);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        SCOPED_TRACE(rom + " period " + std::to_string(notes[n].period));
        const std::vector<int16_t> note = Note(samples, static_cast<int>(n));
        ASSERT_GT(test::Rms(note), 50);
        const double expected = notes[n].frequency;
        EXPECT_NEAR(test::Fundamental(note, kRate, 20, 20000), expected, expected * 0.002);
    }
}

TEST(ConsoleSoundCartridge, PulsePitchWithinATenthOfAPercentOfTheFormula) {
    std::vector<Pitch> notes;
    for (int period : {0x008, 0x054, 0x0FD, 0x1AB, 0x3F9, 0x7FF, 0x0FD, 0x2A0})
        notes.push_back({period, kClock / (16.0 * (period + 1))});
    ExpectPitches("snd_pulse", notes);
}

TEST(ConsoleSoundCartridge, TrianglePitchWithinATenthOfAPercentOfTheFormula) {
    std::vector<Pitch> notes;
    for (int period : {0x020, 0x0FD, 0x2A0, 0x7FF}) notes.push_back({period, kClock / (32.0 * (period + 1))});
    ExpectPitches("snd_triangle", notes);
}

TEST(ConsoleSoundCartridge, NoiseStepsAtItsPeriods) {
    const std::vector<int16_t> samples = Heard("snd_noise", 4 * kHold + 10);
    // The short mode repeats every 93 steps of the timer.
    const int timers[] = {64, 202, 380};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(timers[n]);
        const std::vector<int16_t> noise = Note(samples, n);
        const double lag = 93.0 * timers[n] * kRate / kClock;
        EXPECT_NEAR(test::RepeatLag(noise, static_cast<int>(lag * 0.9), static_cast<int>(lag * 1.1)), lag, lag * 0.002);
    }
    // The long mode: loud, and no repeat at the short mode's period.
    const std::vector<int16_t> noise = Note(samples, 3);
    EXPECT_GT(test::Rms(noise), 300);
    EXPECT_EQ(test::Fundamental(noise, kRate, 20, 20000), 0) << "white noise has no pitch";
}

TEST(ConsoleSoundCartridge, SampleChannelPlaysAtItsRatesAndDirectLoadsAreHeard) {
    const std::vector<int16_t> samples = Heard("snd_sample", 3 * kHold + 130);
    const int rates[] = {428, 190, 54};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(rates[n]);
        const std::vector<int16_t> note = Note(samples, n);
        ASSERT_GT(test::Rms(note), 50);
        const double expected = kClock / (4.0 * rates[n]);
        EXPECT_NEAR(test::Fundamental(note, kRate, 20, 20000), expected, expected * 0.002);
    }
    // $00 and $7F in turn, a frame each: half the console's frame rate.
    const std::vector<int16_t> loads = Frames(samples, 3 * kHold + 10, 3 * kHold + 115);
    ASSERT_GT(test::Rms(loads), 50);
    const double expected = kClock / 29780 / 2;
    EXPECT_NEAR(test::Fundamental(loads, kRate, 10, 1000), expected, expected * 0.002);
}

// Pulses of the sample channel's level narrower than a scanline, 25 and 57
// cycles wide: heard in proportion to their width. Registers that took
// effect at the end of the line would leave nothing to hear.
TEST(ConsoleSoundCartridge, RegistersTakeEffectAtTheCycleOfTheWrite) {
    const std::vector<int16_t> samples = Heard("snd_midline", 130);
    auto loudness = [&](int first, int last) {
        double sum = 0;
        for (int16_t s : Frames(samples, first, last)) sum += std::abs(s);
        return sum / (last - first);
    };
    const double narrow = loudness(5, 55), wide = loudness(65, 115);
    EXPECT_GT(narrow, 5000) << "a pulse within one line is heard";
    EXPECT_NEAR(wide / narrow, 57.0 / 25.0, 0.25);
    EXPECT_EQ(loudness(122, 129), 0) << "and nothing without one";
}

TEST(ConsoleSoundCartridge, SameBytesOnEveryRun) {
    test::TempDir dir;
    for (const char* rom : {"snd_pulse", "snd_sample"}) {
        SCOPED_TRACE(rom);
        std::vector<uint8_t> runs[2];
        for (int run = 0; run < 2; ++run) {
            const std::string wav = dir.File("run" + std::to_string(run) + ".wav");
            ASSERT_EQ(test::RunHeadless(test::TestRomPath(std::string(rom) + ".nes") + " --frames 200 --wav " + wav), 0);
            runs[run] = test::ReadFile(wav);
        }
        EXPECT_EQ(runs[0], runs[1]);
        // A frame is counted at the end of its line 240: the run heard 199
        // frames and 241 of 263 lines of the last.
        const double cycles = 199 * 29780 + 241 * 29780 / 263;
        EXPECT_EQ(runs[0].size(), 44 + 2 * static_cast<std::size_t>(cycles * kRate / kClock))
            << "every frame's samples, none lost or doubled";
    }
}

// With the option on the chip's counters, interrupts and status are there;
// off, as before, $4015 reads 0 and no frame interrupt comes.
TEST(ConsoleSoundCartridge, BehaviourCartridgesPassWithTheOptionOnly) {
    for (const char* rom : {"snd_length", "snd_frame_irq", "snd_status"}) {
        SCOPED_TRACE(rom);
        std::string output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath(std::string(rom) + ".nes") + " --test-rom --console-sound", &output), 0) << output;
        EXPECT_NE(output.find(std::string(rom) + ": passed"), std::string::npos) << output;
        EXPECT_EQ(test::RunHeadless(test::TestRomPath(std::string(rom) + ".nes") + " --test-rom", &output), 1) << output;
    }
}

}  // namespace
}  // namespace tp
