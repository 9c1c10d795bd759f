// Joypad 2: what a game reads of it, and movies of both joypads next to
// the first format's movies of one.
#include <cstring>
#include <string>

#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The two-joypad cartridge's rows of eight tiles (solid: $41 read, box: $40,
// blank: anything else) in name table 0, and where a state holds it.
constexpr int32_t kFirstRow = 0x214C, kSecondRow = 0x21CC, kAfterRow = 0x224C;
constexpr std::size_t kStateVideoOffset = 10334;
constexpr std::size_t kStateSize = 26974;
constexpr std::size_t kHeaderSize = 8;

std::string RowText(const uint8_t* videoMemory, int32_t address) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += " #o"[videoMemory[address + i] < 3 ? videoMemory[address + i] : 0];
    return text;
}

TEST(TwoJoypadCartridge, ShowsBothJoypadsWithTheirButtonsHeld) {
    struct Case {
        const char* holds;
        const char* first;
        const char* second;
        const char* after;
    } cases[] = {
        {"--hold a:1-30 --hold right:20-30 --hold 2:b:1-30 --hold 2:start:25-30 --hold 2:up:1-30", "#oooooo#",
         "o#o##ooo", "########"},
        {"--hold 2:left:1-30", "oooooooo", "oooooo#o", "########"},
        // Without a player-2 button the port is empty, as on a machine with one joypad.
        {"--hold select:1-30 --hold down:1-30", "oo#oo#oo", "        ", "        "},
        {"", "oooooooo", "        ", "        "},
        {"--hold 2:right:1-10", "oooooooo", "oooooooo", "########"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holds);
        std::string output;
        ASSERT_EQ(RunHeadless(TestRomPath("two_joypads.nes") + " --frames 30 " + c.holds + " --dump " +
                                  dir.File("state") + " --png " + dir.File("picture.png"),
                              &output),
                  0)
            << output;
        const Bytes state = ReadFile(dir.File("state"));
        ASSERT_EQ(state.size(), kStateSize);
        const uint8_t* videoMemory = state.data() + kStateVideoOffset;
        EXPECT_EQ(RowText(videoMemory, kFirstRow), c.first);
        EXPECT_EQ(RowText(videoMemory, kSecondRow), c.second);
        EXPECT_EQ(RowText(videoMemory, kAfterRow), c.after);
    }
}

// The keys of each joypad on each frame: patterns of the frame number.
Bytes PatternFor(int32_t frame, int player) {
    Bytes pad(8);
    for (int i = 0; i < 8; ++i) pad[i] = ((frame * (player == 1 ? 37 : 11) + frame / 5) >> i & 1) ? 0x41 : 0x40;
    return pad;
}
template <int Player>
void SamplePattern(void*, uint8_t (&buttons)[8], int32_t frameCount) {
    Bytes pad = PatternFor(frameCount, Player);
    std::memcpy(buttons, pad.data(), 8);
}
void SampleAllHeld(void*, uint8_t (&buttons)[8], int32_t) { std::memset(buttons, 0x41, 8); }

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

// What a frame leaves behind: the picture, palette memory, RAM and the
// three rows of the cartridge.
uint64_t FrameDigest(Machine& m) {
    return HashBytes(HashBytes(FrameHash(m.ppu), m.cpu.ram, sizeof m.cpu.ram), m.ppu.vram + kFirstRow, 0x120);
}
std::vector<uint64_t> RunDigests(Machine& m, int frames) {
    std::vector<uint64_t> digests;
    for (int i = 0; i < frames; ++i) {
        RunFrame(m);
        digests.push_back(FrameDigest(m));
    }
    return digests;
}

class TwoJoypadMovies : public MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        m.joypad.sampler = SamplePattern<1>;
        m.joypad2.sampler = SamplePattern<2>;
        ASSERT_TRUE(StartForTest(m, TestRomPath("two_joypads.nes")));
        RunFrames(m, 5);
        statusLines.clear();
    }
    void TearDown() override { SetStatusHandler(nullptr); }
    std::string MovieFile(int slot) const { return dir.File("two_joypads.mv" + std::to_string(slot)); }
    TempDir dir;
};

TEST_F(TwoJoypadMovies, WithJoypadTwoPluggedInBothAreRecordedAndReplayed) {
    m.joypad2.connected = true;
    const int32_t firstFrame = m.frameLoop.frameCount + 1;
    ASSERT_TRUE(StartMovieRecording(m, 1));
    const std::vector<uint64_t> recorded = RunDigests(m, 60);
    StopMovieRecording(m);

    const Bytes file = ReadFile(MovieFile(1));
    ASSERT_EQ(file.size(), kHeaderSize + kStateSize + 60 * 16);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("TPMOVIE\x02", 8));
    for (int i : {0, 1, 33, 59}) {
        const auto record = file.begin() + kHeaderSize + kStateSize + 16 * i;
        EXPECT_EQ(Bytes(record, record + 8), PatternFor(firstFrame + i, 1)) << "record " << i;
        EXPECT_EQ(Bytes(record + 8, record + 16), PatternFor(firstFrame + i, 2)) << "record " << i;
    }

    // Other input first; the movie's wins, for both joypads.
    m.joypad.sampler = SampleAllHeld;
    m.joypad2.sampler = SampleAllHeld;
    RunFrames(m, 20);
    ASSERT_TRUE(StartMoviePlayback(m, 1));
    EXPECT_EQ(RunDigests(m, 60), recorded);
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
    EXPECT_TRUE(m.joypad2.connected);
}

// Unplugged, a recording is a movie of the first format; it plays as it was
// made, with the port empty, also when the player has joypad 2 plugged in
// by then, and the joypad is back when it ends.
TEST_F(TwoJoypadMovies, OneJoypadMoviesKeepTheFirstFormatAndPlayWithThePortEmpty) {
    ASSERT_TRUE(StartMovieRecording(m, 2));
    const std::vector<uint64_t> recorded = RunDigests(m, 40);
    StopMovieRecording(m);
    const Bytes file = ReadFile(MovieFile(2));
    ASSERT_EQ(file.size(), kStateSize + 40 * 8);

    m.joypad2.connected = true;
    RunFrames(m, 10);
    ASSERT_TRUE(StartMoviePlayback(m, 2));
    EXPECT_FALSE(m.joypad2.connected);
    EXPECT_EQ(RunDigests(m, 40), recorded);
    EXPECT_EQ(RowText(m.ppu.vram, kSecondRow), "        ");
    RunFrame(m);
    EXPECT_FALSE(m.movie.playing);
    EXPECT_TRUE(m.joypad2.connected);
    RunFrame(m);
    EXPECT_NE(RowText(m.ppu.vram, kSecondRow), "        ");
}

TEST_F(TwoJoypadMovies, AMovieOfAnotherFormatOrCutInItsHeaderIsRefused) {
    m.joypad2.connected = true;
    ASSERT_TRUE(StartMovieRecording(m, 3));
    RunFrames(m, 3);
    StopMovieRecording(m);
    const Bytes good = ReadFile(MovieFile(3));
    struct Case {
        const char* name;
        Bytes file;
        const char* status;
    };
    Bytes newer = good;
    newer[7] = 3;
    const Case cases[] = {
        {"a later version", newer, "The movie in slot 3 is of format 3, which this version cannot play"},
        {"the header alone", Bytes(good.begin(), good.begin() + 8), "The movie in slot 3 is too short"},
        {"cut in the state", Bytes(good.begin(), good.begin() + 8000), "The movie in slot 3 is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(MovieFile(3), c.file);
        const Bytes before = CaptureState(m);
        statusLines.clear();
        EXPECT_FALSE(StartMoviePlayback(m, 3));
        EXPECT_EQ(CaptureState(m), before);
        EXPECT_TRUE(m.joypad2.connected);
        EXPECT_EQ(statusLines, std::vector<std::string>{c.status});
    }
}

// The runner records joypad 2 when a player-2 button is held, and replays it.
TEST(TwoJoypadRunner, RecordsAndReplaysBothJoypads) {
    TempDir dir;
    const std::string rom = TestRomPath("two_joypads.nes");
    std::string recorded, replayed;
    ASSERT_EQ(RunHeadless(rom + " --frames 50 --hold a:5-20 --hold 2:right:10-40 --hold 2:select:30-50 --record " +
                              dir.File("m.mv"),
                          &recorded),
              0)
        << recorded;
    EXPECT_EQ(ReadFile(dir.File("m.mv")).size(), kHeaderSize + kStateSize + 50 * 16);
    ASSERT_EQ(RunHeadless(rom + " --frames 50 --movie " + dir.File("m.mv"), &replayed), 0) << replayed;
    auto summary = [](const std::string& output) { return output.substr(output.rfind("frames ")); };
    EXPECT_EQ(summary(replayed), summary(recorded));
    std::string usage;
    EXPECT_NE(RunHeadless(rom + " --hold 3:a:1-2", &usage), 0);
}

}  // namespace
}  // namespace tp::test
