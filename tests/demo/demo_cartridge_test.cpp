// The demo cartridge that a new user sees first: the robot follows the
// joypad and the tune plays on all four channels.
#include "support/TestSupport.h"

#include <array>

#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiDevice.h"
#include "sound/MidiOutput.h"

namespace tp {
namespace {

constexpr int kA = 0, kB = 1, kSelect = 2, kStart = 3, kUp = 4, kDown = 5, kLeft = 6, kRight = 7;

// What the joypad holds in each frame: a button and the frames from..to.
struct Press {
    int button;
    int from, to;
    uint8_t value = 0x41;
};
std::vector<Press> script;

void SampleScript(void*, uint8_t (&buttons)[8], int32_t frameCount) {
    for (int i = 0; i < 8; ++i) buttons[i] = 0x40;
    for (const Press& press : script)
        if (frameCount >= press.from && frameCount <= press.to) buttons[press.button] = press.value;
}

class DemoCartridge : public test::MachineTest {
protected:
    void SetUp() override {
        test::PrepareMachine(m);
        m.sound.midi.device = &device;
        device.frameClock = &m.frameLoop.frameCount;
        m.sound.soundOn = -1;
        OpenMidiOut(m.sound.midi);
        BuildSoundTables(m.sound);
        script.clear();
        m.joypad.sampler = SampleScript;
        ASSERT_TRUE(test::StartForTest(m, std::string(TP_BIN_DIR) + "/demo.nes"));
    }
    void TearDown() override {
        m.joypad.sampler = nullptr;
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = nullptr;
    }
    // The robot's top left corner: its first sprite shows one line below
    // its Y.
    int RobotX() const { return m.ppu.spriteRam[3]; }
    int RobotY() const { return m.ppu.spriteRam[0] + 1; }
    int RobotPalette() const { return m.ppu.spriteRam[2] & 3; }
    std::vector<CapturedMidiMessage> NoteOns(int channel, int from, int to) const {
        std::vector<CapturedMidiMessage> found;
        for (const CapturedMidiMessage& message : device.messages)
            if (message.Status() == 0x90 + channel && message.frame >= from && message.frame <= to)
                found.push_back(message);
        return found;
    }

    MidiCaptureDevice device;
};

TEST_F(DemoCartridge, RobotWalksWhereTheJoypadPointsAndStopsAtTheEdges) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        int x, y;
    } cases[] = {
        // The cartridge reads the joypad from its third frame on.
        {"nothing held", {}, 120, 128},
        {"right for 30 frames", {{kRight, 11, 40}}, 180, 128},
        {"left for 30 frames", {{kLeft, 11, 40}}, 60, 128},
        {"up for 20, then down for 5", {{kUp, 11, 30}, {kDown, 31, 35}}, 120, 98},
        {"diagonally", {{kDown, 11, 20}, {kRight, 11, 20}}, 140, 148},
        {"far left and up, as with no joystick", {{kLeft, 1, 200}, {kUp, 1, 200}}, 8, 16},
        {"far right and down", {{kRight, 1, 200}, {kDown, 1, 200}}, 232, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::StartForTest(m, std::string(TP_BIN_DIR) + "/demo.nes"));
        script = c.presses;
        test::RunFrames(m, 220);
        EXPECT_EQ(RobotX(), c.x);
        EXPECT_EQ(RobotY(), c.y);
        // And the picture shows it there: a sprite colour at its head.
        EXPECT_GE(m.ppu.frameBuffer[(c.y + 5) * 256 + c.x + 4], 0x11);
    }
}

TEST_F(DemoCartridge, TheButtonsChangeThePictureAlsoThroughTheJoysticksValues) {
    test::RunFrames(m, 60);
    uint64_t still = FrameHash(m.ppu);
    EXPECT_EQ(RobotPalette(), 0);

    // The joystick's A reads 2 and its B 1 at the port.
    script = {{kA, 61, 61, 2}, {kA, 70, 70}, {kB, 80, 80, 1}};
    test::RunFrames(m, 30);
    EXPECT_EQ(RobotPalette(), 2) << "each press of A is the next colour";
    EXPECT_LT(RobotY(), 128) << "B hops";
    EXPECT_NE(FrameHash(m.ppu), still);
    test::RunFrames(m, 30);
    EXPECT_EQ(RobotY(), 128) << "and lands again";
}

TEST_F(DemoCartridge, TunePlaysOnAllFourChannelsOnceAndStartPlaysItAgain) {
    script = {{kStart, 900, 900}};
    test::RunFrames(m, 1000);
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GE(NoteOns(channel, 1, 800).size(), 8u);
        EXPECT_TRUE(NoteOns(channel, 780, 899).empty()) << "the tune has ended";
    }
    // The same melody from its start, in the same rhythm.
    auto first = NoteOns(0, 1, 800);
    auto again = NoteOns(0, 900, 1000);
    ASSERT_GE(again.size(), 6u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].message, first[i].message) << i;
        EXPECT_EQ(again[i].frame - again[0].frame, first[i].frame - first[0].frame) << i;
    }
}

TEST_F(DemoCartridge, SelectStopsTheTune) {
    script = {{kSelect, 100, 100}};
    test::RunFrames(m, 300);
    for (int channel = 0; channel < 4; ++channel) EXPECT_TRUE(NoteOns(channel, 101, 300).empty()) << channel;
    for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(m.sound.soundingNote[channel], 0) << channel;
}

}  // namespace
}  // namespace tp
