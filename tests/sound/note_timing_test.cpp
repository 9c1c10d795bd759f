// Messages placed at their frame's sample: the stamps alone, then the real
// synthesizer rendered by hand, one period at a time as an audio thread would.
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>

#include "machine/FrameLoop.h"
#include "sound/FluidSynthDevice.h"
#include "sound/MidiOutput.h"
#include "sound/NoteTiming.h"

namespace tp {
namespace {

constexpr int kRate = FluidSynthDevice::kSampleRate;
constexpr double kSamplesPerFrame = kRate * kFrameSeconds;
constexpr int kPeriod = 1024;
constexpr int64_t kMargin = FrameStamper::kMarginSamples;

// The renderer as the audio thread runs it: a period taken at once whenever
// the one before has played, from a little before the frames start.
int64_t TakenAt(double sampleTime) { return (static_cast<int64_t>(sampleTime) / kPeriod + 1) * kPeriod; }

TEST(FrameStamperTest, FramesOneApartAreAFrameApartAndAFrameSharesItsStamp) {
    FrameStamper stamper(kSamplesPerFrame, kPeriod);
    const int64_t first = stamper.Stamp(10, 5000);
    EXPECT_EQ(first, 5000 + stamper.StartingLead());
    EXPECT_EQ(stamper.Stamp(10, 5000 + kPeriod), first) << "a frame's later messages";
    for (int32_t frame = 11; frame < 20; ++frame) {
        const int64_t inStep = std::llround((frame - 10) * kSamplesPerFrame);
        EXPECT_EQ(stamper.Stamp(frame, 5000 + inStep), first + inStep);
    }
}

// Where a frame no longer fits (the renderer passed it, or it lies far
// ahead) the frames count from it again, never before a stamp already given.
TEST(FrameStamperTest, AFrameThatNoLongerFitsAnchorsAgainAndStampsNeverGoBack) {
    struct Case {
        const char* what;
        int32_t nextFrame;
        int64_t takenThen;  // from the first frame's stamp
        int64_t expected;   // from the first frame's stamp
    };
    const int64_t start = FrameStamper(kSamplesPerFrame, kPeriod).StartingLead();
    const Case cases[] = {
        {"the renderer passed the frame: from what it took", 1, 5000, 5000 + start},
        {"a state of an earlier frame, ahead of the last stamp", -100, 0, start},
        {"a state of an earlier frame, behind the last stamp", -100, -start - 10, 0},
        {"far ahead (fast forward): from the renderer", 1000, 0, start},
        {"just within the lead: in step", 2, -start - 10, std::llround(2 * kSamplesPerFrame)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameStamper stamper(kSamplesPerFrame, kPeriod);
        const int64_t first = stamper.Stamp(0, 0);
        EXPECT_EQ(stamper.Stamp(c.nextFrame, first + c.takenThen), first + c.expected);
    }
}

// A renderer taking a period at a time in real time: whatever lead the
// frames start with, it settles at the margin, no frame comes late, and
// frames stay a frame apart within the anchor's small steps.
TEST(FrameStamperTest, TheLeadSettlesAtTheMarginWithNoFrameLate) {
    for (const double offset : {0.0, 300.0, 700.0, 1000.0}) {
        SCOPED_TRACE(offset);
        FrameStamper stamper(kSamplesPerFrame, kPeriod);
        int64_t last = 0;
        int64_t leastLead = INT64_MAX;
        for (int32_t frame = 0; frame < 60 * 60; ++frame) {
            const int64_t taken = TakenAt(frame * kSamplesPerFrame + offset);
            const int64_t stamp = stamper.Stamp(frame, taken);
            ASSERT_GE(stamp, taken) << "frame " << frame << " would come late";
            if (frame > 0) {
                EXPECT_GE(stamp - last, std::llround(kSamplesPerFrame) - stamper.MostStep()) << frame;
                EXPECT_LE(stamp - last, std::llround(kSamplesPerFrame) + stamper.MostStep() + 1) << frame;
            }
            if (frame >= 50 * 60) leastLead = std::min(leastLead, stamp - taken);
            last = stamp;
        }
        EXPECT_GE(leastLead, kMargin / 2);
        EXPECT_LE(leastLead, 2 * kMargin);
    }
}

bool AnySoundFont() {
    for (const std::string& path : FluidSynthDevice::DefaultOptions().soundFonts)
        if (FileExists(path)) return true;
    return false;
}

// The synthesizer with its output standing in for an audio driver: samples
// come only through Render, and the messages of a frame go through the queue.
class TimedSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    }
    void TearDown() override {
        if (synth) synth->Close(handle);
    }
    void Open(int period = kPeriod) {
        FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
        options.audioDrivers = {"pulseaudio"};
        options.openAudioOutput = [](const std::string&) { return true; };
        options.settings.push_back({"audio.period-size", std::to_string(period)});
        synth = std::make_unique<FluidSynthDevice>(options);
        synth->UseFrameClock(&frame, kFrameSeconds);
        ASSERT_EQ(synth->Open(0, handle), kMidiOk);
    }
    void Send(int32_t status, int32_t data1, int32_t data2 = 0) {
        synth->ShortMsg(handle, PackMidiMessage(status, data1, data2));
    }
    // count samples, mono, appended to heard.
    void Render(int count) {
        std::vector<float> left(count), right(count);
        ASSERT_TRUE(synth->Render(left.data(), right.data(), count));
        for (int i = 0; i < count; ++i) heard.push_back((left[i] + right[i]) / 2);
    }
    // Periods rendered until the renderer is a period past the frame's time.
    void RenderUpTo(int32_t frameNumber, int period = kPeriod) {
        while (synth->SamplesTaken() < TakenAt(frameNumber * kSamplesPerFrame)) Render(period);
    }
    size_t Onset(size_t from = 0) const {
        for (size_t i = from; i < heard.size(); ++i)
            if (std::abs(heard[i]) > 1e-4f) return i;
        return heard.size();
    }
    double Rms(size_t from, size_t to) const {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += static_cast<double>(heard[i]) * heard[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    }

    int32_t frame = 0;
    int32_t handle = 0;
    std::unique_ptr<FluidSynthDevice> synth;
    std::vector<float> heard;
};

// The first message anchors a period and the margin past what the renderer
// took; the synthesizer starts a voice at its next block of 64 samples.
TEST_F(TimedSynthTest, AMessageStampedAtASampleSoundsFromThatSample) {
    for (const int period : {1024, 512}) {
        SCOPED_TRACE(period);
        Open(period);
        Render(period);
        frame = 7;
        Send(0x90, 72, 127);
        const size_t stamped = period + period + kMargin;
        for (int i = 0; i < 4; ++i) Render(period);
        EXPECT_GE(Onset(), stamped);
        EXPECT_LE(Onset(), stamped + 64);
        synth->Close(handle);
        heard.clear();
    }
}

// An arpeggio of one-frame notes, each note's off and the next one's on in
// the same frame, and one-frame notes between one-frame rests: each sounds
// for its frame. Played as they arrive, two frames' messages would often
// share a period and a note would be cut to nothing.
TEST_F(TimedSynthTest, OneFrameNotesEachSoundForTheirFrame) {
    Open();
    const int64_t firstStamp = synth->SamplesTaken() + FrameStamper(kSamplesPerFrame, kPeriod).StartingLead();
    Send(0xC0, 80);
    const int notes[] = {60, 64, 67, 72, 76, 79, 84, 88};
    std::vector<int64_t> stamps;
    for (int32_t f = 0; f < 16; ++f) {
        frame = f;
        const int note = notes[f / 2];
        if (f % 2 == 0) Send(0x90, note, 127);
        else Send(0x80, note);
        stamps.push_back(firstStamp + std::llround(f * kSamplesPerFrame));
        RenderUpTo(f);
    }
    RenderUpTo(40);
    EXPECT_GE(Onset(), static_cast<size_t>(stamps[0])) << "nothing before the first frame";
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(notes[n]);
        const auto on = static_cast<size_t>(stamps[2 * n]), off = static_cast<size_t>(stamps[2 * n + 1]);
        EXPECT_GT(Rms(on + 64, off), 0.01) << "the note sounds through its frame";
    }
}

// Messages of one frame keep their order: a note struck again (off, then on
// in the same frame) goes on sounding.
TEST_F(TimedSynthTest, AFramesMessagesKeepTheirOrder) {
    Open();
    const int64_t firstStamp = synth->SamplesTaken() + FrameStamper(kSamplesPerFrame, kPeriod).StartingLead();
    Send(0xC0, 80);
    Send(0x90, 67, 127);
    frame = 1;
    RenderUpTo(1);
    Send(0x80, 67);
    Send(0x90, 67, 100);
    RenderUpTo(30);
    const auto second = static_cast<size_t>(firstStamp + std::llround(kSamplesPerFrame));
    EXPECT_GT(Rms(second + 64, second + 10 * kPeriod), 0.01);
}

// A paused game: the output is held. What was still on its way, and what is
// sent while held, reaches the synthesizer at once; the next period after
// the release plays it.
TEST_F(TimedSynthTest, MessagesOfAPausedGameSoundWhenItGoesOn) {
    struct Case {
        const char* what;
        bool sentBeforeHold;
        bool endedWhileHeld;
    };
    const Case cases[] = {
        {"on its way at the hold", true, false},
        {"sent while held", false, false},
        {"ended while held", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        RenderUpTo(0);
        heard.clear();
        if (c.sentBeforeHold) Send(0x90, 72, 127);
        synth->HoldOutput(true);
        float left[64], right[64];
        EXPECT_FALSE(synth->Render(left, right, 64)) << "nothing plays while held";
        if (!c.sentBeforeHold) Send(0x90, 72, 127);
        if (c.endedWhileHeld) Send(0x80, 72);
        synth->HoldOutput(false);
        Render(kPeriod);
        if (c.endedWhileHeld) {
            for (int i = 0; i < kRate / kPeriod; ++i) Render(kPeriod);
            EXPECT_LT(Rms(heard.size() - kPeriod, heard.size()), 1e-4) << "a second on, only silence";
        } else {
            EXPECT_LE(Onset(), 64u);
            EXPECT_GT(Rms(128, kPeriod), 0.01);
        }
        synth->Close(handle);
        heard.clear();
    }
}

}  // namespace
}  // namespace tp
