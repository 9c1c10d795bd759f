// Save states and movies with "Console sound": the layout stays as it is, a
// slot adds the sound chip after it (and after the scroll registers), a
// state crosses the switch either way, and a movie keeps its format.
#include <algorithm>
#include <cstdlib>

#include "machine/ConsoleSound.h"
#include "machine/FrameLoop.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "sound/SoundChip.h"
#include "support/SignalAnalysis.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

void CollectSamples(void* context, const int16_t* samples, int32_t count) {
    auto& heard = *static_cast<std::vector<int16_t>*>(context);
    heard.insert(heard.end(), samples, samples + count);
}

class SoundStates : public test::MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        ASSERT_TRUE(StartForTest(m, TestRomPath("snd_pulse.nes")));
        SetConsoleSound(m, true);
        RunFrames(m, 70);  // the second note: pulse 1 at $054
        m.sound.sink = CollectSamples;
        m.sound.sinkContext = &heard;
        statusLines.clear();
    }
    void TearDown() override { SetStatusHandler(nullptr); }

    Bytes ChipPart(const Bytes& state) const { return Bytes(state.end() - SoundStateSize(), state.end()); }
    std::vector<int16_t> Listen(int frames) {
        heard.clear();
        RunFrames(m, frames);
        return heard;
    }

    TempDir dir;
    int32_t slot = 4;
    std::vector<int16_t> heard;
};

TEST_F(SoundStates, ASlotKeepsTheLayoutAndAppendsTheChip) {
    for (bool scroll : {false, true}) {
        SCOPED_TRACE(scroll ? "accurate scrolling" : "coarse scrolling");
        SetAccurateEmulation(m, scroll);
        SetConsoleSound(m, false);
        const Bytes off = CaptureState(m);
        ASSERT_EQ(off.size(), StateSize(0) + (scroll ? kScrollStateSize + kAccuratePpuStateSize : 0));
        SetConsoleSound(m, true);
        const Bytes on = CaptureState(m);
        ASSERT_EQ(on.size(), off.size() + SoundStateSize());
        EXPECT_TRUE(std::equal(off.begin(), off.end(), on.begin())) << "the layout and scroll registers byte for byte";
        EXPECT_EQ(Bytes(on.begin() + off.size(), on.begin() + off.size() + 4), (Bytes{'A', 0xD5, 'P', 'U'}));
        EXPECT_EQ(CaptureStateLayout(m).size(), StateSize(0));

        ASSERT_TRUE(SaveState(m, slot));
        RunFrames(m, 70);  // the next note, other counters
        ASSERT_NE(CaptureState(m), on);
        ASSERT_TRUE(LoadState(m, slot));
        EXPECT_EQ(ChipPart(CaptureState(m)), ChipPart(on));
        EXPECT_TRUE(statusLines.empty());
    }
}

// The sound goes on from a restored state as it went on from the save, once
// the filters have forgotten what played before the restore.
TEST_F(SoundStates, ARestoredStatePlaysOnAsTheSavedOneDid) {
    ASSERT_TRUE(SaveState(m, slot));
    const std::vector<int16_t> first = Listen(30);
    RunFrames(m, 100);
    ASSERT_TRUE(LoadState(m, slot));
    const std::vector<int16_t> again = Listen(30);
    ASSERT_EQ(again.size(), first.size());
    ASSERT_GT(Rms(first), 300);
    // The steps may fall a fraction of a sample elsewhere: the loudness of
    // every frame and the pitch are the same.
    const std::size_t frame = first.size() / 30;
    for (std::size_t f = 5; f < 30; ++f) {
        const std::vector<int16_t> a(first.begin() + f * frame, first.begin() + (f + 1) * frame);
        const std::vector<int16_t> b(again.begin() + f * frame, again.begin() + (f + 1) * frame);
        EXPECT_NEAR(Rms(b), Rms(a), Rms(a) * 0.02) << "frame " << f;
    }
    EXPECT_NEAR(Fundamental(again, 48000, 20, 20000), Fundamental(first, 48000, 20, 20000), 0.5);
}

TEST_F(SoundStates, AStateCrossesTheSwitchEitherWay) {
    struct Case {
        const char* what;
        bool savedOn, restoredOn;
    } cases[] = {
        {"saved on, restored on: the appended chip", true, true},
        {"saved off, restored on: the chip from the registers", false, true},
        {"saved on, restored off: the appended bytes ignored", true, false},
        {"saved off, restored off", false, false},
    };
    for (bool scroll : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (scroll ? ", accurate scrolling" : ""));
            SetAccurateEmulation(m, scroll);
            SetConsoleSound(m, true);
            RunFrames(m, 3);
            const Bytes chipAtSave = ChipPart(CaptureState(m));
            SetConsoleSound(m, c.savedOn);
            const Bytes layout = CaptureStateLayout(m);
            const uint16_t scrollAddress = static_cast<uint16_t>(m.ppu.address);
            ASSERT_TRUE(SaveState(m, slot));

            SetConsoleSound(m, c.restoredOn);
            RunFrames(m, 2);
            // Something the registers do not give back: the envelope's decay.
            m.sound.chip.pulse1.envelope.decay = 3;
            ASSERT_TRUE(LoadState(m, slot));
            EXPECT_TRUE(statusLines.empty()) << statusLines.front();
            EXPECT_EQ(CaptureStateLayout(m), layout);
            if (scroll) {
                EXPECT_EQ(m.ppu.address, scrollAddress);
            }
            if (c.savedOn && c.restoredOn) {
                EXPECT_EQ(ChipPart(CaptureState(m)), chipAtSave);
            } else if (c.restoredOn) {
                // Started from the registers: pulse 1 at $054, volume 15, sounding.
                EXPECT_EQ(m.sound.chip.pulse1.period, 0x054);
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 0);
                EXPECT_GT(Rms(Listen(10)), 300);
            } else {
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 3) << "the chip is left alone";
            }
        }
    }
    SetAccurateEmulation(m, false);
}

TEST_F(SoundStates, DamagedChipFieldsAreRefusedWhenTheyWouldBeRead) {
    struct Case {
        const char* what;
        std::size_t offset;  // in the chip's fields, after the tag
        Bytes bytes;
    } cases[] = {
        {"a duty past 3", 0, {0x04}},
        {"a pulse period of 12 bits", 2, {0x00, 0x08}},
        {"a Boolean of 2", 9, {0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetConsoleSound(m, true);
        Bytes state = CaptureState(m);
        std::copy(c.bytes.begin(), c.bytes.end(), state.end() - SoundStateSize() + 4 + c.offset);
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::OutOfRange);
        WriteFile(dir.File("snd_pulse.sv" + std::to_string(slot)), CompressRuns(state));
        const Bytes before = CaptureState(m);
        statusLines.clear();
        EXPECT_FALSE(LoadState(m, slot));
        EXPECT_EQ(statusLines, std::vector<std::string>{"The state in slot 4 is damaged"});
        EXPECT_EQ(CaptureState(m), before);

        SetConsoleSound(m, false);
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Ok);
        EXPECT_TRUE(LoadState(m, slot)) << "without the option the bytes mean nothing";
    }
    // A chip cut short is a state cut short.
    SetConsoleSound(m, true);
    Bytes state = CaptureState(m);
    state.resize(state.size() - 1);
    EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Short);
}

// A movie starts from the layout alone, with the option or without; its
// playback starts the chip from the registers, and so does the recording.
TEST_F(SoundStates, AMovieHoldsTheLayoutAndPlaysBackWithItsSound) {
    ASSERT_TRUE(StartMovieRecording(m, 1));
    std::vector<uint64_t> recorded;
    std::vector<int16_t> recordedSound;
    for (int i = 0; i < 40; ++i) {
        heard.clear();
        RunFrame(m);
        recorded.push_back(FrameHash(m.ppu));
        recordedSound.insert(recordedSound.end(), heard.begin(), heard.end());
    }
    StopMovieRecording(m);
    EXPECT_EQ(ReadFile(dir.File("snd_pulse.mv1")).size(), StateSize(0) + 40 * 8);
    EXPECT_GT(Rms(recordedSound), 300);

    RunFrames(m, 3);
    ASSERT_TRUE(StartMoviePlayback(m, 1));
    std::vector<uint64_t> replayed;
    std::vector<int16_t> replayedSound;
    for (int i = 0; i < 40; ++i) {
        heard.clear();
        RunFrame(m);
        replayed.push_back(FrameHash(m.ppu));
        replayedSound.insert(replayedSound.end(), heard.begin(), heard.end());
    }
    EXPECT_EQ(replayed, recorded);
    EXPECT_NEAR(Rms(replayedSound), Rms(recordedSound), Rms(recordedSound) * 0.05);
}

}  // namespace
}  // namespace tp::test
