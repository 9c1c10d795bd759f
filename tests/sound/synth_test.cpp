// The real synthesizer, rendered by hand instead of through an audio device:
// the instruments chosen at start-up and the pitch of a note.
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "machine/FrameLoop.h"
#include "sound/ApuToMidi.h"
#include "sound/FluidSynthDevice.h"
#include "sound/MidiOutput.h"

namespace tp {
namespace {

constexpr int kRate = FluidSynthDevice::kSampleRate;

FluidSynthDevice::Options WithoutAudioDevice() {
    FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
    options.audioDrivers.clear();
    return options;
}

bool AnySoundFont() {
    for (const std::string& path : FluidSynthDevice::DefaultOptions().soundFonts)
        if (FileExists(path)) return true;
    return false;
}

class SynthTest : public test::MachineTest {
protected:
    void SetUp() override {
        if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
        SetProgramDirectory(dir.path());
        test::CaptureMessages();
        m.sound.midi.device = &synth;
        OpenMidiOut(m.sound.midi);
        ASSERT_TRUE(m.sound.midi.open);
        BuildSoundTables(m.sound);
    }
    void TearDown() override {
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = nullptr;
        SetProgramDirectory("");
    }
    std::vector<float> Render(int samples) {
        std::vector<float> left(samples), right(samples);
        EXPECT_TRUE(synth.Render(left.data(), right.data(), samples));
        for (int i = 0; i < samples; ++i) left[i] = (left[i] + right[i]) / 2;
        return left;
    }

    test::TempDir dir;
    FluidSynthDevice synth{WithoutAudioDevice()};
};

// Magnitude of one frequency in a Hann-windowed block.
double Magnitude(const std::vector<float>& samples, double hertz) {
    double w = 2 * std::numbers::pi * hertz / kRate, re = 0, im = 0;
    size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        re += samples[i] * hann * std::cos(w * i);
        im += samples[i] * hann * std::sin(w * i);
    }
    return std::hypot(re, im);
}

TEST_F(SynthTest, StartUpSelectsTheInstrumentsOfTheFourChannels) {
    EXPECT_FALSE(synth.SoundFont().empty());
    EXPECT_EQ(synth.ChannelProgram(0), 80);
    EXPECT_EQ(synth.ChannelProgram(1), 80);
    EXPECT_EQ(synth.ChannelProgram(2), 78);
    EXPECT_EQ(synth.ChannelProgram(3), 127);
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(SynthTest, MiddleCOnTheSquareLeadSoundsAt261Hertz) {
    MidiNoteOn(m.sound.midi, 0, 60, 127);
    Render(kRate / 4);  // past the attack
    std::vector<float> block = Render(kRate);

    // The strongest component between an octave below and an octave above.
    double best = 0, bestHertz = 0;
    for (double hertz = 130; hertz <= 530; hertz += 0.5) {
        double m = Magnitude(block, hertz);
        if (m > best) best = m, bestHertz = hertz;
    }
    EXPECT_NEAR(bestHertz, 261.63, 261.63 * 0.02);

    MidiNoteOff(m.sound.midi, 0, 60);
    Render(kRate);
    block = Render(kRate / 4);
    double peak = 0;
    for (float s : block) peak = std::max(peak, std::abs(static_cast<double>(s)));
    EXPECT_LT(peak, 1e-3) << "the note went on after its note-off";
}

TEST_F(SynthTest, MusicCartridgeIsHeard) {
    TP_REQUIRE_SHARED_ROM("quantum_disco_brothers.nes");
    test::PrepareMachine(m);
    SetProgramDirectory(dir.path());
    ASSERT_TRUE(test::StartForTest(m, test::SharedRomPath("quantum_disco_brothers.nes")));
    // A frame is a sixtieth of a second of sound.
    double sum = 0;
    int samples = 0, loudFrames = 0;
    for (int frame = 0; frame < 600; ++frame) {
        RunFrame(m);
        std::vector<float> block = Render(kRate / 60);
        double frameSum = 0;
        for (float s : block) frameSum += static_cast<double>(s) * s;
        if (std::sqrt(frameSum / block.size()) > 0.003) ++loudFrames;
        sum += frameSum;
        samples += static_cast<int>(block.size());
    }
    double rms = std::sqrt(sum / samples);
    EXPECT_GT(rms, 0.005) << "root mean square of ten seconds";
    EXPECT_GT(loudFrames, 400) << "frames with sound out of 600";
}

// The path a desktop takes: an audio driver that fails, then one that plays,
// here the library's file output standing in for a sound card.
class SynthAudioOutput : public test::MachineTest {};

TEST_F(SynthAudioOutput, FallsBackAlongTheDriversAndPlaysThroughTheFirstThatOpens) {
    if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    test::TempDir dir;
    SetProgramDirectory(dir.path());
    FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
    options.audioDrivers = {"no-such-audio-output", "file"};
    options.settings = {{"audio.file.name", dir.File("out.wav")}};
    FluidSynthDevice synth(options);
    m.sound.midi.device = &synth;
    OpenMidiOut(m.sound.midi);
    ASSERT_TRUE(m.sound.midi.open);
    EXPECT_EQ(synth.AudioDriver(), "file");
    BuildSoundTables(m.sound);
    // The driver plays in real time, from before the sound bank was read:
    // wait until a third of a second of 16-bit stereo follows the note-on,
    // however long a busy machine takes for it.
    const long long wanted = std::max(FileLength(dir.File("out.wav")), 44LL) + 4LL * kRate * 3 / 10;
    MidiNoteOn(m.sound.midi, 0, 60, 127);
    for (int poll = 0; poll < 3000 && FileLength(dir.File("out.wav")) < wanted; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CloseMidiOut(m.sound.midi);
    m.sound.midi.device = nullptr;
    SetProgramDirectory("");

    auto wav = test::ReadFile(dir.File("out.wav"));
    ASSERT_GE(wav.size(), 12u);
    ASSERT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
    int peak = 0;
    size_t samples = 0;
    for (size_t at = 12; at + 8 <= wav.size(); at += 8 + u32(at + 4)) {
        if (std::string(wav.begin() + at, wav.begin() + at + 4) != "data") continue;
        for (size_t i = at + 8; i + 1 < wav.size() && i < at + 8 + u32(at + 4); i += 2, ++samples)
            peak = std::max(peak, std::abs(static_cast<int16_t>(wav[i] | wav[i + 1] << 8)));
        break;
    }
    EXPECT_GT(samples, 2u * kRate / 10) << "at least a tenth of a second, stereo";
    EXPECT_GT(peak, 1000);
}

}  // namespace
}  // namespace tp
