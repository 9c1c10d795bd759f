// Rewind: the ring of states taken as the game runs, and stepping back
// through it.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "machine/ConsoleSound.h"
#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/Rewind.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/SignalAnalysis.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The robot of the demo walks right and left and jumps, by the frame number.
void SampleWalk(void*, uint8_t (&buttons)[8], int32_t frameCount) {
    for (uint8_t& button : buttons) button = 0x40;
    const int32_t phase = frameCount % 240;
    if (phase < 100) buttons[7] = 0x41;
    else if (phase < 170) buttons[6] = 0x41;
    if (frameCount % 50 < 6) buttons[0] = 0x41;
}

void CollectSamples(void* context, const int16_t* samples, int32_t count) {
    auto& heard = *static_cast<std::vector<int16_t>*>(context);
    heard.insert(heard.end(), samples, samples + count);
}

int32_t Loudest(const std::vector<int16_t>& samples) {
    int32_t loudest = 0;
    for (int16_t sample : samples) loudest = std::max(loudest, std::abs(static_cast<int32_t>(sample)));
    return loudest;
}

uint64_t StateHash(Machine& m) {
    const Bytes state = CaptureState(m);
    return HashBytes(0, state.data(), state.size());
}

class Rewind : public MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        m.joypad.sampler = SampleWalk;
        ASSERT_TRUE(StartForTest(m, std::string(TP_BIN_DIR) + "/demo.nes"));
        EnableRewind(m, true);
    }
    void TearDown() override { SetProgramDirectory(""); }
    // Runs frames, noting the state and the picture each frame ends with.
    void Play(int frames) {
        for (int i = 0; i < frames; ++i) {
            RunFrame(m);
            states[m.frameLoop.frameCount] = StateHash(m);
            pictures[m.frameLoop.frameCount] = FrameHash(m.ppu);
        }
    }
    std::map<int32_t, uint64_t> states, pictures;
    TempDir dir;
};

// After 10 s of play, 5 s of steps back land on the state the game had 5 s
// earlier (within the ring's step), and each step shows the picture the
// game showed at that moment.
TEST_F(Rewind, TenSecondsOfPlayThenFiveBackLandOnTheStateOfFiveSecondsBefore) {
    Play(600);
    const int32_t end = m.frameLoop.frameCount;
    m.speed.frameSkip = 0;  // nothing drawn but what a step shows
    const int32_t drawnBefore = m.frameLoop.renderedFrames;
    int32_t last = end;
    for (int step = 0; step < 300 / kRewindInterval; ++step) {
        ASSERT_TRUE(RewindStep(m)) << "step " << step;
        const int32_t frame = m.frameLoop.frameCount;
        EXPECT_LT(frame, last) << "step " << step;
        EXPECT_GE(frame, last - kRewindInterval) << "step " << step;
        ASSERT_TRUE(states.count(frame));
        EXPECT_EQ(StateHash(m), states[frame]) << "step " << step << ", frame " << frame;
        EXPECT_EQ(FrameHash(m.ppu), pictures[frame]) << "step " << step << ", frame " << frame;
        last = frame;
    }
    EXPECT_EQ(m.frameLoop.renderedFrames - drawnBefore, 300 / kRewindInterval) << "every step shows its frame";
    EXPECT_LE(end - 300 - m.frameLoop.frameCount, kRewindInterval);
    EXPECT_LE(m.frameLoop.frameCount - (end - 300), kRewindInterval);
    EXPECT_EQ(m.sound.soundOn, -1) << "the sound is on again after a step";

    // Played on from there, the game goes as it went the first time.
    m.speed.frameSkip = 1;
    const int32_t from = m.frameLoop.frameCount;
    for (int i = 0; i < 30; ++i) {
        RunFrame(m);
        EXPECT_EQ(StateHash(m), states[m.frameLoop.frameCount]) << "frame " << from + i + 1;
    }
}

// 30 s and more fit, within the budget; the ring keeps what it can and goes
// no further back than its oldest entry.
TEST_F(Rewind, ThirtySecondsFitAndTheOldestEntryIsAsFarAsItGoes) {
    Play(35 * 60);
    EXPECT_GE(RewindSeconds(m), 30.0);
    EXPECT_LE(RewindBytes(m), kRewindBudgetBytes);
    RecordProperty("bytes_for_35_s", std::to_string(RewindBytes(m)));
    Play(30 * 60);
    EXPECT_EQ(RewindEntries(m), kRewindMostEntries + 1);
    EXPECT_NEAR(RewindSeconds(m), 60.0, 0.1);

    int steps = 0;
    while (RewindStep(m)) ++steps;
    EXPECT_EQ(steps, static_cast<int>(kRewindMostEntries));
    const int32_t oldest = m.frameLoop.frameCount;
    const uint64_t oldestState = StateHash(m);
    EXPECT_FALSE(RewindStep(m));
    EXPECT_EQ(m.frameLoop.frameCount, oldest) << "at the oldest entry it stays";
    EXPECT_EQ(StateHash(m), oldestState);
}

TEST_F(Rewind, StepsEndAMovieAndNeedEntriesOfThisGame) {
    Play(20);
    ASSERT_TRUE(StartMovieRecording(m, 0));
    Play(10);
    EXPECT_TRUE(RewindStep(m));
    EXPECT_FALSE(m.movie.recording);

    // A game loaded starts with an empty ring; off, there are no steps.
    ASSERT_TRUE(StartForTest(m, std::string(TP_BIN_DIR) + "/demo.nes"));
    EXPECT_EQ(RewindEntries(m), 0u);
    EXPECT_FALSE(RewindStep(m));
    Play(10);
    EXPECT_EQ(RewindEntries(m), 5u);
    EnableRewind(m, false);
    Play(10);
    EXPECT_FALSE(RewindStep(m));
    EXPECT_EQ(RewindEntries(m), 0u);
}

// States of two sizes in one ring: accurate emulation on for a while (its
// states carry the scroll registers and the rest of its PPU too). The steps cross it, and where the
// setting is as it was, they land on the state the game had.
TEST_F(Rewind, StepsCrossStatesOfBothSizes) {
    Play(40);
    const int32_t switchedOn = m.frameLoop.frameCount;
    SetAccurateEmulation(m, true);
    Play(40);
    const int32_t switchedOff = m.frameLoop.frameCount;
    SetAccurateEmulation(m, false);
    Play(40);
    for (int step = 0; step < 110 / kRewindInterval; ++step) {
        ASSERT_TRUE(RewindStep(m)) << "step " << step;
        const int32_t frame = m.frameLoop.frameCount;
        if (frame > switchedOff + 1 || frame <= switchedOn) {
            EXPECT_EQ(StateHash(m), states[frame]) << "step " << step << ", frame " << frame;
        }
    }
    EXPECT_LT(m.frameLoop.frameCount, switchedOn);
}

// A step while paused shows its frame and leaves the game paused.
TEST_F(Rewind, AStepWhilePausedShowsItsFrameAndStaysPaused) {
    Play(100);
    m.frameLoop.paused = true;
    const int32_t drawn = m.frameLoop.renderedFrames;
    EXPECT_TRUE(RewindStep(m));
    EXPECT_TRUE(m.frameLoop.paused);
    EXPECT_EQ(m.frameLoop.renderedFrames, drawn + 1);
    EXPECT_EQ(FrameHash(m.ppu), pictures[m.frameLoop.frameCount]);
    m.frameLoop.paused = false;
}

// With "Console sound" each entry carries the sound chip: a step lands on
// the state the game had, chip and all, runs its frame unheard, and played
// on from there the chip goes as it went (its state, and the loudness of
// each frame once the first, still silent, is past).
TEST_F(Rewind, WithConsoleSoundTheStepsCarryTheChipAndAreSilent) {
    SetConsoleSound(m, true);
    std::vector<int16_t> heard;
    m.sound.sink = CollectSamples;
    m.sound.sinkContext = &heard;
    std::map<int32_t, std::vector<int16_t>> sound;
    for (int i = 0; i < 600; ++i) {
        heard.clear();
        Play(1);
        sound[m.frameLoop.frameCount] = heard;
    }
    for (int step = 0; step < 150; ++step) {
        heard.clear();
        ASSERT_TRUE(RewindStep(m)) << "step " << step;
        const int32_t frame = m.frameLoop.frameCount;
        ASSERT_EQ(StateHash(m), states[frame]) << "step " << step << ", frame " << frame;
        EXPECT_FALSE(heard.empty());
        EXPECT_LT(Loudest(heard), step == 0 ? 2000 : 1) << "step " << step;
    }
    EXPECT_EQ(m.sound.soundOn, -1);
    const int32_t from = m.frameLoop.frameCount;
    double loudness = 0;
    for (int i = 0; i < 60; ++i) {
        heard.clear();
        RunFrame(m);
        const int32_t frame = m.frameLoop.frameCount;
        ASSERT_EQ(StateHash(m), states[frame]) << "frame " << frame;
        if (i < 2) continue;
        EXPECT_NEAR(Rms(heard), Rms(sound[frame]), Rms(sound[frame]) * 0.05 + 20) << "frame " << frame;
        loudness += Rms(heard);
    }
    EXPECT_GT(loudness / 58, 300) << "the tune plays on from frame " << from;
}

// Entries taken without "Console sound" and stepped to with it on start the
// chip from the registers of their moment, and entries with the chip step
// back with it off (the chip left alone): the steps cross the switch both
// ways and, where it was as it is, land on the state the game had.
TEST_F(Rewind, StepsCrossTheConsoleSoundSwitch) {
    for (bool onAtTheEnd : {true, false}) {
        SCOPED_TRACE(onAtTheEnd ? "stepped with the option on" : "stepped with it off");
        ASSERT_TRUE(StartForTest(m, std::string(TP_BIN_DIR) + "/demo.nes"));
        SetConsoleSound(m, !onAtTheEnd);
        states.clear();
        Play(40);
        const int32_t switched = m.frameLoop.frameCount;
        SetConsoleSound(m, onAtTheEnd);
        Play(40);
        for (int step = 0; step < 78 / kRewindInterval; ++step) {
            ASSERT_TRUE(RewindStep(m)) << "step " << step;
            const int32_t frame = m.frameLoop.frameCount;
            if (frame > switched + 1) {
                EXPECT_EQ(StateHash(m), states[frame]) << "step " << step << ", frame " << frame;
            }
        }
        EXPECT_LT(m.frameLoop.frameCount, switched);
        if (onAtTheEnd) {
            // Started from the moment's registers: the tune's channels as
            // the game had set them then.
            EXPECT_EQ(m.sound.chip.pulse1.period, (m.sound.registers[2] | (m.sound.registers[3] & 7) << 8));
        }
        SetConsoleSound(m, false);
    }
}

}  // namespace
}  // namespace tp::test
