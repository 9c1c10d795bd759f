// The one way the program writes a file: a new file beside the destination,
// renamed over it once whole; links are replaced and never followed, and
// what crashed writers left is cleared away without following anything.
#include <filesystem>
#include <set>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileWriter.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::set<std::string> Entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(FileWriter, AWholeFileReplacesTheOldOneAndLeavesNothingElse) {
    TempDir dir;
    WriteFile(dir.File("slot"), Text("old"));
    ASSERT_TRUE(WriteWholeFile(dir.File("slot"), Text("new contents")));
    EXPECT_EQ(ReadFile(dir.File("slot")), Text("new contents"));
    ASSERT_TRUE(WriteWholeFile(dir.File("fresh"), Bytes{}));
    EXPECT_TRUE(FileExists(dir.File("fresh")));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"fresh", "slot"}));
}

// A link planted where the file goes (someone else may write a shared
// folder) is replaced by the file; its target is never written.
TEST(FileWriter, ALinkInTheWayIsReplacedAndItsTargetKept) {
    TempDir dir, elsewhere;
    WriteFile(elsewhere.File("precious"), Text("keep me"));
    fs::create_symlink(elsewhere.File("precious"), dir.File("slot"));
    fs::create_symlink(elsewhere.File("absent"), dir.File("dangling"));

    ASSERT_TRUE(WriteWholeFile(dir.File("slot"), Text("state")));
    ASSERT_TRUE(WriteWholeFile(dir.File("dangling"), Text("state")));

    EXPECT_EQ(ReadFile(elsewhere.File("precious")), Text("keep me"));
    EXPECT_FALSE(fs::exists(elsewhere.File("absent")));
    for (const char* name : {"slot", "dangling"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File(name)))) << name;
        EXPECT_EQ(ReadFile(dir.File(name)), Text("state")) << name;
    }
}

// A failed write (here past a file size limit, as on a full disk), a folder,
// a file made read-only or a pipe under the name: the write fails and what
// was there stays.
TEST(FileWriter, AFailedWriteKeepsWhatWasThere) {
    TempDir dir;
    WriteFile(dir.File("slot"), Text("old"));
    {
        FileSizeLimit limit(16);
        EXPECT_FALSE(WriteWholeFile(dir.File("slot"), Bytes(100, 7)));
    }
    EXPECT_EQ(ReadFile(dir.File("slot")), Text("old"));

    fs::create_directory(dir.File("folder"));
    EXPECT_FALSE(WriteWholeFile(dir.File("folder"), Text("x")));
    WriteFile(dir.File("locked"), Text("kept"));
    chmod(dir.File("locked").c_str(), 0444);
    {
        OrdinaryPermissions ordinary;  // root writes any file otherwise
        if (ordinary.Active()) {
            EXPECT_FALSE(WriteWholeFile(dir.File("locked"), Text("x")));
        }
    }
    EXPECT_EQ(ReadFile(dir.File("locked")), Text("kept"));
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(WriteWholeFile(dir.File("pipe"), Text("x")));
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
    EXPECT_FALSE(WriteWholeFile(dir.File("no/such/folder/slot"), Text("x")));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"folder", "locked", "pipe", "slot"}));

    // Closed before it was put in place: the new file goes, the old stays.
    FileWriter abandoned;
    ASSERT_TRUE(abandoned.Create(dir.File("slot")));
    ASSERT_TRUE(abandoned.Write("partial", 7));
    EXPECT_FALSE(abandoned.Close());
    EXPECT_EQ(ReadFile(dir.File("slot")), Text("old"));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"folder", "locked", "pipe", "slot"}));
}

// A recording is put in place once its start is written, then grows there;
// every byte written is in the file at once, before any close.
TEST(FileWriter, ARecordingGrowsInPlaceAfterItsCommit) {
    TempDir dir;
    WriteFile(dir.File("movie"), Text("an older movie"));
    FileWriter recording;
    ASSERT_TRUE(recording.Create(dir.File("movie")));
    ASSERT_TRUE(recording.Write("start", 5));
    EXPECT_EQ(ReadFile(dir.File("movie")), Text("an older movie")) << "not in place before the commit";
    ASSERT_TRUE(recording.Commit());
    ASSERT_TRUE(recording.Write("+one", 4));
    ASSERT_TRUE(recording.SyncEverySecond());
    EXPECT_EQ(ReadFile(dir.File("movie")), Text("start+one"));
    ASSERT_TRUE(recording.WriteAt(0, "S", 1));
    ASSERT_TRUE(recording.Close());
    EXPECT_EQ(ReadFile(dir.File("movie")), Text("Start+one"));
    EXPECT_EQ(Entries(dir), std::set<std::string>{"movie"});
}

// What a writer that was killed left behind: its new file under the hidden
// name. The next writer of the same file removes such files once nobody
// holds them locked and they are a minute old, and nothing else: not a
// writer's that is alive, not a fresh one, not a link (nor its target), not
// another destination's.
TEST(FileWriter, LeftoversOfKilledWritersAreRemovedAndNothingElse) {
    TempDir dir, elsewhere;
    WriteFile(elsewhere.File("target"), Text("keep me"));
    auto plant = [&](const std::string& name, bool old) {
        WriteFile(dir.File(name), Text("leftover"));
        if (old) {
            const timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
            utimensat(AT_FDCWD, dir.File(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    };
    plant(".slot.Ab3dE9.tmp", true);   // killed long ago: goes
    plant(".slot.Zz0000.tmp", true);   // likewise
    plant(".slot.Fresh1.tmp", false);  // may be a writer between making and locking it
    plant(".slot.Locked.tmp", true);   // a writer that is still at work
    plant(".other.Ab3dE9.tmp", true);  // another file's
    plant(".slot.toolong.tmp", true);  // no name this program makes
    const int held = open(dir.File(".slot.Locked.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::create_symlink(elsewhere.File("target"), dir.File(".slot.Linked.tmp"));
    const timespec old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    utimensat(AT_FDCWD, dir.File(".slot.Linked.tmp").c_str(), old, AT_SYMLINK_NOFOLLOW);

    ASSERT_TRUE(WriteWholeFile(dir.File("slot"), Text("state")));
    close(held);

    EXPECT_EQ(Entries(dir), (std::set<std::string>{".other.Ab3dE9.tmp", ".slot.Fresh1.tmp", ".slot.Linked.tmp",
                                                   ".slot.Locked.tmp", ".slot.toolong.tmp", "slot"}));
    EXPECT_EQ(ReadFile(elsewhere.File("target")), Text("keep me"));
}

// Names longer than the file system allows once the hidden name's extra
// characters are added still get a new file of their own.
TEST(FileWriter, ALongNameStillGetsItsNewFile) {
    TempDir dir;
    const std::string name = std::string(250, 'n') + ".sv0";
    ASSERT_TRUE(WriteWholeFile(dir.File(name), Text("state")));
    EXPECT_EQ(ReadFile(dir.File(name)), Text("state"));
    EXPECT_EQ(Entries(dir), std::set<std::string>{name});
}

}  // namespace
}  // namespace tp::test
