// Save states and movies in real games: the frames after a restore are the
// frames that followed the save, and a movie replays the frames it recorded.
#include <cctype>
#include <cstring>

#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "persistence/SaveState.h"
#include "persistence/misc.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Input by its own step count, so that the frames after the restore get the
// same keys as the frames after the save: Start now and then, and a
// direction or A in between.
int inputStep = 0;
void SampleScript() {
    ++inputStep;
    for (uint8_t& button : joypad1) button = 0x40;
    int phase = inputStep % 97;
    if (phase < 4) joypad1[3] = 0x41;                                 // Start
    else if (phase > 20 && phase < 30) joypad1[4 + inputStep % 4] = 0x41;  // a direction
    else if (phase > 60 && phase < 64) joypad1[0] = 0x41;             // A
}

std::vector<uint64_t> RunHashes(int frames) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i) {
        RunFrame();
        hashes.push_back(FrameHash());
    }
    return hashes;
}

// The public game of the parameter, started with the scripted input and its
// files in a folder of its own.
class GameStates : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        TP_REQUIRE_SHARED_ROM(GetParam());
        PrepareMachine();
        SetProgramDirectory(dir.path());
        SetJoypadSampler(SampleScript);
        ASSERT_TRUE(StartForTest(SharedRomPath(GetParam())));
    }
    TempDir dir;
};

TEST_P(GameStates, RestoreAtFrame600RepeatsTheFramesAfterTheSaveAtFrame300) {

    RunFrames(300);
    int32_t slot = 5;
    ASSERT_TRUE(SaveState(slot));
    const Bytes saved = CaptureState();
    const int stepAtSave = inputStep;
    const int32_t cyclesAtSave = cycleCount;
    const std::vector<uint64_t> afterSave = RunHashes(300);
    const Bytes atFrame600 = CaptureState();

    ASSERT_TRUE(LoadState(slot));
    inputStep = stepAtSave;
    ASSERT_EQ(CaptureState(), saved);
    // The slot holds exactly the state that was read back.
    const Bytes packed = ReadFile(dir.File(romName + ".sv5"));
    Bytes expanded;
    ASSERT_EQ(ExpandRuns(packed.data(), packed.size(), expanded), CoderResult::Done);
    EXPECT_EQ(expanded, saved);

    const std::vector<uint64_t> afterRestore = RunHashes(300);
    for (size_t i = 0; i < afterSave.size(); ++i)
        ASSERT_EQ(afterRestore[i], afterSave[i]) << "frame " << 301 + i << " differs";

    // The cycle position in the scanline is not part of a state. Carried
    // over as well, it makes the whole machine repeat, not just the picture:
    // without it an interrupt can land one instruction off (seen as a
    // different return address on the stack).
    ASSERT_TRUE(LoadState(slot));
    inputStep = stepAtSave;
    cycleCount = cyclesAtSave;
    RunFrames(300);
    EXPECT_EQ(CaptureState(), atFrame600);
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

    RunFrames(250);
    const size_t stateSize = CaptureState().size();
    ASSERT_TRUE(StartMovieRecording(1));
    const std::vector<uint64_t> recorded = RunHashes(100);
    StopMovieRecording();
    EXPECT_EQ(ReadFile(dir.File(romName + ".mv1")).size(), stateSize + 800);

    RunFrames(50);
    status.clear();
    ASSERT_TRUE(StartMoviePlayback(1));
    const std::vector<uint64_t> replayed = RunHashes(100);
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(replayed[i], recorded[i]) << "movie frame " << i + 1 << " differs";
    EXPECT_TRUE(moviePlaying);
    RunFrame();
    EXPECT_FALSE(moviePlaying);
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
