// The MIDI library over a recording device: message layout, clamping, and
// the open with its recovery of a handle left behind by a crashed run.
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/FluidSynthDevice.h"
#include "sound/MidiOutput.h"
#include "sound/MidiDevice.h"
#include "sound/ApuToMidi.h"

namespace tp {
namespace {

// The failure text expected with the recording device, both as the status line and as openFailure.
// The synthesizer tests expect more specific reasons in its place.
const char* const kCannotOpen =
    "Cannot open midi. Either you have no sound card or another program is hogging the midi.";

// Filled by the handler that SetUp installs and emptied there, so a test sees only the lines of
// its own opens.
std::vector<std::string> statusLines;

// Gives each test a recording device and a temporary program directory, where the recovery file
// pmidi.tmp is kept. Nothing is opened in SetUp: how OpenMidiOut deals with refusals and with that
// file is what the tests examine, so they prepare both and then open.
class MidiLibTest : public test::MachineTest {
protected:
    void SetUp() override {
        SetProgramDirectory(dir.path());
        m.sound.midi.device = &device;
        device.frameClock = &m.frameLoop.frameCount;
        test::CaptureMessages();
        statusLines.clear();
        SetStatusHandler([](const std::string& text) { statusLines.push_back(text); });
    }
    // The output is closed while its device is still attached. The pointer must then be cleared,
    // because the device is a member of this class and is destroyed before the base class part.
    void TearDown() override {
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = nullptr;
        SetProgramDirectory("");
        SetStatusHandler(nullptr);
    }
    // The bytes are taken as they are, with no line-end conversion, so comparisons with RecordOf
    // include the \r\n pairs.
    std::string RecoveryFile() const {
        auto bytes = test::ReadFile(dir.File("pmidi.tmp"));
        return {bytes.begin(), bytes.end()};
    }
    void WriteRecoveryFile(const std::string& text) {
        test::WriteFile(dir.File("pmidi.tmp"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The exact text a successful open leaves behind: a heading line, then the handle between two
    // spaces. For 77 the second line is " 77 ". Reading it back depends on the second line and not
    // on the wording of the heading.
    static std::string RecordOf(int32_t handle) {
        return "Previous midi handle: (used in case it crashed last time)\r\n " + std::to_string(handle) + " \r\n";
    }

    test::TempDir dir;
    MidiCaptureDevice device;
};

// The status is in the low byte, then the note, then the velocity: 0x4C3C91 is note on for channel
// 1, note 0x3C = 60, velocity 0x4C = 76. Notes are clamped to 0 to 255, so 300 becomes 0xFF and -5
// becomes 0. A velocity of 300 is 0x12C and runs on into the fourth byte.
TEST_F(MidiLibTest, MessagesArePackedWithNotesClampedAndVelocitiesNot) {
    OpenMidiOut(m.sound.midi);
    ASSERT_TRUE(m.sound.midi.open);
    struct Case {
        // The lambdas capture nothing, so they convert to this plain function pointer; the output
        // is passed in instead.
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
    // A handle the device never gave out: had the file been read and acted on, 77 would turn up in
    // closeRequests.
    WriteRecoveryFile(RecordOf(77));
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_EQ(device.openRequests, 1);
    EXPECT_TRUE(device.closeRequests.empty());
    EXPECT_EQ(m.sound.midi.handle, device.Handle());
    EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
    EXPECT_TRUE(test::Messages().empty());
}

// A refused open looks for a number on the second line of the recovery file, closes that handle if
// there is one, and tries once more. The retry happens even when there is nothing to close, hence
// two requests in all cases.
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
        // A successful open writes a record, so the file has to go before a case that wants none,
        // wherever it stands in the table.
        DeleteFileQuiet(dir.File("pmidi.tmp"));
        if (c.file) WriteRecoveryFile(c.file);
        device.openRequests = 0;
        device.closeRequests.clear();
        // The number of opens still to be refused: 1 lets the retry through, -1 refuses them all.
        device.opensToRefuse = 1;
        OpenMidiOut(m.sound.midi);
        EXPECT_TRUE(m.sound.midi.open);
        EXPECT_EQ(device.openRequests, 2);
        EXPECT_EQ(device.closeRequests, c.closed);
        EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
        // Closed only after closeRequests has been compared, and before the next case, because a
        // device still open would refuse the next open by itself.
        CloseMidiOut(m.sound.midi);
    }
    EXPECT_TRUE(test::Messages().empty());
}

// Someone who can write the folder plants a link under the file's name: the
// start writes a file of its own there and leaves the link's target alone.
// A pipe planted there neither stalls the start (reading it would wait for
// a writer) nor is replaced.
TEST_F(MidiLibTest, APlantedLinkOrPipeIsNeitherFollowedNorWaitedFor) {
    // A directory of its own, so the link's target lies outside the program directory.
    test::TempDir elsewhere;
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    test::WriteFile(elsewhere.File("target"), precious);
    std::filesystem::create_symlink(elsewhere.File("target"), dir.File("pmidi.tmp"));
    device.opensToRefuse = 1;  // the recovery file is read too
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    EXPECT_EQ(test::ReadFile(elsewhere.File("target")), precious);
    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow
    // the link and pass even if the link were still there.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File("pmidi.tmp"))));
    EXPECT_EQ(RecoveryFile(), RecordOf(m.sound.midi.handle));
    CloseMidiOut(m.sound.midi);

    std::filesystem::remove(dir.File("pmidi.tmp"));
    // Without the pipe the rest would prove nothing, so a failure here ends the test.
    ASSERT_EQ(mkfifo(dir.File("pmidi.tmp").c_str(), 0600), 0);
    // The refusal sends the open through its reading of the recovery file, the step that could
    // wait on the pipe.
    device.opensToRefuse = 1;
    OpenMidiOut(m.sound.midi);
    EXPECT_TRUE(m.sound.midi.open);
    // No record is written in this case, yet the open succeeds and no message appears.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pmidi.tmp")));
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(MidiLibTest, DeviceLeftOpenByAnEarlierStartIsRecovered) {
    OpenMidiOut(m.sound.midi);
    int32_t first = m.sound.midi.handle;
    // Only the program's side forgets the open; the device still holds the first handle and
    // refuses another. The record written by the first open names that handle, so it can be closed
    // and the retry gets a new one.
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
    // The first attempt and one retry; there is no third.
    EXPECT_EQ(device.openRequests, 2);
    EXPECT_TRUE(test::Messages().empty()) << "no box stops the game";
    EXPECT_EQ(statusLines, std::vector<std::string>{kCannotOpen});
    EXPECT_EQ(m.sound.midi.openFailure, kCannotOpen);
    EXPECT_EQ(RecoveryFile(), RecordOf(5));  // only a successful open rewrites it

    BuildSoundTables(m.sound);
    MidiNoteOn(m.sound.midi, 0, 60, 100);
    MidiNoteOff(m.sound.midi, 0, 60);
    // The tables have to be built before a note is started. The sounding note is kept up to date
    // although no message can reach the device.
    StartOrHoldNote(m.sound, 1, 64, 15);  // the bookkeeping goes on without sound
    EXPECT_EQ(m.sound.soundingNote[1], 64);
    // Nothing is open, so this must not ask the device to close anything; the list below still
    // holds just the 5.
    CloseMidiOut(m.sound.midi);
    EXPECT_TRUE(device.messages.empty());
    EXPECT_EQ(device.closeRequests, std::vector<int32_t>{5});  // the recovery attempt, nothing else

    device.opensToRefuse = 0;
    OpenMidiOut(m.sound.midi);
    EXPECT_EQ(m.sound.midi.openFailure, "") << "open now";
}

// True when at least one of the synthesizer's default SoundFont paths exists. Tests that need a
// real one skip themselves otherwise, so they do not fail on a machine without a sound bank.
bool AnySoundFont() {
    for (const std::string& path : FluidSynthDevice::DefaultOptions().soundFonts)
        if (FileExists(path)) return true;
    return false;
}

TEST_F(MidiLibTest, TheSynthesizerTriesTheUsualOutputsInTurnAndSaysWhyItIsSilent) {
    if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    EXPECT_EQ(FluidSynthDevice::DefaultOptions().audioDrivers,
              (std::vector<std::string>{"pulseaudio", "pipewire", "alsa"}));
    // The file exists and starts with a RIFF tag but ends after six bytes, so it passes a check
    // for presence and fails when loaded.
    test::WriteFile(dir.File("broken.sf2"), {'R', 'I', 'F', 'F', 0, 0});
    struct Case {
        const char* what;
        std::vector<std::string> soundFonts;  // empty: the system's
        const char* opens;                    // the output that opens, if any
        // A failing open is made twice, so the three outputs appear as six attempts. With no
        // SoundFont file no output is tried at all, while an unreadable one is noticed although an
        // output was available. A missing font is reported by the first path in the list.
        std::vector<std::string> tried;       // by both opens, the first and the retry
        std::string status;
    };
    const Case cases[] = {
        {"no SoundFont", {dir.File("absent.sf2"), dir.File("other.sf2")}, "pulseaudio", {},
         "No sound: no SoundFont at " + dir.File("absent.sf2")},
        {"no sound output", {}, nullptr, {"pulseaudio", "pipewire", "alsa", "pulseaudio", "pipewire", "alsa"},
         "No sound output (PulseAudio, PipeWire, ALSA)"},
        {"a SoundFont that cannot be read", {dir.File("broken.sf2")}, "pulseaudio", {"pulseaudio", "pulseaudio"},
         "No sound: cannot read the SoundFont " + dir.File("broken.sf2")},
        {"only ALSA", {}, "alsa", {"pulseaudio", "pipewire", "alsa"}, ""},
        {"the sound server", {}, "pulseaudio", {"pulseaudio"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Static, so the callback below can use them without a capture. They outlive a pass of the
        // loop and are therefore set anew for each case.
        static std::vector<std::string> tried;
        static const char* opens;
        tried.clear();
        opens = c.opens;
        FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
        if (!c.soundFonts.empty()) options.soundFonts = c.soundFonts;
        // Takes the place of opening a real output: it notes the driver asked for and accepts only
        // the one the case names, or none when that is null.
        options.openAudioOutput = [](const std::string& driver) {
            tried.push_back(driver);
            return opens && driver == opens;
        };
        FluidSynthDevice synth(options);
        m.sound.midi.device = &synth;
        test::ClearMessages();
        statusLines.clear();
        OpenMidiOut(m.sound.midi);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(bool(m.sound.midi.open), c.status.empty());
        EXPECT_EQ(synth.AudioDriver(), c.status.empty() ? c.opens : "");
        EXPECT_EQ(m.sound.midi.openFailure, c.status);
        EXPECT_EQ(statusLines, c.status.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.status});
        EXPECT_TRUE(test::Messages().empty());
        MidiNoteOn(m.sound.midi, 0, 60, 100);
        CloseMidiOut(m.sound.midi);
        // The synthesizer is local to this pass, so the machine must let go of it before it is
        // destroyed; TearDown would otherwise close through a dead pointer.
        m.sound.midi.device = &device;
    }
}

// Held (a paused game), the synthesizer's output closes; released, the
// output that was open opens again, or failing that another; with none the
// synthesizer stays silent and a further hold has nothing to close.
TEST_F(MidiLibTest, AHeldOutputClosesAndOpensAgainWhereItCan) {
    if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    struct Case {
        const char* what;
        std::vector<std::string> opensOnRelease;
        // The output that was open comes first, then the others in their usual order, without
        // asking the first one again.
        std::vector<std::string> triedOnRelease;
        std::string driverAfter;
    };
    const Case cases[] = {
        {"the same output again", {"alsa"}, {"alsa"}, "alsa"},
        {"only another output", {"pulseaudio"}, {"alsa", "pulseaudio"}, "pulseaudio"},
        {"no output any more", {}, {"alsa", "pulseaudio", "pipewire"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static std::vector<std::string> tried, opens;
        tried.clear();
        // Accepting only the last of the usual outputs makes the order on release telling: a
        // release that simply began from the top would ask pulseaudio first.
        opens = {"alsa"};
        FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
        options.openAudioOutput = [](const std::string& driver) {
            tried.push_back(driver);
            return std::find(opens.begin(), opens.end(), driver) != opens.end();
        };
        FluidSynthDevice synth(options);
        m.sound.midi.device = &synth;
        OpenMidiOut(m.sound.midi);
        ASSERT_EQ(synth.AudioDriver(), "alsa");
        synth.HoldOutput(true);
        EXPECT_TRUE(synth.OutputHeld());
        float left[64], right[64];
        EXPECT_FALSE(synth.Render(left, right, 64)) << "nothing plays while held";
        // Drops the attempts made by the first open, so that what follows belongs to the release
        // alone.
        tried.clear();
        opens = c.opensOnRelease;
        synth.HoldOutput(false);
        EXPECT_FALSE(synth.OutputHeld());
        EXPECT_EQ(tried, c.triedOnRelease);
        EXPECT_EQ(synth.AudioDriver(), c.driverAfter);
        tried.clear();
        synth.HoldOutput(true);
        synth.HoldOutput(false);
        // With an output open, the second hold closes it and the release opens the same one at the
        // first attempt. With none left, the release tries nothing.
        EXPECT_EQ(tried.size(), c.driverAfter.empty() ? 0u : 1u);
        CloseMidiOut(m.sound.midi);
        m.sound.midi.device = &device;
    }
}

// The outputs that fail write nothing of their own to the terminal: ALSA
// would print its errors itself.
TEST_F(MidiLibTest, FailingOutputsPrintNothing) {
    if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
    options.audioDrivers = {"pulseaudio", "alsa", "no-such-audio-output"};
    // Points at a socket that does not exist, so the attempt fails even on a machine where a sound
    // server is running. The ALSA device name below does the same for ALSA.
    options.settings.push_back({"audio.pulseaudio.server", "unix:" + dir.File("no-server")});
    options.settings.push_back({"audio.alsa.device", "tinplate_no_such_device"});
    FluidSynthDevice synth(options);
    m.sound.midi.device = &synth;
    // Anything already buffered goes to the terminal before the switch, so it is not counted as
    // output of the open.
    std::fflush(stderr);
    const int saved = dup(2);
    const std::string errors = dir.File("stderr.txt");
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    // Redirecting the descriptor itself also catches libraries that write to it directly, not just
    // text sent through this program's stderr.
    dup2(file, 2);
    OpenMidiOut(m.sound.midi);
    // Flushed while the file is still in place; later, buffered text would escape to the terminal
    // and the check would miss it.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    EXPECT_FALSE(m.sound.midi.open);
    const auto printed = test::ReadFile(errors);
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "");
    EXPECT_EQ(m.sound.midi.openFailure, "No sound output (PulseAudio, ALSA, no-such-audio-output)");
    m.sound.midi.device = &device;
}

// The synthesizer renders periods of 1024 frames (23 ms), with three periods
// of buffer for ALSA; PulseAudio gets 40 ms of buffer behind them; a latency
// the user chose stands.
TEST_F(MidiLibTest, PulseAudioIsAskedForFortyMillisecondsUnlessTheUserSaidOtherwise) {
    if (!AnySoundFont()) GTEST_SKIP() << "no General MIDI sound bank in /usr/share/sounds/sf2";
    EXPECT_EQ(FluidSynthDevice::DefaultOptions().settings,
              (std::vector<std::pair<std::string, std::string>>{{"audio.period-size", "1024"}, {"audio.periods", "3"}}));
    const char* before = std::getenv("PULSE_LATENCY_MSEC");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv and
    // unsetenv calls below.
    const std::string saved = before ? before : "";
    // The cast gives both entries the type const char*; a bare nullptr beside a string would leave
    // the list without a common type.
    for (const char* chosen : {static_cast<const char*>(nullptr), "25"}) {
        SCOPED_TRACE(chosen ? chosen : "nothing chosen");
        if (chosen) setenv("PULSE_LATENCY_MSEC", chosen, 1);
        else unsetenv("PULSE_LATENCY_MSEC");
        FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
        options.audioDrivers = {"pulseaudio"};
        // No server answers there, so the open fails, but the latency has been put into the
        // environment by then and can be checked without any sound.
        options.settings.push_back({"audio.pulseaudio.server", "unix:" + dir.File("no-server")});
        FluidSynthDevice synth(options);
        m.sound.midi.device = &synth;
        OpenMidiOut(m.sound.midi);
        const char* asked = std::getenv("PULSE_LATENCY_MSEC");
        EXPECT_EQ(std::string(asked ? asked : ""), chosen ? chosen : "40");
        m.sound.midi.device = &device;
    }
    // The environment belongs to the whole process, so the earlier value, or its absence, is put
    // back for the tests that follow.
    if (before) setenv("PULSE_LATENCY_MSEC", saved.c_str(), 1);
    else unsetenv("PULSE_LATENCY_MSEC");
}

TEST_F(MidiLibTest, TapSeesEverySendWithOrWithoutADevice) {
    std::vector<uint32_t> tapped;
    // The tap is a plain function with a context pointer, here the address of the local vector. It
    // must be taken off before the vector goes out of scope, because TearDown still uses the
    // output.
    SetMidiTap(
        m.sound.midi,
        [](uint32_t message, void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(message); },
        &tapped);

    device.opensToRefuse = -1;  // no device: the sends go only to the tap
    OpenMidiOut(m.sound.midi);
    ASSERT_FALSE(m.sound.midi.open);
    MidiNoteOn(m.sound.midi, 1, 60, 76);
    MidiNoteOff(m.sound.midi, 1, 300);
    // The tap gets the packed form, after clamping: note 300 arrives as 0xFF.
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
    // Four program changes from BuildSoundTables and the one note; opening the output sends no
    // message.
    EXPECT_EQ(tapped.size(), 5u);

    SetMidiTap(m.sound.midi, nullptr, nullptr);
    MidiNoteOff(m.sound.midi, 0, 72);
    EXPECT_EQ(tapped.size(), 5u);
}

}  // namespace
}  // namespace tp
