// A save folder shared: by two running copies of the program (two windows
// of one installed copy), by whoever can plant links in it, and by games
// whose names agree up to a dot, old files of the short name among them.
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "cartridge/Banks.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

void Prepare(Machine& m, const TempDir& saves) {
    PrepareMachine(m);
    SetProgramDirectory(saves.path());
    SetStatusHandler(RecordStatus);
    statusLines.clear();
}

// A game of its own: an image of the mapper, and RAM that tells it apart.
Bytes StartGameWithState(Machine& m, const std::string& path, int mapper, uint8_t mark) {
    WriteFile(path, NumberedImage(8, 4, mapper));
    EXPECT_TRUE(StartForTest(m, path));
    std::memset(m.cpu.ram, mark, sizeof m.cpu.ram);
    return CaptureState(m);
}

Bytes SlotContents(const std::string& path) {
    const Bytes packed = ReadFile(path);
    Bytes state;
    if (ExpandRuns(packed.data(), packed.size(), state) != CoderResult::Done) return {};
    return state;
}

// What one copy does: save its game 1,000 times into slot 3, reading the
// slot back after each save while the other copy saves too.
enum CopyResult { kAllWhole = 0, kSaveFailed = 1, kMixture = 2 };
int SaveOverAndOver(Machine& m, const std::string& slotPath, const Bytes& mine, const Bytes& theirs) {
    for (int i = 0; i < 1000; ++i) {
        int32_t slot = 3;
        if (!SaveState(m, slot)) return kSaveFailed;
        const Bytes found = SlotContents(slotPath);
        if (found != mine && found != theirs) return kMixture;
    }
    return kAllWhole;
}

class SharedFolder : public MachineTest {};

// Two copies in one folder, each with another game of the same file name
// (Racer.nes from two folders): every slot read back is one whole state of
// one of the two, never a mixture, never cut short.
TEST_F(SharedFolder, TwoCopiesSavingOneSlotLeaveOneWholeStateOfEither) {
    TempDir saves, gamesA, gamesB;
    Prepare(m, saves);
    const Bytes stateB = StartGameWithState(m, gamesB.File("Racer.nes"), 1, 0xBB);
    const Bytes stateA = StartGameWithState(m, gamesA.File("Racer.nes"), 0, 0xAA);
    ASSERT_NE(stateA, stateB);
    const std::string slotPath = saves.File("Racer.sv3");

    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The second copy: the same program with the other game loaded.
        StartGameWithState(m, gamesB.File("Racer.nes"), 1, 0xBB);
        _exit(CaptureState(m) == stateB ? SaveOverAndOver(m, slotPath, stateB, stateA) : kMixture);
    }
    const int mine = SaveOverAndOver(m, slotPath, stateA, stateB);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);

    EXPECT_EQ(mine, kAllWhole);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kAllWhole);
    const Bytes last = SlotContents(slotPath);
    EXPECT_TRUE(last == stateA || last == stateB);
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(saves.path())) entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, std::set<std::string>{"Racer.sv3"}) << "no new file left behind";
}

// Links planted under the slot's and the movie's names, and under every
// temporary name the program once used: each target stays as it was, and
// the save or recording lands in a file of its own.
TEST_F(SharedFolder, PlantedLinksAreReplacedAndTheirTargetsKept) {
    TempDir saves, games, elsewhere;
    Prepare(m, saves);
    const Bytes state = StartGameWithState(m, games.File("Racer.nes"), 0, 0x42);
    const Bytes precious = {'k', 'e', 'e', 'p'};
    const std::vector<std::string> links = {"Racer.sv3", "Racer.mv3", "nessave.tmp", "nesload.tmp",
                                            "Racer.sv3.tmp", "Racer.mv3.tmp"};
    for (const std::string& name : links) {
        WriteFile(elsewhere.File(name), precious);
        fs::create_symlink(elsewhere.File(name), saves.File(name));
    }

    int32_t slot = 3;
    ASSERT_TRUE(SaveState(m, slot));
    ASSERT_TRUE(StartMovieRecording(m, 3));
    RunFrames(m, 10);
    StopMovieRecording(m);
    ASSERT_TRUE(LoadState(m, slot));
    ASSERT_TRUE(StartMoviePlayback(m, 3));
    EndAnyMovie(m);

    for (const std::string& name : links) EXPECT_EQ(ReadFile(elsewhere.File(name)), precious) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saves.File("Racer.sv3"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saves.File("Racer.mv3"))));
    EXPECT_EQ(SlotContents(saves.File("Racer.sv3")), state);
    EXPECT_EQ(ReadFile(saves.File("Racer.mv3")).size(), 26974u + 10 * 8);
}

// "Super Mario Bros. 2 (USA)" and "... 3 (USA)" once both saved to "Super
// Mario Bros.sv0". Now each game has its own files; a file of the short name
// is still found while the game has none under its own, and stops counting
// once it has.
TEST_F(SharedFolder, GamesNamedAlikeUpToADotKeepTheirOwnFilesAndFindTheOldOnes) {
    TempDir saves, games;
    Prepare(m, saves);
    const std::string second = games.File("Super Mario Bros. 2 (USA).nes");
    const std::string third = games.File("Super Mario Bros. 3 (USA).nes");
    const Bytes stateOfThird = StartGameWithState(m, third, 4, 0x33);
    int32_t slot = 0;
    ASSERT_TRUE(SaveState(m, slot));
    const Bytes stateOfSecond = StartGameWithState(m, second, 4, 0x22);
    ASSERT_TRUE(SaveState(m, slot));
    EXPECT_TRUE(FileExists(saves.File("Super Mario Bros. 2 (USA).sv0")));
    EXPECT_TRUE(FileExists(saves.File("Super Mario Bros. 3 (USA).sv0")));

    StartGameWithState(m, third, 4, 0);
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(CaptureState(m), stateOfThird);
    StartGameWithState(m, second, 4, 0);
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(CaptureState(m), stateOfSecond);

    // Files an earlier version saved under the short name.
    std::memset(m.cpu.ram, 0x77, sizeof m.cpu.ram);
    const Bytes older = CaptureState(m);
    WriteFile(saves.File("Super Mario Bros.sv5"), CompressRuns(older));
    ASSERT_TRUE(StartMovieRecordingFile(m, saves.File("Super Mario Bros.mv2"), "the old movie"));
    RunFrames(m, 4);
    StopMovieRecording(m);
    std::memset(m.cpu.ram, 0, sizeof m.cpu.ram);
    slot = 5;
    ASSERT_TRUE(LoadState(m, slot)) << (statusLines.empty() ? "" : statusLines.back());
    EXPECT_EQ(CaptureState(m), older);
    ASSERT_TRUE(StartMoviePlayback(m, 2));
    EXPECT_EQ(CaptureState(m), older) << "the old movie starts from its state";
    EndAnyMovie(m);
    EXPECT_FALSE(LoadState(m, slot = 6)) << "no file under either name";
    EXPECT_EQ(statusLines.back(), "No state saved in slot 6");

    // Saved under the full name, the game's own file counts from now on.
    std::memset(m.cpu.ram, 0x55, sizeof m.cpu.ram);
    const Bytes newer = CaptureState(m);
    ASSERT_TRUE(SaveState(m, slot = 5));
    std::memset(m.cpu.ram, 0, sizeof m.cpu.ram);
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(CaptureState(m), newer);
    EXPECT_EQ(SlotContents(saves.File("Super Mario Bros.sv5")), older) << "the old file is left alone";
}

}  // namespace
}  // namespace tp::test
