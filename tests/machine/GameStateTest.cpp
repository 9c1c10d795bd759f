// Save states and movies in real games: the frames after a restore are the
// frames that followed the save, and a movie replays the frames it recorded.
#include <cctype>
#include <cstring>

#include "cartridge/Banks.h"
#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Input by its own step count, so that the frames after the restore get the
// same keys as the frames after the save: Start now and then, and a
// direction or A in between.
int inputStep = 0;
void SampleScript(void*, uint8_t (&buttons)[8], int32_t) {
    ++inputStep;
    for (uint8_t& button : buttons) button = 0x40;
    int phase = inputStep % 97;
    if (phase < 4) buttons[3] = 0x41;                                 // Start
    else if (phase > 20 && phase < 30) buttons[4 + inputStep % 4] = 0x41;  // a direction
    else if (phase > 60 && phase < 64) buttons[0] = 0x41;             // A
}

std::vector<uint64_t> RunHashes(Machine& m, int frames) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i) {
        RunFrame(m);
        hashes.push_back(FrameHash(m.ppu));
    }
    return hashes;
}

// The public game of the parameter, started with the scripted input and its
// files in a folder of its own.
class GameStates : public test::MachineTestWithParam<const char*> {
protected:
    void SetUp() override {
        TP_REQUIRE_SHARED_ROM(GetParam());
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        m.joypad.sampler = SampleScript;
        ASSERT_TRUE(StartForTest(m, SharedRomPath(GetParam())));
    }
    TempDir dir;
};

TEST_P(GameStates, RestoreAtFrame600RepeatsTheFramesAfterTheSaveAtFrame300) {

    RunFrames(m, 300);
    int32_t slot = 5;
    ASSERT_TRUE(SaveState(m, slot));
    const Bytes saved = CaptureState(m);
    const int stepAtSave = inputStep;
    const int32_t cyclesAtSave = m.cpu.cycles;
    const std::vector<uint64_t> afterSave = RunHashes(m, 300);
    const Bytes atFrame600 = CaptureState(m);

    ASSERT_TRUE(LoadState(m, slot));
    inputStep = stepAtSave;
    ASSERT_EQ(CaptureState(m), saved);
    // The slot holds exactly the state that was read back.
    const Bytes packed = ReadFile(dir.File(m.gameName + ".sv5"));
    Bytes expanded;
    ASSERT_EQ(ExpandRuns(packed.data(), packed.size(), expanded), CoderResult::Done);
    EXPECT_EQ(expanded, saved);

    const std::vector<uint64_t> afterRestore = RunHashes(m, 300);
    for (size_t i = 0; i < afterSave.size(); ++i)
        ASSERT_EQ(afterRestore[i], afterSave[i]) << "frame " << 301 + i << " differs";

    // The cycle position in the scanline is not part of a state. Carried
    // over as well, it makes the whole machine repeat, not just the picture:
    // without it an interrupt can land one instruction off (seen as a
    // different return address on the stack).
    ASSERT_TRUE(LoadState(m, slot));
    inputStep = stepAtSave;
    m.cpu.cycles = cyclesAtSave;
    RunFrames(m, 300);
    EXPECT_EQ(CaptureState(m), atFrame600);
}

// A movie of 100 frames from the middle of a game replays its frames and
// then stops.
TEST_P(GameStates, MovieOf100FramesReplaysTheRecordedFrames) {
    std::vector<std::string> status;
    // The handler is a plain function: it finds this run's lines through a
    // pointer set anew by every cartridge's run, and goes when the run ends.
    static std::vector<std::string>* statusLines = nullptr;
    statusLines = &status;
    SetStatusHandler([](const std::string& text) { statusLines->push_back(text); });
    struct RemoveHandler {
        ~RemoveHandler() { SetStatusHandler(nullptr); }
    } removeHandler;

    RunFrames(m, 250);
    const size_t stateSize = CaptureState(m).size();
    ASSERT_TRUE(StartMovieRecording(m, 1));
    const std::vector<uint64_t> recorded = RunHashes(m, 100);
    StopMovieRecording(m);
    EXPECT_EQ(ReadFile(dir.File(m.gameName + ".mv1")).size(), stateSize + 800);

    RunFrames(m, 50);
    status.clear();
    ASSERT_TRUE(StartMoviePlayback(m, 1));
    const std::vector<uint64_t> replayed = RunHashes(m, 100);
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(replayed[i], recorded[i]) << "movie frame " << i + 1 << " differs";
    EXPECT_TRUE(m.movie.playing);
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
    EXPECT_EQ(status, std::vector<std::string>{"Stopped playing"});
}

INSTANTIATE_TEST_SUITE_P(PublicCartridges, GameStates,
                         ::testing::Values("nes15-NTSC.nes", "spritecans.nes", "deadline_console_invitro.nes",
                                           "smwstomp.nes"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace tp::test
