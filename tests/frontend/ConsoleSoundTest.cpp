// "Console sound" in the window: the option and its setting, the output's
// queue and its rate control, a missing device, and "Record WAV...".
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "WindowTest.h"
#include "frontend/ConsoleSoundOutput.h"
#include "machine/ConsoleSound.h"
#include "support/SignalAnalysis.h"

namespace tp::test {
namespace {

constexpr int32_t kMark = ConsoleSoundOutput::kQueueMark;
constexpr int32_t kMost = ConsoleSoundOutput::kMostQueued;

// The window's side and the device's side of the queue on a simulated
// clock: frames of the console's length produced every frameSeconds, the
// device taking its period's samples whenever its clock says so.
struct Simulation {
    ConsoleSoundOutput output;
    double deviceRate = 48000;
    double frameSeconds = 0.01667;  // the regulated window's frame
    double samplesOwed = 0;         // of the synthesizer, fractions carried
    double deviceTime = 0, time = 0;
    double leastAdjustment = 0, mostAdjustment = 0;
    int32_t leastQueued = kMost, mostQueued = 0;
    std::vector<int16_t> played;

    void Frame(int16_t value, bool keep = false, bool fastForward = false) {
        time += frameSeconds;
        constexpr int period = ConsoleSoundOutput::kDeviceSamples;
        while (deviceTime + period / deviceRate <= time) {
            deviceTime += period / deviceRate;
            int16_t out[period];
            output.Render(out, period);
            if (keep) played.insert(played.end(), out, out + period);
        }
        const double nominal = 29780 * 48000 / 1789773.0;
        samplesOwed += nominal * (1 + output.Adjustment());
        const auto count = static_cast<int32_t>(samplesOwed);
        samplesOwed -= count;
        std::vector<int16_t> samples(count, value);
        const double adjustment = fastForward ? output.PlayFastForward(samples.data(), count)
                                              : output.Play(samples.data(), count);
        leastAdjustment = std::min(leastAdjustment, adjustment);
        mostAdjustment = std::max(mostAdjustment, adjustment);
        leastQueued = std::min(leastQueued, output.Queued());
        mostQueued = std::max(mostQueued, output.Queued());
    }
};

// Ten minutes of a game: the queue stays near its mark whichever way the
// clocks differ, by a rate adjustment of at most half a percent, and never
// runs dry once playing.
TEST(ConsoleSoundQueue, StaysAtItsMarkForTenMinutesWithinHalfAPercent) {
    struct Case {
        const char* what;
        double deviceRate, frameSeconds;
    } cases[] = {
        {"the window's 60 frames a second", 48000, 0.01667},
        {"the console's own frame rate", 48000, 29780 / 1789773.0},
        {"a device 0.2 % slow", 47904, 0.01667},
        {"a device 0.2 % fast", 48096, 0.01667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulation s;
        s.deviceRate = c.deviceRate;
        s.frameSeconds = c.frameSeconds;
        for (int frame = 0; frame < 600; ++frame) s.Frame(1000);  // ten seconds to settle
        const int64_t underruns = s.output.Underruns();
        s.leastQueued = kMost;
        s.mostQueued = 0;
        for (int frame = 0; frame < 36000; ++frame) s.Frame(1000);
        EXPECT_EQ(s.output.Underruns(), underruns) << "the queue ran dry";
        EXPECT_GE(s.leastAdjustment, -0.005);
        EXPECT_LE(s.mostAdjustment, 0.005);
        EXPECT_GT(s.leastQueued, kMark / 3);
        EXPECT_LE(s.mostQueued, kMost);
        EXPECT_NEAR(s.output.Queued(), kMark, kMark * 0.2);
    }
}

TEST(ConsoleSoundQueue, HoldsAtMost40Milliseconds) {
    ConsoleSoundOutput output;
    std::vector<int16_t> frame(800, 500);
    for (int i = 0; i < 5; ++i) output.Play(frame.data(), 800);
    EXPECT_EQ(output.Queued(), kMost);
    EXPECT_EQ(kMost, 48000 * 40 / 1000);
}

// Fast-forward: frames come eight times as fast as they play. The queue
// takes whole frames while they fit and drops the others: it never passes
// 40 ms nor runs dry, what plays is whole frames one after another, and the
// rate control comes out of it as it went in, so the queue keeps its mark
// once the game runs at its speed again.
TEST(ConsoleSoundQueue, FastForwardQueuesWholeFramesAndLeavesTheRateControlAlone) {
    Simulation s;
    for (int frame = 0; frame < 600; ++frame) s.Frame(1000);
    const double adjustment = s.output.Adjustment();
    const int64_t underruns = s.output.Underruns();
    s.frameSeconds = 0.01667 / 8;
    s.leastQueued = kMost;
    s.mostQueued = 0;
    for (int frame = 0; frame < 2400; ++frame) s.Frame(static_cast<int16_t>(frame + 1), true, true);
    EXPECT_EQ(s.output.Underruns(), underruns);
    EXPECT_LE(s.mostQueued, kMost);
    EXPECT_EQ(s.output.Adjustment(), adjustment);
    // Runs of one frame's value, each (but the first, begun before) whole.
    std::vector<int32_t> runs;
    for (std::size_t i = 0; i < s.played.size(); ++i) {
        if (i == 0 || s.played[i] != s.played[i - 1]) runs.push_back(0);
        ++runs.back();
    }
    ASSERT_GT(runs.size(), 200u);
    for (std::size_t r = 2; r + 1 < runs.size(); ++r) ASSERT_NEAR(runs[r], 799, 2) << "run " << r;

    s.frameSeconds = 0.01667;
    s.played.clear();
    for (int frame = 0; frame < 600; ++frame) s.Frame(1000);
    EXPECT_EQ(s.output.Underruns(), underruns);
    EXPECT_NEAR(s.output.Queued(), kMark, kMark * 0.2);
}

// A dry queue (a pause, a dialog, a menu held open) fades the last sound
// out in 2 ms instead of holding it, then waits for two thirds of its mark
// before it plays again, fading in.
TEST(ConsoleSoundQueue, ADryQueueFadesOutAndRefillsBeforeItPlays) {
    ConsoleSoundOutput output;
    std::vector<int16_t> loud(kMark, 8000);
    output.Play(loud.data(), kMark);
    std::vector<int16_t> out(kMark + 512);
    output.Render(out.data(), static_cast<int32_t>(out.size()));
    EXPECT_LT(out[0], 8000) << "it fades in";
    EXPECT_EQ(out[200], 8000);
    EXPECT_EQ(output.Underruns(), 1);
    for (int i = kMark; i < kMark + 96; ++i) EXPECT_LE(std::abs(out[i]), std::abs(out[i - 1]));
    for (int i = kMark + 96; i < kMark + 512; ++i) ASSERT_EQ(out[i], 0) << "silent 2 ms after the queue ran dry";

    std::vector<int16_t> some(ConsoleSoundOutput::kResumeLevel - 10, 8000);
    output.Play(some.data(), static_cast<int32_t>(some.size()));
    output.Render(out.data(), 256);
    EXPECT_EQ(out[0], 0) << "below the level it resumes from: still waiting";
    output.Play(some.data(), 20);
    output.Render(out.data(), 256);
    EXPECT_GT(out[100], 0);
}

TEST(ConsoleSoundQueue, SilenceDropsWhatIsQueuedAtOnce) {
    ConsoleSoundOutput output;
    std::vector<int16_t> loud(kMark, -9000);
    output.Play(loud.data(), kMark);
    std::vector<int16_t> out(512);
    output.Render(out.data(), 256);
    output.Silence();
    output.Render(out.data(), 512);
    EXPECT_EQ(output.Queued(), 0);
    for (int i = 96; i < 512; ++i) ASSERT_EQ(out[i], 0);
}

// The sound's stream connects with a short server buffer of its own; the
// MIDI synthesizer's setting (60 ms), or none, is what stays for the rest.
TEST(ConsoleSoundQueue, OpeningLeavesTheServerBufferSettingAsItWas) {
    const char* before = std::getenv("PULSE_LATENCY_MSEC");
    const std::string saved = before ? before : "";
    for (const char* value : {static_cast<const char*>(nullptr), "60"}) {
        SCOPED_TRACE(value ? value : "none");
        if (value) setenv("PULSE_LATENCY_MSEC", value, 1);
        else unsetenv("PULSE_LATENCY_MSEC");
        ConsoleSoundOutput output;
        EXPECT_TRUE(output.Open());
        const char* after = std::getenv("PULSE_LATENCY_MSEC");
        EXPECT_EQ(after ? std::string(after) : "none", value ? value : "none");
    }
    if (before) setenv("PULSE_LATENCY_MSEC", saved.c_str(), 1);
    else unsetenv("PULSE_LATENCY_MSEC");
}

using ConsoleSoundWindow = WindowTest;

TEST_F(ConsoleSoundWindow, TheOptionStopsTheNotesAndIsKeptInTheSettings) {
    OpenWindow();
    EXPECT_FALSE(Menus().Checked(MenuId::ConsoleSound));
    Click(MenuId::ConsoleSound);
    EXPECT_TRUE(Menus().Checked(MenuId::ConsoleSound));
    EXPECT_TRUE(Menus().Action(MenuId::SoundChannel, 4)->isEnabled()) << "the sample channel's item";
    EXPECT_TRUE(Menus().Action(MenuId::RecordWav)->isEnabled());
    ASSERT_NE(window->SoundOutput(), nullptr);
    EXPECT_TRUE(window->SoundOutput()->IsOpen());
    size_t before = 0;
    int32_t queuedMost = 0;
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        if (step == 1) before = midi.messages.size();
        queuedMost = std::max(queuedMost, window->SoundOutput()->Queued());
        return step == 200;
    });
    for (size_t i = before; i < midi.messages.size(); ++i)
        EXPECT_NE(midi.messages[i].Status() & 0xF0, 0x90) << "a note-on with console sound";
    EXPECT_GT(queuedMost, 0) << "the frames' samples went to the device";
    EXPECT_LE(queuedMost, kMost);

    window->close();
    EXPECT_TRUE(SettingsText().contains("ConsoleSound=1")) << SettingsText().toStdString();
    Restart().Open();
    EXPECT_TRUE(Menus().Checked(MenuId::ConsoleSound));
    EXPECT_TRUE(Emulation().sound.consoleSound);
    Click(MenuId::ConsoleSound);
    EXPECT_FALSE(Emulation().sound.consoleSound);
    EXPECT_FALSE(Menus().Action(MenuId::SoundChannel, 4)->isEnabled());
}

TEST_F(ConsoleSoundWindow, WithoutASoundDeviceTheGameRunsSilentAndTheLineSaysSo) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    OpenWindow();
    Click(MenuId::ConsoleSound);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(Status().startsWith("No sound output")) << Status().toStdString();
    int32_t frames = 0;
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        frames = Emulation().frameLoop.frameCount;
        return step == 30;
    });
    EXPECT_GE(frames, 30);
    EXPECT_EQ(statusHistory.filter("No sound output").size(), 2) << "at the switch, and once more at the game's start";
    // The device is asked once: switching again says nothing new.
    Click(MenuId::ConsoleSound);
    Click(MenuId::ConsoleSound);
    EXPECT_EQ(statusHistory.filter("No sound output").size(), 2);
}

TEST_F(ConsoleSoundWindow, PauseSilencesAtOnce) {
    OpenWindow();
    Click(MenuId::ConsoleSound);
    ConsoleSoundOutput* output = window->SoundOutput();
    int32_t queuedBeforePause = 0, queuedInPause = -1;
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        if (step == 60) {
            queuedBeforePause = output->Queued();
            Click(MenuId::Pause);
            // The device drops the queue at its next turn, within 11 ms.
            for (int wait = 0; wait < 100 && output->Queued() > 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            queuedInPause = output->Queued();
            Click(MenuId::Pause);
        }
        return step == 70;
    });
    EXPECT_GT(queuedBeforePause, 0);
    EXPECT_EQ(queuedInPause, 0);
}

// What is heard goes to the file, which is a complete WAV after every frame.
TEST_F(ConsoleSoundWindow, RecordWavWritesWhatIsHeardAndStops) {
    OpenWindow();
    EXPECT_FALSE(Menus().Action(MenuId::RecordWav)->isEnabled()) << "nothing to record without console sound";
    Click(MenuId::ConsoleSound);
    const std::string path = dir.File("tune.wav");
    saveAnswers << QString::fromStdString(path);
    QString stopCaption;
    std::size_t midway = 0;
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        if (step == 10) {
            Click(MenuId::RecordWav);
            stopCaption = Menus().Caption(MenuId::RecordWav);
        }
        if (step == 100) {
            std::vector<int16_t> samples;
            int rate = 0;
            EXPECT_TRUE(ReadWav(path, samples, rate)) << "valid while it records";
            midway = samples.size();
        }
        if (step == 200) {
            Click(MenuId::RecordWav);
            return true;
        }
        return false;
    });
    EXPECT_EQ(stopCaption, "Stop &WAV");
    EXPECT_EQ(Menus().Caption(MenuId::RecordWav), "Record &WAV...");
    EXPECT_TRUE(statusHistory.contains("Recording WAV to tune.wav"));
    EXPECT_TRUE(statusHistory.contains("Stopped WAV"));
    std::vector<int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(ReadWav(path, samples, rate));
    EXPECT_EQ(rate, 48000);
    const double perFrame = 29780 * 48000 / 1789773.0;
    EXPECT_NEAR(samples.size(), 190 * perFrame, 2 * perFrame);
    EXPECT_NEAR(midway, 90 * perFrame, 2 * perFrame);
    EXPECT_GT(Rms(samples), 300) << "the demo's tune";

    // Free ROM ends a recording.
    saveAnswers << QString::fromStdString(dir.File("second.wav"));
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        if (step == 1) Click(MenuId::RecordWav);
        return step == 20;
    });
    EXPECT_EQ(Menus().Caption(MenuId::RecordWav), "Record &WAV...");
    EXPECT_TRUE(ReadWav(dir.File("second.wav"), samples, rate));
}

}  // namespace
}  // namespace tp::test
