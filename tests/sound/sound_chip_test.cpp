// The console's sound chip driven through its registers at chosen cycles,
// its output taken as the player hears it: pitches by the console's
// formulas, the counters that end notes, the interrupts, the status read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "sound/BandLimitedSynth.h"
#include "sound/SoundChip.h"
#include "support/SignalAnalysis.h"

namespace tp {
namespace {

constexpr double kClock = kChipClockRate;
constexpr int64_t kSecond = 1789773;
// Cycles of the four-step sequence and of its steps.
constexpr int64_t kFourStepCycles = 29830;

class SoundChipTest : public ::testing::Test {
public:
    void SetUp() override {
        chip.synth = synth.get();
        chip.readMemory = [](void* context, uint16_t address) {
            auto& test = *static_cast<SoundChipTest*>(context);
            test.reads.push_back(address);
            return test.memory[address];
        };
        chip.readContext = this;
        PowerOnSoundChip(chip);
        SettleSynth(*synth, 0);
    }

    void Write(int64_t cycle, uint16_t address, uint8_t value) { WriteSoundRegister(chip, cycle, address, value); }

    // Runs to the cycle a frame at a time, keeping what is heard.
    void RunTo(int64_t cycle) {
        while (chip.now < cycle) {
            RunSoundChip(chip, std::min(cycle, chip.now + 29780));
            int16_t out[2048];
            const int32_t got = TakeSamples(*synth, chip.now, out, 2048);
            heard.insert(heard.end(), out, out + got);
        }
    }
    // What is heard from the cycle for so many cycles.
    std::vector<int16_t> Listen(int64_t from, int64_t cycles) {
        RunTo(from);
        heard.clear();
        RunTo(from + cycles);
        return heard;
    }

    std::unique_ptr<BandLimitedSynth> synth = std::make_unique<BandLimitedSynth>();
    SoundChip chip;
    std::vector<int16_t> heard;
    std::array<uint8_t, 0x10000> memory{};
    std::vector<uint16_t> reads;
};

// Constant volume 15, the given duty, length counter halted.
void StartPulse(SoundChipTest& t, int64_t at, int channel, int period, int duty = 2) {
    const uint16_t base = static_cast<uint16_t>(0x4000 + 4 * channel);
    t.Write(at, 0x4015, 0x0F);
    t.Write(at, base, static_cast<uint8_t>(duty << 6 | 0x30 | 15));
    t.Write(at, base + 1, 0x08);  // sweep off, negate: no period is muted by the target
    t.Write(at, base + 2, static_cast<uint8_t>(period & 0xFF));
    t.Write(at, base + 3, static_cast<uint8_t>(period >> 8));
}

TEST_F(SoundChipTest, PulsePitchFollowsTheConsoleFormula) {
    for (int period : {0x08, 0x54, 0xFD, 0x1AB, 0x3F9, 0x7FF}) {
        SCOPED_TRACE(period);
        const int64_t start = chip.now;
        StartPulse(*this, start, 0, period);
        const std::vector<int16_t> tone = Listen(start + kSecond / 10, kSecond);
        const double expected = kClock / (16.0 * (period + 1));
        EXPECT_NEAR(test::Fundamental(tone, kOutputSampleRate, 20, 20000), expected, expected * 0.001);
        Write(chip.now, 0x4015, 0);
    }
}

TEST_F(SoundChipTest, TrianglePitchFollowsTheConsoleFormula) {
    for (int period : {0x20, 0xFD, 0x2A0, 0x7FF}) {
        SCOPED_TRACE(period);
        const int64_t start = chip.now;
        Write(start, 0x4015, 0x04);
        Write(start, 0x4008, 0xFF);  // linear counter held at 127
        Write(start, 0x400A, static_cast<uint8_t>(period & 0xFF));
        Write(start, 0x400B, static_cast<uint8_t>(period >> 8));
        const std::vector<int16_t> tone = Listen(start + kSecond / 10, kSecond);
        const double expected = kClock / (32.0 * (period + 1));
        EXPECT_NEAR(test::Fundamental(tone, kOutputSampleRate, 20, 20000), expected, expected * 0.001);
        Write(chip.now, 0x4015, 0);
    }
}

// In its short mode the noise repeats every 93 steps of its timer.
TEST_F(SoundChipTest, ShortNoiseRepeatsEvery93TimerSteps) {
    for (auto [index, timer] : {std::pair{4, 64}, {8, 202}, {10, 380}}) {
        SCOPED_TRACE(index);
        const int64_t start = chip.now;
        Write(start, 0x4015, 0x08);
        Write(start, 0x400C, 0x3F);
        Write(start, 0x400E, static_cast<uint8_t>(0x80 | index));
        Write(start, 0x400F, 0);
        const std::vector<int16_t> noise = Listen(start + kSecond / 10, kSecond / 2);
        const double expectedLag = 93.0 * timer * kOutputSampleRate / kClock;
        const double lag = test::RepeatLag(noise, static_cast<int>(expectedLag * 0.8), static_cast<int>(expectedLag * 1.2));
        EXPECT_NEAR(lag, expectedLag, expectedLag * 0.001);
        Write(chip.now, 0x4015, 0);
    }
}

TEST_F(SoundChipTest, LongNoiseNeverRepeatsSoon) {
    Write(0, 0x4015, 0x08);
    Write(0, 0x400C, 0x3F);
    Write(0, 0x400E, 0x04);
    Write(0, 0x400F, 0);
    const std::vector<int16_t> noise = Listen(kSecond / 10, kSecond / 2);
    EXPECT_GT(test::Rms(noise), 500);
    // The short mode's period at this rate lies at 93 * 64 cycles.
    const double shortLag = 93.0 * 64 * kOutputSampleRate / kClock;
    const double lag = test::RepeatLag(noise, static_cast<int>(shortLag * 0.8), static_cast<int>(shortLag * 1.2));
    auto at = [&](double l) {
        double sum = 0;
        for (std::size_t i = 0; i + static_cast<std::size_t>(l) < noise.size(); ++i)
            sum += static_cast<double>(noise[i]) * noise[i + static_cast<std::size_t>(l)];
        return sum;
    };
    double energy = 0;
    for (int16_t s : noise) energy += static_cast<double>(s) * s;
    EXPECT_LT(at(lag), 0.2 * energy);
}

// Bytes of alternating bits move the level up and down a step at every bit:
// a square wave of two bits' period, at the rate's pitch.
TEST_F(SoundChipTest, SampleChannelPlaysAtItsRate) {
    memory.fill(0x33);  // two bits up, two down
    for (auto [index, rate] : {std::pair{0, 428}, {8, 190}, {15, 54}}) {
        SCOPED_TRACE(index);
        const int64_t start = chip.now;
        Write(start, 0x4011, 64);
        Write(start, 0x4010, static_cast<uint8_t>(0x40 | index));  // looping
        Write(start, 0x4012, 0);
        Write(start, 0x4013, 4);
        Write(start, 0x4015, 0x10);
        const std::vector<int16_t> tone = Listen(start + kSecond / 10, kSecond / 2);
        const double expected = kClock / (4.0 * rate);
        EXPECT_NEAR(test::Fundamental(tone, kOutputSampleRate, 20, 20000), expected, expected * 0.002);
        Write(chip.now, 0x4015, 0);
    }
}

TEST_F(SoundChipTest, SampleBytesAreReadFromTheirAddressAndWrapToTheLowerHalf) {
    Write(0, 0x4010, 0x0F);
    Write(0, 0x4012, 0xFF);  // $FFC0
    Write(0, 0x4013, 0x05);  // 81 bytes
    Write(0, 0x4015, 0x10);
    RunTo(kSecond / 10);
    ASSERT_EQ(reads.size(), 81u);
    EXPECT_EQ(reads.front(), 0xFFC0);
    EXPECT_EQ(reads[63], 0xFFFF);
    EXPECT_EQ(reads[64], 0x8000);
    EXPECT_EQ(reads.back(), 0x8010);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now) & 0x10, 0);
}

TEST_F(SoundChipTest, SampleInterruptAfterTheLastByteUnlessLooping) {
    // 17 bytes at the fastest rate: one read at the start, then one per
    // eight bits of 54 cycles.
    Write(0, 0x4010, 0x8F);
    Write(0, 0x4013, 0x01);
    Write(0, 0x4015, 0x10);
    RunSoundChip(chip, 15 * 8 * 54);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    EXPECT_EQ(ReadSoundStatus(chip, chip.now), 0x10);
    RunSoundChip(chip, 18 * 8 * 54);
    EXPECT_TRUE(SoundIrqAsserted(chip));
    EXPECT_EQ(ReadSoundStatus(chip, chip.now), 0x80);
    EXPECT_TRUE(SoundIrqAsserted(chip)) << "reading the status leaves the sample interrupt";
    Write(chip.now, 0x4015, 0);
    EXPECT_FALSE(SoundIrqAsserted(chip)) << "writing $4015 acknowledges it";

    // Looping: no interrupt, the bytes start over.
    reads.clear();
    Write(chip.now, 0x4010, 0xCF);
    Write(chip.now, 0x4015, 0x10);
    RunSoundChip(chip, chip.now + 40 * 8 * 54);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    EXPECT_GT(reads.size(), 34u);
    EXPECT_EQ(reads[17], 0xC000);
    // Clearing the enable bit stops it at once.
    Write(chip.now, 0x4015, 0);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now) & 0x10, 0);
}

TEST_F(SoundChipTest, DirectLoadSetsTheLevelAtTheCycleOfTheWrite) {
    RunTo(kSecond / 10);
    heard.clear();
    const int64_t at = kSecond / 10 + 12345;
    Write(at, 0x4011, 0x7F);
    RunTo(kSecond / 5);
    // The first sample that moved, against where the cycle falls: the
    // kernel's centre lies 15 samples on.
    std::size_t moved = 0;
    while (moved < heard.size() && std::abs(heard[moved]) < 1000) ++moved;
    const double expected = 12345.0 * kOutputSampleRate / kClock + BandLimitedSynth::kTaps / 2 - 1;
    EXPECT_NEAR(static_cast<double>(moved), expected, 1.5);
}

TEST_F(SoundChipTest, LengthCounterEndsTheNoteAndShowsInTheStatus) {
    // Index 1 of the length table is 254 half frames; index 3 is 2.
    Write(0, 0x4017, 0x40);
    Write(0, 0x4015, 0x0F);
    Write(0, 0x4000, 0x1F);  // counting, constant volume
    Write(0, 0x4003, 3 << 3);
    Write(0, 0x400C, 0x1F);
    Write(0, 0x400F, 1 << 3);
    EXPECT_EQ(ReadSoundStatus(chip, 10), 0x09);
    // Two half frames: the second at the end of the first sequence.
    EXPECT_EQ(ReadSoundStatus(chip, kFourStepCycles - 10) & 0x01, 0x01);
    EXPECT_EQ(ReadSoundStatus(chip, kFourStepCycles + 10) & 0x01, 0x00);
    EXPECT_EQ(ReadSoundStatus(chip, kFourStepCycles + 10) & 0x08, 0x08);

    // The halt flag holds the counter; disabling the channel clears it, and
    // a length written while disabled is not taken.
    Write(chip.now, 0x4000, 0x3F);
    Write(chip.now, 0x4003, 3 << 3);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now + 5 * kFourStepCycles) & 0x01, 0x01);
    Write(chip.now, 0x4015, 0x08);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now) & 0x01, 0x00);
    Write(chip.now, 0x4003, 1 << 3);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now) & 0x01, 0x00);
    // The noise's 254 half frames: 127 sequences.
    EXPECT_EQ(ReadSoundStatus(chip, 126 * kFourStepCycles) & 0x08, 0x08);
    EXPECT_EQ(ReadSoundStatus(chip, 128 * kFourStepCycles) & 0x08, 0x00);
}

TEST_F(SoundChipTest, FrameInterruptInFourStepModeOnly) {
    // Power-on: four steps, interrupt allowed; the flag rises at the last step.
    RunSoundChip(chip, 29828);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    RunSoundChip(chip, 29830);
    EXPECT_TRUE(SoundIrqAsserted(chip));
    EXPECT_EQ(ReadSoundStatus(chip, chip.now), 0x40);
    EXPECT_FALSE(SoundIrqAsserted(chip)) << "the read acknowledges it";
    EXPECT_EQ(ReadSoundStatus(chip, chip.now), 0x00);
    RunSoundChip(chip, 2 * kFourStepCycles + 1);
    EXPECT_TRUE(SoundIrqAsserted(chip));

    // Setting the inhibit bit clears the flag and keeps it down.
    Write(chip.now, 0x4017, 0x40);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    RunSoundChip(chip, chip.now + 3 * kFourStepCycles);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    EXPECT_EQ(SoundIrqDue(chip), kNoSoundIrq);

    // The five-step mode never raises it (a flag raised by the old
    // sequence in the cycles before the switch stays until read).
    Write(chip.now + 1000, 0x4017, 0x80);
    ReadSoundStatus(chip, chip.now + 10);
    RunSoundChip(chip, chip.now + 5 * kFourStepCycles);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    EXPECT_EQ(SoundIrqDue(chip), kNoSoundIrq);

    // Back to four steps: counted from the write, 3 or 4 cycles later.
    const int64_t at = chip.now;
    Write(at, 0x4017, 0x00);
    EXPECT_LE(SoundIrqDue(chip), at + 4) << "look again once the sequence has restarted";
    RunSoundChip(chip, at + 10);
    EXPECT_EQ(SoundIrqDue(chip), at + 29829 + (at & 1 ? 4 : 3)) << "the last step";
    RunSoundChip(chip, at + 29829 + 2);
    EXPECT_FALSE(SoundIrqAsserted(chip));
    RunSoundChip(chip, at + 29829 + 4);
    EXPECT_TRUE(SoundIrqAsserted(chip));
}

TEST_F(SoundChipTest, FiveStepWriteClocksTheCountersAtOnce) {
    Write(0, 0x4017, 0x40);
    Write(0, 0x4015, 0x01);
    Write(0, 0x4000, 0x1F);
    Write(0, 0x4003, 3 << 3);  // two half frames
    Write(100, 0x4017, 0xC0);
    EXPECT_EQ(ReadSoundStatus(chip, 110) & 0x01, 0x01);
    Write(200, 0x4017, 0xC0);
    EXPECT_EQ(ReadSoundStatus(chip, 210) & 0x01, 0x00);
}

TEST_F(SoundChipTest, SweepMutesShortAndOverflowingPeriods) {
    struct Case {
        int channel;
        int period;
        uint8_t sweep;
        bool heard;
    };
    const Case cases[] = {
        {0, 7, 0x08, false},     // below 8
        {0, 8, 0x08, true},
        {0, 0x400, 0x00, false},  // shift 0 adds the whole period: past $7FF
        {0, 0x3FF, 0x00, true},
        {1, 0x600, 0x01, false},  // $600 + $300
        {1, 0x600, 0x02, true},   // $600 + $180
        {1, 0x600, 0x0A, true},   // sweeping down never overflows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const uint16_t base = static_cast<uint16_t>(0x4000 + 4 * c.channel);
        const int64_t start = chip.now;
        Write(start, 0x4015, 0x03);
        Write(start, base, 0xBF);
        Write(start, base + 1, c.sweep);
        Write(start, base + 2, static_cast<uint8_t>(c.period & 0xFF));
        Write(start, base + 3, static_cast<uint8_t>(c.period >> 8));
        const std::vector<int16_t> tone = Listen(start + kSecond / 20, kSecond / 10);
        if (c.heard) EXPECT_GT(test::Rms(tone), 300);
        else EXPECT_LT(test::Rms(tone), 5);
        Write(chip.now, 0x4015, 0);
        RunTo(chip.now + kSecond / 20);
    }
}

// Sweeping down by a quarter every half frame: pulse 1 ends one lower
// than pulse 2, which subtracts without the extra one.
TEST_F(SoundChipTest, SweepMovesThePeriodEveryDividerPeriod) {
    Write(0, 0x4015, 0x03);
    for (uint16_t base : {0x4000, 0x4004}) {
        Write(0, base, 0xBF);
        Write(0, base + 1, 0x8A);  // enabled, divider period 0, negate, shift 2
        Write(0, base + 2, 0x00);
        Write(0, base + 3, 0x04);  // $400
    }
    RunSoundChip(chip, 14913 + 1);  // the first half frame
    EXPECT_EQ(chip.pulse1.period, 0x400 - 0x100 - 1);
    EXPECT_EQ(chip.pulse2.period, 0x400 - 0x100);
    RunSoundChip(chip, 29829 + 1);
    EXPECT_EQ(chip.pulse2.period, 0x300 - 0xC0);
}

TEST_F(SoundChipTest, EnvelopeDecaysOneStepPerDividerPeriod) {
    Write(0, 0x4015, 0x08);
    Write(0, 0x400C, 0x03);  // decaying, one step every four quarter frames
    Write(0, 0x400E, 0x00);
    Write(0, 0x400F, 0x08);
    RunSoundChip(chip, 7457 + 1);  // the first quarter frame starts it at 15
    EXPECT_EQ(chip.noise.envelope.decay, 15);
    RunSoundChip(chip, 5 * 7457 + 100);
    EXPECT_EQ(chip.noise.envelope.decay, 14);
    RunSoundChip(chip, 62 * 7458);
    EXPECT_EQ(chip.noise.envelope.decay, 0);
    EXPECT_EQ(chip.noise.level, 0);
    // With the loop flag it starts over instead of staying silent.
    Write(chip.now, 0x400C, 0x23);
    RunSoundChip(chip, chip.now + 5 * 7457);
    EXPECT_EQ(chip.noise.envelope.decay, 15);
}

TEST_F(SoundChipTest, LinearCounterStopsTheTriangle) {
    Write(0, 0x4017, 0x40);
    Write(0, 0x4015, 0x04);
    Write(0, 0x4008, 0x0A);  // ten quarter frames, counting
    Write(0, 0x400A, 0x40);
    Write(0, 0x400B, 0xF8);  // the length counter lasts far longer
    const std::vector<int16_t> playing = Listen(2 * 7457, 5 * 7457);
    const std::vector<int16_t> stopped = Listen(14 * 7457, 5 * 7457);
    EXPECT_GT(test::Rms(playing), 1000);
    EXPECT_LT(test::Rms(stopped), 5) << "the triangle holds its step: no tone, only the filters settling";
    EXPECT_EQ(chip.triangle.length > 0, true);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now) & 0x04, 0x04) << "the status shows the length counter, not the linear one";
}

// A pulse of 12.4 kHz: its harmonics above 24 kHz must not fold back into
// the audible band. The third (37.3 kHz) would land at 10.7 kHz, the fifth
// (62.1 kHz) at 14.1 kHz, the seventh at 9.0 kHz.
TEST_F(SoundChipTest, HighPulseHasNoAudibleAliases) {
    StartPulse(*this, 0, 0, 8);
    const std::vector<int16_t> tone = Listen(kSecond / 10, kSecond / 2);
    const double f = kClock / (16.0 * 9);
    const double fundamental = test::ToneAmplitude(tone, kOutputSampleRate, f);
    ASSERT_GT(fundamental, 1000);
    for (int harmonic : {3, 5, 7, 9, 11}) {
        double alias = std::fmod(harmonic * f, kOutputSampleRate);
        if (alias > kOutputSampleRate / 2) alias = kOutputSampleRate - alias;
        if (alias > 20000) continue;
        SCOPED_TRACE(harmonic);
        EXPECT_LT(test::ToneAmplitude(tone, kOutputSampleRate, alias), fundamental * 1e-3);  // -60 dB
    }
}

TEST_F(SoundChipTest, SampleLevelQuietensTheTriangle) {
    auto triangleRms = [&](uint8_t sampleLevel) {
        const int64_t start = chip.now;
        Write(start, 0x4011, sampleLevel);
        Write(start, 0x4015, 0x04);
        Write(start, 0x4008, 0xFF);
        Write(start, 0x400A, 0xFD);
        Write(start, 0x400B, 0x00);
        const double rms = test::Rms(Listen(start + kSecond / 10, kSecond / 4));
        Write(chip.now, 0x4015, 0);
        return rms;
    };
    const double quiet = triangleRms(0);
    const double loud = triangleRms(127);
    EXPECT_LT(loud, quiet * 0.8) << "the mixer compresses the triangle over a high sample level";
}

TEST_F(SoundChipTest, ChannelsLeftOutAreNotHeard) {
    StartPulse(*this, 0, 0, 0xFD);
    SetAudibleChannels(chip, 0x1F & ~(1 << static_cast<int>(SoundChannel::Pulse1)));
    EXPECT_LT(test::Rms(Listen(kSecond / 10, kSecond / 10)), 5);
    SetAudibleChannels(chip, 0x1F);
    EXPECT_GT(test::Rms(Listen(chip.now + kSecond / 20, kSecond / 10)), 300);
}

// Whether the chip runs to a cycle in one go or in pieces (as register
// accesses and scanlines cut it) changes nothing: not the sound, not the
// state it stores.
TEST(SoundChipRuns, InPiecesAsInOneGo) {
    struct Run {
        std::unique_ptr<BandLimitedSynth> synth = std::make_unique<BandLimitedSynth>();
        SoundChip chip;
        std::vector<int16_t> heard;
        Run() {
            chip.synth = synth.get();
            chip.readMemory = [](void*, uint16_t address) { return static_cast<uint8_t>(address * 37); };
            PowerOnSoundChip(chip);
        }
        void Take() {
            int16_t out[4096];
            const int32_t got = TakeSamples(*synth, chip.now, out, 4096);
            heard.insert(heard.end(), out, out + got);
        }
    } whole, pieces;
    const std::pair<uint16_t, uint8_t> writes[] = {
        {0x4015, 0x1F}, {0x4000, 0x9F}, {0x4002, 0x71}, {0x4003, 0x00}, {0x4004, 0x4F}, {0x4005, 0x9A},
        {0x4006, 0x20}, {0x4007, 0x03}, {0x4008, 0x90}, {0x400A, 0x33}, {0x400B, 0x08}, {0x400C, 0x06},
        {0x400E, 0x03}, {0x400F, 0x10}, {0x4010, 0x4E}, {0x4013, 0x02}, {0x4015, 0x1F}, {0x4000, 0x1F},
    };
    int64_t at = 0;
    uint32_t seed = 12345;
    for (int frame = 0; frame < 60; ++frame) {
        const int64_t end = (frame + 1) * 29780;
        for (std::size_t w = 0; w < std::size(writes); ++w) {
            at += 500 + (w * 97) % 800;
            if (frame % 7 != static_cast<int>(w % 7)) continue;
            WriteSoundRegister(whole.chip, at, writes[w].first, writes[w].second);
            WriteSoundRegister(pieces.chip, at, writes[w].first, writes[w].second);
        }
        // Pieces of up to 300 cycles against one run to the frame's end.
        while (pieces.chip.now < end) {
            seed = seed * 1103515245 + 12345;
            RunSoundChip(pieces.chip, std::min(end, pieces.chip.now + 1 + (seed >> 16) % 300));
        }
        RunSoundChip(whole.chip, end);
        whole.Take();
        pieces.Take();
        at = std::max(at, end);
    }
    ASSERT_GT(test::Rms(whole.heard), 100);
    EXPECT_EQ(pieces.heard, whole.heard);
    std::vector<uint8_t> stored[2];
    for (int i = 0; i < 2; ++i) {
        SoundChip& chip = i ? pieces.chip : whole.chip;
        for (const StateField<SoundChip>& field : SoundChipStateFields()) {
            const uint8_t* bytes = static_cast<const uint8_t*>(field.locate(chip));
            stored[i].insert(stored[i].end(), bytes, bytes + field.size);
        }
    }
    EXPECT_EQ(stored[0], stored[1]);
}

// The same steps taken all at once (the filters four samples at a time) or
// a few samples at a time (one at a time) sound the same, to the last bit
// or so.
TEST(BandLimitedSynthTakes, InPiecesAsAtOnce) {
    auto synthesize = [](int piece) {
        auto synth = std::make_unique<BandLimitedSynth>();
        std::vector<int16_t> heard;
        uint32_t seed = 99;
        for (int64_t cycle = 0; cycle < 200000; cycle += 37) {
            seed = seed * 1103515245 + 12345;
            if (seed >> 30 == 0) AddStep(*synth, cycle, ((seed >> 8) & 0xFF) / 255.0f - 0.5f);
            if (cycle % 29780 < 37) {
                int16_t out[4096];
                int32_t got;
                while ((got = TakeSamples(*synth, cycle, out, piece)) > 0) heard.insert(heard.end(), out, out + got);
            }
        }
        return heard;
    };
    const std::vector<int16_t> atOnce = synthesize(4096), inPieces = synthesize(3);
    ASSERT_EQ(atOnce.size(), inPieces.size());
    ASSERT_GT(test::Rms(atOnce), 1000);
    int most = 0;
    for (std::size_t i = 0; i < atOnce.size(); ++i) most = std::max(most, std::abs(atOnce[i] - inPieces[i]));
    EXPECT_LE(most, 1);
}

TEST_F(SoundChipTest, ResetSilencesAndRestartsTheFrameCounter) {
    StartPulse(*this, 0, 0, 0xFD);
    Write(0, 0x4010, 0x80);
    Write(0, 0x4015, 0x1F);
    RunSoundChip(chip, 40000);
    ResetSoundChip(chip);
    EXPECT_EQ(ReadSoundStatus(chip, chip.now), 0);
    EXPECT_LT(test::Rms(Listen(chip.now + kSecond / 20, kSecond / 10)), 5);
}

}  // namespace
}  // namespace tp
