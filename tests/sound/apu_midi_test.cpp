// The sound registers turned into notes: pitch, loudness, and when a note
// starts, holds, restarts and stops. Registers are written through the bus,
// as a game writes them; a frame is the count step then the update.
#include "support/TestSupport.h"

#include <cstdio>

#include "machine/Bus.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiDevice.h"
#include "sound/MidiOutput.h"

namespace tp {
namespace {

class ApuMidiTest : public test::MachineTest {
protected:
    void SetUp() override {
        SetProgramDirectory(dir.path());
        m.sound.midi.device = &device;
        device.frameClock = &m.frameLoop.frameCount;
        OpenMidiOut(m.sound.midi);
        BuildSoundTables(m.sound);
        startUp = Sent();
    }
    void TearDown() override {
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = nullptr;
        SetProgramDirectory("");
    }

    // The messages sent since the last call, as "frame status data1 data2".
    std::vector<std::string> Sent() {
        std::vector<std::string> lines;
        for (const CapturedMidiMessage& m : device.messages) {
            char line[32];
            std::snprintf(line, sizeof line, "%d %02X %02X %02X", m.frame, m.Status(), m.Data1(), m.Data2());
            lines.push_back(line);
        }
        device.messages.clear();
        return lines;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            m.frameLoop.frameCount += 1;
            UpdateSound(m.sound, m.frameLoop.frameCount);
        }
    }
    // Square c with a volume, an 11-bit period and a length index.
    void WriteSquare(int c, int volume, int period, int lengthIndex) {
        CpuWrite(m, 0x4000 + 4 * c, static_cast<uint8_t>(0x30 | volume));
        CpuWrite(m, 0x4002 + 4 * c, static_cast<uint8_t>(period & 0xFF));
        CpuWrite(m, 0x4003 + 4 * c, static_cast<uint8_t>(lengthIndex << 3 | period >> 8));
    }

    test::TempDir dir;
    MidiCaptureDevice device;
    std::vector<std::string> startUp;
};

using Lines = std::vector<std::string>;

TEST_F(ApuMidiTest, StartUpSelectsTheFourInstruments) {
    EXPECT_EQ(startUp, (Lines{"0 C0 50 00", "0 C1 50 00", "0 C2 4E 00", "0 C3 7F 00"}));
    EXPECT_EQ(m.sound.noteLengths[1], 127);
    EXPECT_EQ(m.sound.noteLengths[4], 19);
    EXPECT_EQ(m.sound.noteLengths[31], 15);
}

TEST(PeriodToNote, GivesTheMidiNoteOfTheTone) {
    struct Case {
        int32_t period, note;
    } cases[] = {
        {253, 60},   // f = 259 Hz
        {2, 127},    // f = 32768 Hz, 144 before clamping
        {2047, 24},  // f = 32 Hz
        {128, 72},   // noise index 1
        {1920, 25},  // noise index 15
        {1, 127},
        {0, 0},
        {-7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PeriodToNote(c.period), c.note) << "period " << c.period;
}

TEST_F(ApuMidiTest, VelocityIsTheVolumeScaledTo127) {
    const int velocities[15] = {8, 17, 25, 34, 42, 51, 59, 68, 76, 85, 93, 102, 110, 119, 127};
    for (int volume = 1; volume <= 15; ++volume) {
        StartOrHoldNote(m.sound, 1, 64, volume);
        ASSERT_EQ(device.messages.size(), 1u) << volume;
        EXPECT_EQ(device.messages[0].message, PackMidiMessage(0x91, 64, velocities[volume - 1])) << volume;
        device.messages.clear();
        StopNote(m.sound, 1);
        device.messages.clear();
    }
}

TEST_F(ApuMidiTest, WrittenSquareSoundsForItsLengthAndOnlyOnce) {
    CpuWrite(m, 0x4000, 0x3F);
    CpuWrite(m, 0x4002, 0xFD);
    CpuWrite(m, 0x4003, 0x08);
    CpuWrite(m, 0x4015, 0x01);
    Frames(300);
    // Volume 15, period 253, length index 1: 127 frames. The registers still
    // hold the note afterwards, but nothing wrote them again.
    EXPECT_EQ(Sent(), (Lines{"1 90 3C 7F", "128 80 3C 00"}));
    CpuWrite(m, 0x4003, 0x08);
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"301 90 3C 7F"}));
}

TEST_F(ApuMidiTest, RegistersSetWithoutAWriteStartNothing) {
    m.sound.registers[0] = 0x3F;
    m.sound.registers[2] = 0xFD;
    m.sound.registers[3] = 0x08;
    CpuWrite(m, 0x4015, 0x01);
    Frames(5);
    EXPECT_TRUE(Sent().empty());
    CpuWrite(m, 0x4000, 0x3F);  // any of the four registers will do
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"6 90 3C 7F"}));
}

TEST_F(ApuMidiTest, RewrittenNoteHoldsWithinThreeStepsBelowItsStart) {
    struct Case {
        const char* name;
        int startVolume;
        std::vector<int> rewrites;  // one frame each, same pitch
        Lines sent;
    } cases[] = {
        {"fading by up to three", 12, {12, 11, 10, 9}, {"1 90 3C 66"}},
        {"the start volume is kept", 12, {11, 10, 9, 8}, {"1 90 3C 66", "5 80 3C 00", "5 90 3C 44"}},
        {"louder", 12, {13}, {"1 90 3C 66", "2 80 3C 00", "2 90 3C 6E"}},
        {"four softer", 12, {8}, {"1 90 3C 66", "2 80 3C 00", "2 90 3C 44"}},
        {"held at the lowest volume", 3, {1}, {"1 90 3C 19"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.frameLoop.frameCount = 0;
        CpuWrite(m, 0x4015, 0x01);
        WriteSquare(0, c.startVolume, 253, 3);  // one frame long unless rewritten
        Frames(1);
        for (int volume : c.rewrites) {
            CpuWrite(m, 0x4000, static_cast<uint8_t>(0x30 | volume));
            Frames(1);
        }
        EXPECT_EQ(Sent(), c.sent);
        // Every hold renewed the length; with no more writes the note ends.
        Frames(1);
        EXPECT_EQ(Sent().size(), 1u);
    }
}

TEST_F(ApuMidiTest, NewPitchRestartsTheNote) {
    CpuWrite(m, 0x4015, 0x02);
    WriteSquare(1, 10, 253, 1);
    Frames(1);
    CpuWrite(m, 0x4006, 0x7E);  // period 126: an octave up
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"1 91 3C 55", "2 81 3C 00", "2 91 48 55"}));
}

TEST_F(ApuMidiTest, SquareIsSilencedByVolumeOrPeriodTheOthersOnlyByPeriod) {
    CpuWrite(m, 0x4015, 0x0F);
    WriteSquare(0, 0, 253, 1);
    WriteSquare(1, 15, 1, 1);
    CpuWrite(m, 0x4008, 0x00);  // triangle: the low bits are no volume
    CpuWrite(m, 0x400A, 0xFD);
    CpuWrite(m, 0x400B, 0x08);
    CpuWrite(m, 0x400C, 0x00);  // noise: neither are these
    CpuWrite(m, 0x400E, 0x01);
    CpuWrite(m, 0x400F, 0x08);
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"1 92 3C 4C", "1 93 48 2A"}));

    // A sounding square stops on volume 0; a noise index of 0 is silence.
    WriteSquare(0, 15, 253, 1);
    Frames(1);
    CpuWrite(m, 0x4000, 0x30);
    CpuWrite(m, 0x400E, 0x00);
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"2 90 3C 7F", "3 80 3C 00", "3 83 48 00"}));
}

TEST_F(ApuMidiTest, OneFrameNoteStopsAtTheNextUpdate) {
    CpuWrite(m, 0x4015, 0x04);
    CpuWrite(m, 0x400A, 0xFD);
    CpuWrite(m, 0x400B, 0x18);  // length index 3
    Frames(3);
    EXPECT_EQ(Sent(), (Lines{"1 92 3C 4C", "2 82 3C 00"}));
}

TEST_F(ApuMidiTest, DisablingAChannelStopsItAndMarksItWritten) {
    CpuWrite(m, 0x4015, 0x01);
    WriteSquare(0, 15, 253, 1);
    Frames(1);
    CpuWrite(m, 0x4015, 0x00);
    Frames(1);
    EXPECT_EQ(m.sound.channelWritten[0], -1);
    Frames(3);
    CpuWrite(m, 0x4015, 0x01);  // no register written since
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"1 90 3C 7F", "2 80 3C 00", "6 90 3C 7F"}));
}

TEST_F(ApuMidiTest, MuteAndChannelSwitchesStopNotesAndStartNone) {
    CpuWrite(m, 0x4015, 0x03);
    WriteSquare(0, 15, 253, 1);
    WriteSquare(1, 15, 126, 1);
    Frames(1);
    Sent();

    m.sound.soundOn = 0;
    Frames(1);
    WriteSquare(0, 15, 253, 1);
    Frames(3);
    EXPECT_EQ(Sent(), (Lines{"2 80 3C 00", "2 81 48 00"}));
    m.sound.soundOn = -1;
    Frames(1);  // the writes made while muted are still pending
    EXPECT_EQ(Sent(), (Lines{"6 90 3C 7F"}));

    m.sound.channelOff[0] = ~m.sound.channelOff[0];
    WriteSquare(0, 15, 126, 1);
    WriteSquare(1, 15, 126, 1);
    Frames(2);
    EXPECT_EQ(Sent(), (Lines{"7 80 3C 00", "7 91 48 7F"}));
    m.sound.channelOff[0] = ~m.sound.channelOff[0];
    Frames(1);
    EXPECT_EQ(Sent(), (Lines{"9 90 48 7F"}));
}

}  // namespace
}  // namespace tp
