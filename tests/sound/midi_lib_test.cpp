// The MIDI library over a recording device: message layout, clamping, and
// the open with its recovery of a handle left behind by a crashed run.
#include "support/TestSupport.h"

#include <filesystem>

#include <sys/stat.h>

#include "sound/FluidSynthDevice.h"
#include "sound/MidiOutput.h"
#include "sound/MidiDevice.h"
#include "sound/ApuToMidi.h"

namespace tp {
namespace {

const char* const kCannotOpen =
    "Cannot open midi. Either you have no sound card or another program is hogging the midi.";

class MidiLibTest : public test::MachineTest {
protected:
    void SetUp() override {
        SetProgramDirectory(dir.path());
        m.sound.midi.device = &device;
        device.frameClock = &m.frameLoop.frameCount;
        test::CaptureMessages();
    }
    void TearDown() override {
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = nullptr;
        SetProgramDirectory("");
    }
    std::string RecoveryFile() const {
        auto bytes = test::ReadFile(dir.File("pmidi.tmp"));
        return {bytes.begin(), bytes.end()};
    }
    void WriteRecoveryFile(const std::string& text) {
        test::WriteFile(dir.File("pmidi.tmp"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string RecordOf(int32_t handle) {
        return "Previous midi handle: (used in case it crashed last time)\r\n " + std::to_string(handle) + " \r\n";
    }

    test::TempDir dir;
    MidiCaptureDevice device;
};

TEST_F(MidiLibTest, MessagesArePackedWithNotesClampedAndVelocitiesNot) {
    OpenMidiOut(m.sound.midi);
    ASSERT_TRUE(m.sound.midi.open);
    struct Case {
        void (*send)(MidiOutput& midi);
        uint32_t packed;
    } cases[] = {
        {[](MidiOutput& midi) { MidiProgramChange(midi, 2, 78); }, 0x4EC2},
        {[](MidiOutput& midi) { MidiNoteOn(midi, 1, 60, 76); }, 0x4C3C91},
        {[](MidiOutput& midi) { MidiNoteOff(midi, 1, 60); }, 0x3C81},
        {[](MidiOutput& midi) { MidiNoteOn(midi, 0, 300, 100); }, 0x64FF90},
        {[](MidiOutput& midi) { MidiNoteOn(midi, 0, -5, 100); }, 0x640090},
        {[](MidiOutput& midi) { MidiNoteOff(midi, 3, 300); }, 0xFF83},
        {[](MidiOutput& midi) { MidiNoteOff(midi, 3, -5); }, 0x0083},
        {[](MidiOutput& midi) { MidiNoteOn(midi, 0, 60, 300); }, 0x012C3C90},
    };
    for (const Case& c : cases) {
        device.messages.clear();
        c.send(m.sound.midi);
        ASSERT_EQ(device.messages.size(), 1u);
        EXPECT_EQ(device.messages[0].message, c.packed) << std::hex << c.packed;
    }
}

TEST_F(MidiLibTest, HealthyOpenRecordsItsHandleAndNeverReadsTheFile) {
    WriteRecoveryFile(RecordOf(77));
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_EQ(device.openRequests, 1);
    EXPECT_TRUE(device.closeRequests.empty());
    EXPECT_EQ(m.sound.midi.handle, device.Handle());
    EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(MidiLibTest, FailedOpenClosesTheRecordedHandleIfAnyAndRetries) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no recovery file
        std::vector<int32_t> closed;
    } cases[] = {
        {"no file", nullptr, {}},
        {"recorded handle", "Previous midi handle: (used in case it crashed last time)\r\n 7 \r\n", {7}},
        {"negative handle, any heading", "whatever\r\n  -3 \r\n", {-3}},
        {"no number", "Previous midi handle\r\nnone\r\n", {}},
        {"heading only", "Previous midi handle\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileQuiet(dir.File("pmidi.tmp"));
        if (c.file) WriteRecoveryFile(c.file);
        device.openRequests = 0;
        device.closeRequests.clear();
        device.opensToRefuse = 1;
        OpenMidiOut(m.sound.midi);
        EXPECT_TRUE(m.sound.midi.open);
        EXPECT_EQ(device.openRequests, 2);
        EXPECT_EQ(device.closeRequests, c.closed);
        EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
        CloseMidiOut(m.sound.midi);
    }
    EXPECT_TRUE(test::Messages().empty());
}

// Someone who can write the folder plants a link under the file's name: the
// start writes a file of its own there and leaves the link's target alone.
// A pipe planted there neither stalls the start (reading it would wait for
// a writer) nor is replaced.
TEST_F(MidiLibTest, APlantedLinkOrPipeIsNeitherFollowedNorWaitedFor) {
    test::TempDir elsewhere;
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    test::WriteFile(elsewhere.File("target"), precious);
    std::filesystem::create_symlink(elsewhere.File("target"), dir.File("pmidi.tmp"));
    device.opensToRefuse = 1;  // the recovery file is read too
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_EQ(test::ReadFile(elsewhere.File("target")), precious);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File("pmidi.tmp"))));
    EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
    CloseMidiOut(m.sound.midi);

    std::filesystem::remove(dir.File("pmidi.tmp"));
    ASSERT_EQ(mkfifo(dir.File("pmidi.tmp").c_str(), 0600), 0);
    device.opensToRefuse = 1;
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pmidi.tmp")));
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(MidiLibTest, DeviceLeftOpenByAnEarlierStartIsRecovered) {
    OpenMidiOut(m.sound.midi);
    int32_t first = m.sound.midi.handle;
    m.sound.midi.open = 0;  // as if the program had died without closing
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_EQ(device.openRequests, 3);  // the healthy one, the busy one, the retry
    EXPECT_EQ(device.closeRequests, std::vector<int32_t>{first});
    EXPECT_NE(m.sound.midi.handle, first);
    EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
    MidiNoteOn(m.sound.midi, 0, 60, 100);
    EXPECT_EQ(device.messages.size(), 1u);
}

TEST_F(MidiLibTest, WhenBothOpensFailTheRunIsSilent) {
    WriteRecoveryFile(RecordOf(5));
    device.opensToRefuse = -1;
    OpenMidiOut(m.sound.midi);
    EXPECT_FALSE(m.sound.midi.open);
    EXPECT_EQ(device.openRequests, 2);
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_EQ(test::Messages()[0].text, kCannotOpen);
    EXPECT_EQ(test::Messages()[0].title, "Tinplate");
    EXPECT_EQ(test::Messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(RecoveryFile(), RecordOf(5));  // only a successful open rewrites it

    BuildSoundTables(m.sound);
    MidiNoteOn(m.sound.midi, 0, 60, 100);
    MidiNoteOff(m.sound.midi, 0, 60);
    StartOrHoldNote(m.sound, 1, 64, 15);  // the bookkeeping goes on without sound
    EXPECT_EQ(m.sound.soundingNote[1], 64);
    CloseMidiOut(m.sound.midi);
    EXPECT_TRUE(device.messages.empty());
    EXPECT_EQ(device.closeRequests, std::vector<int32_t>{5});  // the recovery attempt, nothing else
    EXPECT_EQ(test::Messages().size(), 1u);
}

TEST_F(MidiLibTest, SynthesizerWithoutBankOrAudioOutputFailsToTheMessage) {
    FluidSynthDevice::Options noBank = FluidSynthDevice::DefaultOptions();
    noBank.soundFonts = {dir.File("absent.sf2")};
    FluidSynthDevice::Options noAudio = FluidSynthDevice::DefaultOptions();
    noAudio.audioDrivers = {"no-such-audio-output"};
    for (const auto& options : {noBank, noAudio}) {
        FluidSynthDevice synth(options);
        m.sound.midi.device = &synth;
        test::ClearMessages();
        OpenMidiOut(m.sound.midi);
        EXPECT_FALSE(m.sound.midi.open);
        EXPECT_FALSE(synth.IsOpen());
        ASSERT_EQ(test::Messages().size(), 1u);
        EXPECT_EQ(test::Messages()[0].text, kCannotOpen);
        MidiNoteOn(m.sound.midi, 0, 60, 100);
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = &device;
    }
}

TEST_F(MidiLibTest, TapSeesEverySendWithOrWithoutADevice) {
    std::vector<uint32_t> tapped;
    SetMidiTap(
        m.sound.midi,
        [](uint32_t message, void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(message); },
        &tapped);

    device.opensToRefuse = -1;  // no device: the sends go only to the tap
    OpenMidiOut(m.sound.midi);
    ASSERT_FALSE(m.sound.midi.open);
    MidiNoteOn(m.sound.midi, 1, 60, 76);
    MidiNoteOff(m.sound.midi, 1, 300);
    EXPECT_EQ(tapped, (std::vector<uint32_t>{0x4C3C91, 0xFF81}));
    EXPECT_TRUE(device.messages.empty());

    tapped.clear();
    device.opensToRefuse = 0;
    OpenMidiOut(m.sound.midi);
    ASSERT_TRUE(m.sound.midi.open);
    BuildSoundTables(m.sound);
    MidiNoteOn(m.sound.midi, 0, 72, 127);
    std::vector<uint32_t> played;
    for (const CapturedMidiMessage& message : device.messages) played.push_back(message.message);
    EXPECT_EQ(tapped, played);
    EXPECT_EQ(tapped.size(), 5u);

    SetMidiTap(m.sound.midi, nullptr, nullptr);
    MidiNoteOff(m.sound.midi, 0, 72);
    EXPECT_EQ(tapped.size(), 5u);
}

}  // namespace
}  // namespace tp
