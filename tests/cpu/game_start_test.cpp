// Starting a game as the loading commands and the headless runner do: the
// loader and the steps around it.
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "sound/MidiLib.h"
#include "sound/MidiOut.h"
#include "sound/pAPUMidi.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Each test calls StartGame on a small image written to a temporary directory, or on a path with
// no file behind it, then checks the global emulator state it leaves. The fixture sends status
// text through RecordStatus into this list, which outlives a single test and so is emptied before
// each one.
std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

class GameStart : public ::testing::Test {
protected:
    void SetUp() override {
        test::CaptureMessages();
        SetStatusHandler(RecordStatus);
        SetProgramDirectory(dir.path());
        statusLines.clear();
    }
    void TearDown() override {
        // The handler and the program directory are process-wide, so they are put back here for
        // the tests that follow.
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

TEST_F(GameStart, FailedLoadDuringAGameEndsIt) {
    ASSERT_TRUE(StartGame(Write("game.nes")));
    EXPECT_TRUE(romRunning);
    // Nothing wrote this name into the directory, so the load fails while the first game is still
    // running.
    EXPECT_FALSE(StartGame(dir.File("nothing-here.nes")));
    EXPECT_FALSE(romRunning);
}

TEST_F(GameStart, PreparesTheFirstFrame) {
    // Every value set from here on differs from the one expected after the start, so a reset that
    // was skipped shows up.
    ppuCtrl = 0x80;
    ppuMask = 0x1E;
    ppuStatus = 0x80;
    autoSpeed = false;
    holdFrameRate = true;
    frameSkip = 4;
    cpuPaused = true;
    // The game before ended a second ahead and far behind in drawing.
    timeBalance = 1.0;
    skipCredit = 5;
    lastTimer = -1;
    // A fixed clock lets lastTimer be compared exactly.
    SetClockSource([] { return 1234.5; });
    // The inner dot shows that only the last extension is dropped from the name.
    ASSERT_TRUE(StartGame(Write("Super.Game.nes")));
    SetClockSource(nullptr);
    EXPECT_EQ(romName, "Super.Game");
    EXPECT_EQ(ppuCtrl, 0);
    EXPECT_EQ(ppuMask, 0);
    EXPECT_EQ(ppuStatus, 0);
    EXPECT_EQ(ppuReadHold, -1);
    EXPECT_EQ(ppuLatchFirst, -1);
    EXPECT_TRUE(autoSpeed);
    EXPECT_FALSE(holdFrameRate);
    EXPECT_EQ(frameSkip, 1);
    EXPECT_EQ(timeBalance, 0) << "the regulation starts afresh";
    EXPECT_EQ(skipCredit, 0);
    EXPECT_EQ(lastTimer, 1234.5);
    EXPECT_FALSE(cpuPaused);
    EXPECT_EQ(opCycles[0xA9], 3) << "opcode tables are built";
    EXPECT_EQ(statusLines, (std::vector<std::string>{"Super.Game loaded", "Super.Game initialized"}));
}

// The game before has its notes stopped and its movie closed, whether the
// new one loads or not.
TEST_F(GameStart, EndsTheSoundAndTheMovieOfTheGameBefore) {
    MidiCaptureDevice capture;
    SetMidiOutBackend(&capture);
    OpenMidiOut();
    for (bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "next game loads" : "next game is refused");
        ASSERT_TRUE(StartGame(Write("First.nes")));
        ASSERT_TRUE(StartMovieRecording(1));
        soundOn = -1;
        StartOrHoldNote(0, 60, 15);
        // Starting the note may send messages too; clearing them leaves only what the next
        // StartGame sends.
        capture.messages.clear();

        EXPECT_EQ(StartGame(loads ? Write("Second.nes") : dir.File("missing.nes")), loads);
        EXPECT_FALSE(movieRecording);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].Status(), 0x80) << "a note-off";
        EXPECT_EQ(capture.messages[0].Data1(), 60);
    }
    // The output is closed while the local capture device is still its backend, then detached
    // before that device goes out of scope.
    CloseMidiOut();
    SetMidiOutBackend(nullptr);
}

}  // namespace
}  // namespace tp
