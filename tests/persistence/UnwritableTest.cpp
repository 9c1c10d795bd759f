// A program directory that cannot be written, and a full disk: a save or a
// recording says why it failed, a restore (which writes nothing) works, and
// no slot or movie file that was there is lost or changed.
#include <filesystem>
#include <optional>
#include <set>

#include "cartridge/MMC.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "persistence/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Shared by all cases, because the handler is a plain function and has no other place to put its
// lines.
std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

// A set makes the comparison independent of the order in which the directory lists its entries.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

enum class Command { Save, Restore, Record };

struct Case {
    const char* name;
    Command command;
    bool fullDisk;       // else a read-only program directory
    const char* status;  // nullptr: it works
};

TEST(UnwritableFiles, EveryCommandSaysWhyAndLosesNothing) {
    const Case cases[] = {
        {"save, read-only", Command::Save, false, "Cannot write slot 3"},
        {"restore, read-only", Command::Restore, false, nullptr},
        {"record, read-only", Command::Record, false, "Cannot record to slot 3"},
        {"save, full disk", Command::Save, true, "Cannot write slot 3"},
        {"restore, full disk", Command::Restore, true, nullptr},
        {"record, full disk", Command::Record, true, "Cannot record to slot 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PrepareMachine();
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        ASSERT_TRUE(StartForTest(WriteNumberedImage(dir, 2, 1, 0, "Racer.nes")));
        int32_t slot = 3;
        // Slot and movie are made while the folder is still writable, so that each command later
        // meets existing files it could damage.
        ASSERT_TRUE(SaveState(slot));
        // No frame runs between the save and this capture, so it equals what the slot holds.
        const Bytes saved = CaptureState();
        ASSERT_TRUE(StartMovieRecording(3));
        RunFrames(5);
        StopMovieRecording();
        const Bytes slotFile = ReadFile(dir.File("Racer.sv3"));
        const Bytes movieFile = ReadFile(dir.File("Racer.mv3"));
        const std::set<std::string> entries = Entries(dir.path());
        cpuRam[0] = 0x99;  // differs from the saved slot
        const Bytes machine = CaptureState();
        // Drops the lines of the setup, since the check below compares the whole list.
        statusLines.clear();

        bool done = false;
        {
            // Root passes over permission bits, so the read-only cases need this. It lasts to the
            // end of the block, and the checks run after it.
            OrdinaryPermissions ordinary;
            // The skip leaves the whole test, and it comes before the folder is made read-only, so
            // nothing has to be undone.
            if (!ordinary.Active()) GTEST_SKIP() << "root without the means to set aside its file capabilities";
            // Stays empty in the read-only cases; otherwise the limit ends with the block, before
            // the files are compared.
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk) limit.emplace(256);  // less than a slot file holds
            else std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
            switch (c.command) {
                case Command::Save: done = SaveState(slot); break;
                case Command::Restore: done = LoadState(slot); break;
                case Command::Record: done = StartMovieRecording(3); break;
            }
            // Ends a recording that did start, so that it cannot run on into the checks or the
            // next case.
            if (movieRecording) StopMovieRecording();
            // Without write permission on the folder, TempDir could not remove the files in it.
            std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        }

        EXPECT_EQ(done, c.status == nullptr);
        // A failure gives exactly one line, and a success gives none.
        EXPECT_EQ(statusLines, c.status ? std::vector<std::string>{c.status} : std::vector<std::string>{});
        // The one command expected to succeed is the restore, which brings back the saved state; a
        // failed save or recording must leave the machine with its 0x99.
        EXPECT_EQ(CaptureState(), done ? saved : machine);
        EXPECT_TRUE(ReadFile(dir.File("Racer.sv3")) == slotFile) << "the slot file changed";
        EXPECT_TRUE(ReadFile(dir.File("Racer.mv3")) == movieFile) << "the movie file changed";
        EXPECT_EQ(Entries(dir.path()), entries) << "no temporary file left behind";
    }
}

}  // namespace
}  // namespace tp::test
