// Save states and movies with "Console sound": the layout stays as it is, a
// slot adds the sound chip after it (and after accurate emulation's block),
// a state crosses both switches either way, and a movie keeps its format.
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

// Saved with "Console sound" and accurate emulation each on or off, and
// restored in each of the four combinations: the layout always comes back;
// accurate emulation's block where both have it (else its registers derived
// from the layout: no overflow flag, an empty read buffer); the chip where
// both have it, started from the registers where only the machine has it,
// and left alone where the machine has it off.
TEST_F(SoundStates, EveryCombinationOfTheSwitchesLoadsInEveryOther) {
    const auto name = [](bool sound, bool accurate) {
        return std::string(sound ? "sound on" : "sound off") + (accurate ? ", accurate" : ", coarse");
    };
    for (int saved = 0; saved < 4; ++saved) {
        for (int restored = 0; restored < 4; ++restored) {
            const bool savedSound = saved & 1, savedAccurate = saved & 2;
            const bool restoredSound = restored & 1, restoredAccurate = restored & 2;
            SCOPED_TRACE("saved " + name(savedSound, savedAccurate) + "; restored " +
                         name(restoredSound, restoredAccurate));
            // Each from the second note (pulse 1 at $054), as the fixture starts.
            SetAccurateEmulation(m, savedAccurate);
            SetConsoleSound(m, true);
            ASSERT_TRUE(StartForTest(m, TestRomPath("snd_pulse.nes")));
            RunFrames(m, 70);
            statusLines.clear();
            const Bytes chipAtSave = ChipPart(CaptureState(m));
            SetConsoleSound(m, savedSound);
            const Bytes layout = CaptureStateLayout(m);
            const Bytes saving = CaptureState(m);
            ASSERT_EQ(saving.size(), layout.size() + (savedAccurate ? kScrollStateSize + kAccuratePpuStateSize : 0) +
                                         (savedSound ? SoundStateSize() : 0));
            const Bytes accurateBlock(saving.begin() + layout.size(),
                                      saving.end() - (savedSound ? SoundStateSize() : 0));
            const uint16_t scrollAddress = static_cast<uint16_t>(m.ppu.address);
            ASSERT_TRUE(SaveState(m, slot));

            SetAccurateEmulation(m, restoredAccurate);
            SetConsoleSound(m, restoredSound);
            RunFrames(m, 2);
            // What neither the layout nor the registers give back.
            m.sound.chip.pulse1.envelope.decay = 3;
            m.ppu.readBuffer = 0x5A;
            ASSERT_TRUE(LoadState(m, slot));
            EXPECT_TRUE(statusLines.empty()) << statusLines.front();
            EXPECT_EQ(CaptureStateLayout(m), layout);

            const Bytes now = CaptureState(m);
            if (restoredAccurate && savedAccurate) {
                EXPECT_EQ(Bytes(now.begin() + layout.size(), now.begin() + layout.size() + accurateBlock.size()),
                          accurateBlock);
                EXPECT_EQ(m.ppu.address, scrollAddress);
            } else if (restoredAccurate) {
                EXPECT_EQ(m.ppu.readBuffer, 0);
                EXPECT_EQ(m.ppu.status & kStatusOverflow, 0);
            }
            if (restoredSound && savedSound) {
                EXPECT_EQ(ChipPart(now), chipAtSave);
            } else if (restoredSound) {
                // Started from the registers: pulse 1 at $054, volume 15, sounding.
                EXPECT_EQ(m.sound.chip.pulse1.period, 0x054);
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 0);
                EXPECT_GT(Rms(Listen(10)), 300);
            } else {
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 3) << "the chip is left alone";
            }
            statusLines.clear();
        }
    }
    SetAccurateEmulation(m, false);
}

// States of before: an accurate one of 7 bytes (the scroll registers alone,
// as before the status and the read buffer were kept), with the chip after
// it and without. Each loads in every combination of the switches: the
// registers with an empty buffer, and the chip where it has one.
TEST_F(SoundStates, OlderAccurateStatesLoadWithAndWithoutTheChip) {
    SetAccurateEmulation(m, true);
    m.ppu.readBuffer = 0x77;
    const Bytes layout = CaptureStateLayout(m);
    const Bytes full = CaptureState(m);  // layout, 9 accurate bytes, chip
    const Bytes chip = ChipPart(full);
    const Bytes scroll(full.begin() + layout.size(), full.begin() + layout.size() + kScrollStateSize);
    const uint16_t scrollAddress = static_cast<uint16_t>(m.ppu.address);
    for (bool withChip : {false, true}) {
        Bytes older = layout;
        older.insert(older.end(), scroll.begin(), scroll.end());
        if (withChip) older.insert(older.end(), chip.begin(), chip.end());
        for (int restored = 0; restored < 4; ++restored) {
            const bool restoredSound = restored & 1, restoredAccurate = restored & 2;
            SCOPED_TRACE(std::string(withChip ? "with the chip" : "without it") + (restoredSound ? "; sound on" : "") +
                         (restoredAccurate ? "; accurate" : ""));
            SetAccurateEmulation(m, restoredAccurate);
            SetConsoleSound(m, restoredSound);
            RunFrames(m, 2);
            m.sound.chip.pulse1.envelope.decay = 3;
            m.ppu.readBuffer = 0x5A;
            WriteFile(dir.File("snd_pulse.sv" + std::to_string(slot)), CompressRuns(older));
            ASSERT_TRUE(LoadState(m, slot));
            EXPECT_TRUE(statusLines.empty()) << statusLines.front();
            EXPECT_EQ(CaptureStateLayout(m), layout);
            if (restoredAccurate) {
                EXPECT_EQ(m.ppu.address, scrollAddress);
                EXPECT_EQ(m.ppu.readBuffer, 0);
            }
            if (restoredSound && withChip) {
                EXPECT_EQ(ChipPart(CaptureState(m)), chip);
            } else if (restoredSound) {
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 0) << "started from the registers";
            } else {
                EXPECT_EQ(m.sound.chip.pulse1.envelope.decay, 3);
            }
        }
    }
    SetAccurateEmulation(m, false);
}

// With both switches on, a damaged value in either block is refused before
// anything changes; with the switch of the damaged block off, its bytes
// mean nothing and the state loads.
TEST_F(SoundStates, DamageInEitherBlockIsRefusedWhenItWouldBeRead) {
    SetAccurateEmulation(m, true);
    const std::size_t layout = StateSize(0);
    struct Case {
        const char* what;
        std::size_t offset;  // from the end of the layout
        uint8_t value;
        bool soundBlock;
    } cases[] = {
        {"fine X past 7", 4, 0x08, false},
        {"a status with a bit no flag has", kScrollStateSize, 0x01, false},
        {"a duty past 3", kScrollStateSize + kAccuratePpuStateSize + 4, 0x04, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetAccurateEmulation(m, true);
        SetConsoleSound(m, true);
        Bytes state = CaptureState(m);
        state[layout + c.offset] = c.value;
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::OutOfRange);
        WriteFile(dir.File("snd_pulse.sv" + std::to_string(slot)), CompressRuns(state));
        const Bytes before = CaptureState(m);
        statusLines.clear();
        EXPECT_FALSE(LoadState(m, slot));
        EXPECT_EQ(statusLines, std::vector<std::string>{"The state in slot 4 is damaged"});
        EXPECT_EQ(CaptureState(m), before);

        if (c.soundBlock) SetConsoleSound(m, false);
        else SetAccurateEmulation(m, false);
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Ok);
        EXPECT_TRUE(LoadState(m, slot)) << "with its switch off the bytes mean nothing";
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

// A movie starts from the layout alone, with the option or without and with
// accurate emulation or without; its playback starts the chip from the
// registers, and so does the recording.
TEST_F(SoundStates, AMovieHoldsTheLayoutAndPlaysBackWithItsSound) {
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "accurate emulation" : "coarse");
        SetAccurateEmulation(m, accurate);
        // Both from the second note: the registers the chip starts from at
        // playback are the game's last (the layout has none), the same note.
        ASSERT_TRUE(StartForTest(m, TestRomPath("snd_pulse.nes")));
        RunFrames(m, 70);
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
    SetAccurateEmulation(m, false);
}

}  // namespace
}  // namespace tp::test
