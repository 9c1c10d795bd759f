// Two machines in one process, each with a cartridge, a surface and a MIDI
// device of its own, their frames interleaved: each ends exactly where the
// headless runner, a process to itself, ends with its cartridge alone.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/FrameLoop.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "platform/Surface.h"
#include "ppu/Ppu.h"
#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiDevice.h"
#include "sound/MidiOutput.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

constexpr int kFrames = 300;

// Keeps the last picture shown on it, and how many were.
class PictureSurface final : public Surface {
public:
    int ScreenDepth() override { return 32; }
    int TargetWidth() override { return 256; }
    int TargetHeight() override { return 240; }
    SurfaceHandle CreateContext() override { return 1; }
    SurfaceHandle CreateBitmap(SurfaceHandle, int width, int height, PixelFormat, void** bits) override {
        bitmap.assign(static_cast<size_t>(width) * height, 0);
        *bits = bitmap.data();
        return 2;
    }
    void SelectBitmap(SurfaceHandle, SurfaceHandle) override {}
    void StretchToTarget(SurfaceHandle, int, int, int, int) override {
        shown = bitmap;
        ++shows;
    }
    void DeleteContext(SurfaceHandle) override {}
    void DeleteBitmap(SurfaceHandle) override {}

    std::vector<uint32_t> bitmap, shown;
    int shows = 0;
};

// A machine set up as the runner sets up its one: the palette, the surface,
// a recording MIDI device, the sound on, every frame drawn.
struct Console {
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    Machine& m = *machine;
    PictureSurface surface;
    MidiCaptureDevice midi;

    Console(const std::string& rom, bool accurate) {
        PrepareMachine(m);
        m.presentation.surface = &surface;
        m.sound.midi.device = &midi;
        midi.frameClock = &m.frameLoop.frameCount;
        m.sound.soundOn = -1;
        OpenMidiOut(m.sound.midi);
        BuildSoundTables(m.sound);
        SetConsoleRules(m.cpu, accurate);  // before the load, as the runner does: the console's power-on values
        EXPECT_TRUE(StartForTest(m, rom)) << rom;
        SetAccurateEmulation(m, accurate);
    }
    ~Console() { CloseMidiOut(m.sound.midi); }

    // The runner's --midi-log lines.
    std::string MidiLog() const {
        std::string text;
        char line[48];
        for (const CapturedMidiMessage& message : midi.messages) {
            std::snprintf(line, sizeof line, "%d %02X %02X %02X\n", static_cast<int>(message.frame),
                          message.Status(), message.Data1(), message.Data2());
            text += line;
        }
        return text;
    }
};

struct RunAlone {
    std::string hash;
    std::vector<uint8_t> state;
    std::string midiLog;
};

RunAlone RunInTheRunner(const std::string& rom, bool accurate) {
    TempDir dir;
    std::string output;
    const int status =
        RunHeadless("'" + rom + "' --frames " + std::to_string(kFrames) + " --print-hash --dir " + dir.path() +
                        " --dump " + dir.File("state") + " --midi-log " + dir.File("midi") +
                        (accurate ? " --accurate" : ""),
                    &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<uint8_t> log = ReadFile(dir.File("midi"));
    return {output.substr(0, output.find('\n')), ReadFile(dir.File("state")), {log.begin(), log.end()}};
}

std::string HashLine(const Machine& m) {
    char line[32];
    std::snprintf(line, sizeof line, "hash %016llx", static_cast<unsigned long long>(FrameHash(m.ppu)));
    return line;
}

TEST(TwoMachines, InterleavedFramesEndAsEachCartridgeAloneInTheRunner) {
    TP_REQUIRE_SHARED_ROM("deadline_console_invitro.nes");
    const std::string demo = std::string(TP_BIN_DIR) + "/demo.nes";
    const std::string other = SharedRomPath("deadline_console_invitro.nes");
    const RunAlone demoAlone = RunInTheRunner(demo, false);
    const RunAlone otherAlone = RunInTheRunner(other, true);
    ASSERT_FALSE(demoAlone.midiLog.empty()) << "the demo plays music";
    ASSERT_FALSE(otherAlone.midiLog.empty());

    TempDir dir;
    SetProgramDirectory(dir.path());  // where both keep the MIDI recovery file
    Console first(demo, false), second(other, true);
    for (int frame = 0; frame < kFrames; ++frame) {
        RunFrame(first.m);
        RunFrame(second.m);
    }
    SetProgramDirectory("");

    EXPECT_EQ(HashLine(first.m), demoAlone.hash);
    EXPECT_EQ(HashLine(second.m), otherAlone.hash);
    EXPECT_TRUE(CaptureState(first.m) == demoAlone.state) << "the demo's state";
    EXPECT_TRUE(CaptureState(second.m) == otherAlone.state) << "the other cartridge's state";
    EXPECT_EQ(first.MidiLog(), demoAlone.midiLog);
    EXPECT_EQ(second.MidiLog(), otherAlone.midiLog);

    // Each surface was shown its own machine's frames and no other's.
    Console demoAgain(demo, false);
    RunFrames(demoAgain.m, kFrames);
    ASSERT_GT(demoAgain.surface.shows, kFrames / 2);
    EXPECT_EQ(first.surface.shows, demoAgain.surface.shows);
    EXPECT_EQ(second.surface.shows, demoAgain.surface.shows);
    EXPECT_TRUE(first.surface.shown == demoAgain.surface.shown) << "the demo's picture";
    EXPECT_FALSE(first.surface.shown == second.surface.shown);
}

// A caller with its own event loop (the window) gets the machine back at
// line 240 where the events belong, and the rest of the line runs at the
// next call: at every such point the machine is as a machine that delivers
// the events itself holds it, and both end alike.
Machine* pumpedMachine = nullptr;
std::vector<std::vector<uint8_t>> pumpedStates;
void CapturePumped() { pumpedStates.push_back(CaptureState(*pumpedMachine)); }

TEST(TwoMachines, EventsBetweenFramesRunTheSameGame) {
    TempDir dir;
    SetProgramDirectory(dir.path());
    const std::string demo = std::string(TP_BIN_DIR) + "/demo.nes";
    Console pumping(demo, false), stepped(demo, false);
    stepped.m.frameLoop.eventsBetweenFrames = true;
    pumpedMachine = &pumping.m;
    pumpedStates.clear();
    SetPumpHandler(CapturePumped);
    int differing = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        RunFrame(pumping.m);
        RunFrame(stepped.m);
        EXPECT_TRUE(stepped.m.frameLoop.restOfLine240Due);
        if (CaptureState(stepped.m) != pumpedStates.back()) ++differing;
    }
    SetPumpHandler(nullptr);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(static_cast<int>(pumpedStates.size()), kFrames);
    FinishScanlineAfterEvents(stepped.m);  // where the pumping machine's frame returned
    EXPECT_TRUE(CaptureState(stepped.m) == CaptureState(pumping.m));
    EXPECT_EQ(stepped.MidiLog(), pumping.MidiLog());
    EXPECT_TRUE(stepped.surface.shown == pumping.surface.shown);
    SetProgramDirectory("");
}

}  // namespace
}  // namespace tp::test
