// A save folder shared: by two running copies of the program (two windows
// of one installed copy), by whoever can plant links in it, and by games
// whose names agree up to a dot, old files of the short name among them.
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "cartridge/MMC.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "persistence/SaveState.h"
#include "persistence/misc.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

void Prepare(const TempDir& saves) {
    PrepareMachine();
    SetProgramDirectory(saves.path());
    SetStatusHandler(RecordStatus);
    statusLines.clear();
}

// A game of its own: an image of the mapper, and RAM that tells it apart.
Bytes StartGameWithState(const std::string& path, int mapper, uint8_t mark) {
    WriteFile(path, NumberedImage(8, 4, mapper));
    EXPECT_TRUE(StartForTest(path));
    std::memset(cpuRam, mark, sizeof cpuRam);
    return CaptureState();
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
int SaveOverAndOver(const std::string& slotPath, const Bytes& mine, const Bytes& theirs) {
    for (int i = 0; i < 1000; ++i) {
        int32_t slot = 3;
        if (!SaveState(slot)) return kSaveFailed;
        const Bytes found = SlotContents(slotPath);
        if (found != mine && found != theirs) return kMixture;
    }
    return kAllWhole;
}

// Two copies in one folder, each with another game of the same file name
// (Racer.nes from two folders): every slot read back is one whole state of
// one of the two, never a mixture, never cut short.
TEST(SharedFolder, TwoCopiesSavingOneSlotLeaveOneWholeStateOfEither) {
    TempDir saves, gamesA, gamesB;
    Prepare(saves);
    const Bytes stateB = StartGameWithState(gamesB.File("Racer.nes"), 1, 0xBB);
    const Bytes stateA = StartGameWithState(gamesA.File("Racer.nes"), 0, 0xAA);
    ASSERT_NE(stateA, stateB);
    const std::string slotPath = saves.File("Racer.sv3");

    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The second copy: the same program with the other game loaded.
        StartGameWithState(gamesB.File("Racer.nes"), 1, 0xBB);
        _exit(CaptureState() == stateB ? SaveOverAndOver(slotPath, stateB, stateA) : kMixture);
    }
    const int mine = SaveOverAndOver(slotPath, stateA, stateB);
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
TEST(SharedFolder, PlantedLinksAreReplacedAndTheirTargetsKept) {
    TempDir saves, games, elsewhere;
    Prepare(saves);
    const Bytes state = StartGameWithState(games.File("Racer.nes"), 0, 0x42);
    const Bytes precious = {'k', 'e', 'e', 'p'};
    const std::vector<std::string> links = {"Racer.sv3", "Racer.mv3", "nessave.tmp", "nesload.tmp",
                                            "Racer.sv3.tmp", "Racer.mv3.tmp"};
    for (const std::string& name : links) {
        WriteFile(elsewhere.File(name), precious);
        fs::create_symlink(elsewhere.File(name), saves.File(name));
    }

    int32_t slot = 3;
    ASSERT_TRUE(SaveState(slot));
    ASSERT_TRUE(StartMovieRecording(3));
    RunFrames(10);
    StopMovieRecording();
    ASSERT_TRUE(LoadState(slot));
    ASSERT_TRUE(StartMoviePlayback(3));
    EndAnyMovie();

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
TEST(SharedFolder, GamesNamedAlikeUpToADotKeepTheirOwnFilesAndFindTheOldOnes) {
    TempDir saves, games;
    Prepare(saves);
    const std::string second = games.File("Super Mario Bros. 2 (USA).nes");
    const std::string third = games.File("Super Mario Bros. 3 (USA).nes");
    const Bytes stateOfThird = StartGameWithState(third, 4, 0x33);
    int32_t slot = 0;
    ASSERT_TRUE(SaveState(slot));
    const Bytes stateOfSecond = StartGameWithState(second, 4, 0x22);
    ASSERT_TRUE(SaveState(slot));
    EXPECT_TRUE(FileExists(saves.File("Super Mario Bros. 2 (USA).sv0")));
    EXPECT_TRUE(FileExists(saves.File("Super Mario Bros. 3 (USA).sv0")));

    StartGameWithState(third, 4, 0);
    ASSERT_TRUE(LoadState(slot));
    EXPECT_EQ(CaptureState(), stateOfThird);
    StartGameWithState(second, 4, 0);
    ASSERT_TRUE(LoadState(slot));
    EXPECT_EQ(CaptureState(), stateOfSecond);

    // Files an earlier version saved under the short name.
    std::memset(cpuRam, 0x77, sizeof cpuRam);
    const Bytes older = CaptureState();
    WriteFile(saves.File("Super Mario Bros.sv5"), CompressRuns(older));
    ASSERT_TRUE(StartMovieRecordingFile(saves.File("Super Mario Bros.mv2"), "the old movie"));
    RunFrames(4);
    StopMovieRecording();
    std::memset(cpuRam, 0, sizeof cpuRam);
    slot = 5;
    ASSERT_TRUE(LoadState(slot)) << (statusLines.empty() ? "" : statusLines.back());
    EXPECT_EQ(CaptureState(), older);
    ASSERT_TRUE(StartMoviePlayback(2));
    EXPECT_EQ(CaptureState(), older) << "the old movie starts from its state";
    EndAnyMovie();
    EXPECT_FALSE(LoadState(slot = 6)) << "no file under either name";
    EXPECT_EQ(statusLines.back(), "No state saved in slot 6");

    // Saved under the full name, the game's own file counts from now on.
    std::memset(cpuRam, 0x55, sizeof cpuRam);
    const Bytes newer = CaptureState();
    ASSERT_TRUE(SaveState(slot = 5));
    std::memset(cpuRam, 0, sizeof cpuRam);
    ASSERT_TRUE(LoadState(slot));
    EXPECT_EQ(CaptureState(), newer);
    EXPECT_EQ(SlotContents(saves.File("Super Mario Bros.sv5")), older) << "the old file is left alone";
}

}  // namespace
}  // namespace tp::test
