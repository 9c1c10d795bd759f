// Starting a game as the loading commands and the headless runner do: the
// loader and the steps around it.
#include "cartridge/Banks.h"
#include "machine/GameStart.h"
#include "machine/Movie.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiDevice.h"
#include "sound/MidiOutput.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Kept outside the fixture because RecordStatus is a free function with no fixture to reach; SetUp
// empties it so each test sees only its own lines.
std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

class GameStart : public test::MachineTest {
protected:
    void SetUp() override {
        test::CaptureMessages();
        SetStatusHandler(RecordStatus);
        SetProgramDirectory(dir.path());
        statusLines.clear();
    }
    // The status handler and program directory are set without naming a machine, so they would
    // carry over into later tests if not put back.
    void TearDown() override {
        SetStatusHandler(nullptr);
        SetProgramDirectory("");
    }
    std::string Write(const std::string& name) {
        std::string path = dir.File(name);
        test::WriteFile(path, test::NumberedImage(2, 1, 0));
        return path;
    }
    test::TempDir dir;
};

// The second path is never written to, so the load fails; the first start makes the final false a
// real change.
TEST_F(GameStart, FailedLoadDuringAGameEndsIt) {
    ASSERT_TRUE(StartGame(m, Write("game.nes")));
    EXPECT_TRUE(m.frameLoop.running);
    EXPECT_FALSE(StartGame(m, dir.File("nothing-here.nes")));
    EXPECT_FALSE(m.frameLoop.running);
}

// The fields are first given values other than those expected afterwards, so a start that left one
// alone would fail here.
TEST_F(GameStart, PreparesTheFirstFrame) {
    m.ppu.ctrl = 0x80;
    m.ppu.mask = 0x1E;
    m.ppu.status = 0x80;
    m.speed.autoSpeed = false;
    m.speed.holdFrameRate = true;
    m.speed.frameSkip = 4;
    m.frameLoop.paused = true;
    // The game before ended a second ahead and far behind in drawing.
    m.speed.timeBalance = 1.0;
    m.speed.skipCredit = 5;
    m.speed.lastTimer = -1;
    // A fixed clock lets lastTimer be compared exactly.
    SetClockSource([] { return 1234.5; });
    ASSERT_TRUE(StartGame(m, Write("Super.Game.nes")));
    SetClockSource(nullptr);
    // Only the last extension is cut off, so the inner dot stays.
    EXPECT_EQ(m.gameName, "Super.Game");
    EXPECT_EQ(m.ppu.ctrl, 0);
    EXPECT_EQ(m.ppu.mask, 0);
    EXPECT_EQ(m.ppu.status, 0);
    EXPECT_EQ(m.ppu.holdNextRead, -1);
    EXPECT_EQ(m.ppu.firstWrite, -1);
    EXPECT_TRUE(m.speed.autoSpeed);
    EXPECT_FALSE(m.speed.holdFrameRate);
    EXPECT_EQ(m.speed.frameSkip, 1);
    EXPECT_EQ(m.speed.timeBalance, 0) << "the regulation starts afresh";
    EXPECT_EQ(m.speed.skipCredit, 0);
    EXPECT_EQ(m.speed.lastTimer, 1234.5);
    EXPECT_FALSE(m.frameLoop.paused);
    EXPECT_EQ(m.cpu.opcodes.cycles[0xA9], 3) << "opcode tables are built";
    // Comparing the whole list also fixes the order and rules out further lines.
    EXPECT_EQ(statusLines, (std::vector<std::string>{"Super.Game loaded", "Super.Game initialized"}));
}

// The game before has its notes stopped and its movie closed, whether the
// new one loads or not.
TEST_F(GameStart, EndsTheSoundAndTheMovieOfTheGameBefore) {
    MidiCaptureDevice capture;
    m.sound.midi.device = &capture;
        capture.frameClock = &m.frameLoop.frameCount;
    OpenMidiOut(m.sound.midi);
    for (bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "next game loads" : "next game is refused");
        ASSERT_TRUE(StartGame(m, Write("First.nes")));
        ASSERT_TRUE(StartMovieRecording(m, 1));
        m.sound.soundOn = -1;
        StartOrHoldNote(m.sound, 0, 60, 15);
        // Drops what starting the note sent, leaving only messages from the next StartGame to be
        // counted.
        capture.messages.clear();

        EXPECT_EQ(StartGame(m, loads ? Write("Second.nes") : dir.File("missing.nes")), loads);
        EXPECT_FALSE(m.movie.recording);
        ASSERT_EQ(capture.messages.size(), 1u);
        // The low four bits are the MIDI channel, so 0x80 is a note-off on channel 0.
        EXPECT_EQ(capture.messages[0].Status(), 0x80) << "a note-off";
        EXPECT_EQ(capture.messages[0].Data1(), 60);
    }
    // Closed while the device is still attached, then detached because capture is a local that
    // ends before the fixture's machine.
    CloseMidiOut(m.sound.midi);
    m.sound.midi.device = nullptr;
}

}  // namespace
}  // namespace tp
