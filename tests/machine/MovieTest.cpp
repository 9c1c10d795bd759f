// Input movies: recording, replay, the end of the records, and bad files.
#include <cstring>
#include <filesystem>

#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The handlers are plain functions with no context argument, so what they hear goes into these
// file-level variables, which outlive a single test. SetUp empties statusLines but not the
// captions, so a test that checks a caption clears it just before the step that should set it.
std::vector<std::string> statusLines;
std::string playCaption, recordCaption;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }
void RecordCaption(MenuItem item, const std::string& caption) {
    (item == MenuItem::PlayMovie ? playCaption : recordCaption) = caption;
}

// The keys "held" on each frame: a pattern of the frame number, or all of
// them at once.
bool holdAll = false;
// Bit i of the mixed frame number decides button i, so neighbouring frames differ and a record
// shifted by one frame would show. Frame 7 gives 7 * 37 + 1 = 260, whose low eight bits are 0x04:
// button 2 is 0x41 and the other seven are 0x40.
Bytes PatternFor(int32_t frame) {
    Bytes pad(8);
    for (int i = 0; i < 8; ++i) pad[i] = holdAll || ((frame * 37 + frame / 7) >> i & 1) ? 0x41 : 0x40;
    return pad;
}
void SamplePattern(void*, uint8_t (&buttons)[8], int32_t frameCount) {
    Bytes pad = PatternFor(frameCount);
    std::memcpy(buttons, pad.data(), 8);
}

// What a frame leaves behind: the picture, palette memory and RAM.
uint64_t FrameDigest(Machine& m) { return HashBytes(FrameHash(m.ppu), m.cpu.ram, sizeof m.cpu.ram); }

std::vector<uint64_t> RunDigests(Machine& m, int frames) {
    std::vector<uint64_t> digests;
    for (int i = 0; i < frames; ++i) {
        RunFrame(m);
        digests.push_back(FrameDigest(m));
    }
    return digests;
}

// Each test begins five frames into the same game, with its movie files in a temporary folder and
// the messages of loading already dropped, so statusLines holds what the test itself caused.
class Movies : public test::MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        SetCaptionHandler(RecordCaption);
        m.joypad.sampler = SamplePattern;
        holdAll = false;
        ASSERT_TRUE(StartForTest(m, TestRomPath("state_input.nes")));
        RunFrames(m, 5);
        statusLines.clear();
    }
    std::string MovieFile(int slot) const { return dir.File("state_input.mv" + std::to_string(slot)); }
    TempDir dir;
};

TEST_F(Movies, RecordingAndPlaybackReproduceTheFrames) {
    // The sampler sees the number of the frame being run, so the first record belongs to the frame
    // after the current count.
    const int32_t firstFrame = m.frameLoop.frameCount + 1;
    ASSERT_TRUE(StartMovieRecording(m, 4));
    EXPECT_TRUE(m.movie.recording);
    std::vector<uint64_t> recorded = RunDigests(m, 100);
    StopMovieRecording(m);
    EXPECT_FALSE(m.movie.recording);
    EXPECT_EQ(statusLines, std::vector<std::string>{"Stopped Recording"});

    Bytes file = ReadFile(MovieFile(4));
    // The file is the starting state, 26974 bytes for this mapper 0 game, followed by eight button
    // bytes a frame: 100 frames add 800.
    ASSERT_EQ(file.size(), 26974u + 800u);
    // Record i starts at 26974 + 8 * i, so record 57 lies at 27430 and must hold the keys of frame
    // firstFrame + 57.
    for (int i : {0, 1, 57, 99})
        EXPECT_EQ(Bytes(file.begin() + 26974 + 8 * i, file.begin() + 26974 + 8 * i + 8), PatternFor(firstFrame + i))
            << "record " << i;

    // Other input moves the machine elsewhere first; the movie overrides it.
    holdAll = true;
    RunFrames(m, 30);
    statusLines.clear();
    ASSERT_TRUE(StartMoviePlayback(m, 4));
    EXPECT_TRUE(m.movie.playing);
    std::vector<uint64_t> replayed = RunDigests(m, 100);
    EXPECT_EQ(replayed, recorded);
    // The last record has been used, but the end is noticed by the frame that looks for another
    // one, so the movie still counts as playing here.
    EXPECT_TRUE(m.movie.playing);
    EXPECT_TRUE(statusLines.empty());

    // The next frame finds no record: playback ends, the sampled keys stay.
    playCaption.clear();
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
    EXPECT_EQ(statusLines, std::vector<std::string>{"Stopped playing"});
    EXPECT_EQ(playCaption, "&Play");
    // holdAll is still set, so the expected keys are eight times 0x41 whatever the frame number
    // is.
    EXPECT_EQ(Bytes(m.joypad.buttons, m.joypad.buttons + 8), PatternFor(m.frameLoop.frameCount));
}

// A shorter recording replaces a longer one; records of released keys beat
// whatever is held during playback.
TEST_F(Movies, ReRecordingReplacesTheSlotAndReleasedRecordsWin) {
    ASSERT_TRUE(StartMovieRecording(m, 2));
    RunFrames(m, 40);
    StopMovieRecording(m);
    // Without a sampler nothing refreshes the buttons, so the released keys set by hand stay for
    // all ten recorded frames.
    m.joypad.sampler = nullptr;
    for (uint8_t& button : m.joypad.buttons) button = 0x40;
    ASSERT_TRUE(StartMovieRecording(m, 2));
    RunFrames(m, 10);
    StopMovieRecording(m);
    // Ten records make 80 bytes; leftovers of the first recording would keep the file at up to 40
    // * 8 = 320.
    EXPECT_EQ(ReadFile(MovieFile(2)).size(), 26974u + 80u);

    m.joypad.sampler = SamplePattern;
    holdAll = true;
    ASSERT_TRUE(StartMoviePlayback(m, 2));
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame(m);
        EXPECT_EQ(Bytes(m.joypad.buttons, m.joypad.buttons + 8), Bytes(8, 0x40)) << "frame " << frame;
    }
    EXPECT_TRUE(m.movie.playing);
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
    EXPECT_EQ(Bytes(m.joypad.buttons, m.joypad.buttons + 8), Bytes(8, 0x41));
}

TEST_F(Movies, BadMovieFilesChangeNothing) {
    // Long enough not to be refused as too short, so the refusal has to come from byte 33, which
    // the expected message reports as mapper 1.
    const Bytes otherMapper = [] {
        Bytes state(26987, 0);
        state[33] = 1;
        return state;
    }();
    struct Case {
        const char* name;
        Bytes file;  // empty: no file
        const char* status;
    };
    // 26973 is one byte less than the starting state, the longest file that is still too short.
    const Case cases[] = {
        {"missing file", {}, "No movie in slot 6"},
        {"shorter than the starting state", Bytes(26973, 0), "The movie in slot 6 is too short"},
        {"starting state of another mapper", otherMapper, "The movie in slot 6 is of mapper 1, not 0"},
    };
    // An open recording goes on when the movie asked for cannot be played.
    ASSERT_TRUE(StartMovieRecording(m, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 6 is emptied before each case, so the file of one case cannot stand in for the
        // next; removing a file that does not exist is no error.
        std::filesystem::remove(MovieFile(6));
        if (!c.file.empty()) WriteFile(MovieFile(6), c.file);
        // One frame per case goes into the open recording in slot 1. The three cases therefore
        // leave the 3 * 8 bytes checked at the end, which shows that no refusal interrupted it.
        RunFrame(m);
        const Bytes before = CaptureState(m);
        statusLines.clear();
        EXPECT_FALSE(StartMoviePlayback(m, 6));
        EXPECT_EQ(CaptureState(m), before);
        EXPECT_FALSE(m.movie.playing);
        EXPECT_TRUE(m.movie.recording);
        EXPECT_EQ(statusLines, std::vector<std::string>{c.status});
    }
    StopMovieRecording(m);
    EXPECT_EQ(ReadFile(MovieFile(1)).size(), 26974u + 3 * 8u);
}

TEST_F(Movies, RecordingIntoAnUnusableDirectoryIsReported) {
    SetProgramDirectory(dir.File("no/such/place"));
    EXPECT_FALSE(StartMovieRecording(m, 0));
    EXPECT_FALSE(m.movie.recording);
    EXPECT_EQ(statusLines, std::vector<std::string>{"Cannot record to slot 0"});
    RunFrame(m);  // the frame step has no file to touch
}

// Playing the movie being recorded closes the recording first, so every
// record made so far is in the file that plays.
TEST_F(Movies, StartingAMovieClosesTheOpenOne) {
    ASSERT_TRUE(StartMovieRecording(m, 3));
    RunFrames(m, 5);
    ASSERT_TRUE(StartMoviePlayback(m, 3));
    EXPECT_FALSE(m.movie.recording);
    EXPECT_TRUE(m.movie.playing);
    // All five records must be on disk by now, although StopMovieRecording was not called.
    EXPECT_EQ(ReadFile(MovieFile(3)).size(), 26974u + 5 * 8u);
    RunFrames(m, 5);
    EXPECT_TRUE(m.movie.playing);
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
}

TEST_F(Movies, LoadingAGameOrRestoringAStateEndsTheMovie) {
    ASSERT_TRUE(StartMovieRecording(m, 0));
    RunFrames(m, 7);
    recordCaption.clear();
    ASSERT_TRUE(StartForTest(m, TestRomPath("state_input.nes")));
    EXPECT_FALSE(m.movie.recording);
    EXPECT_EQ(recordCaption, "&Record");
    EXPECT_EQ(ReadFile(MovieFile(0)).size(), 26974u + 7 * 8u);

    int32_t slot = 0;
    ASSERT_TRUE(SaveState(m, slot));
    // No frame runs between starting this movie and restoring the state, so its seven records
    // cannot have run out: the restore is what ends it.
    ASSERT_TRUE(StartMoviePlayback(m, 0));
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_FALSE(m.movie.playing);
}

// The runner records and replays movie files and dumps the state.
class MovieRunner : public test::MachineTest {};

TEST_F(MovieRunner, RecordsReplaysAndDumps) {
    TempDir dir;
    const std::string rom = TestRomPath("state_input.nes");
    std::string recorded, replayed, dumped;
    ASSERT_EQ(RunHeadless(rom + " --frames 100 --hold a:10-50 --hold right:30-80 --record " + dir.File("m.mv"),
                          &recorded),
              0)
        << recorded;
    EXPECT_EQ(ReadFile(dir.File("m.mv")).size(), 26974u + 800u);
    // No keys are held in this run, so a summary equal to the recorded one depends on the input
    // stored in the movie.
    ASSERT_EQ(RunHeadless(rom + " --frames 100 --movie " + dir.File("m.mv") + " --dump " + dir.File("state"),
                          &replayed),
              0)
        << replayed;
    // Compares the output from its last "frames " onward, leaving out earlier lines that may
    // differ between the runs. Output without that text would make substr throw, because rfind
    // then returns npos.
    auto summary = [](const std::string& output) { return output.substr(output.rfind("frames ")); };
    EXPECT_EQ(summary(replayed), summary(recorded));
    EXPECT_EQ(ReadFile(dir.File("state")).size(), 26974u);

    EXPECT_NE(RunHeadless(rom + " --movie " + dir.File("none.mv"), &dumped), 0);
    EXPECT_NE(dumped.find("No movie in"), std::string::npos) << dumped;
}

}  // namespace
}  // namespace tp::test
