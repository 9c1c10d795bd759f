// A program directory that cannot be written, and a full disk: every save,
// restore and recording says why it failed, and no slot or movie file that
// was there is lost or changed.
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

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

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
    bool fullDisk;  // else a read-only program directory
    const char* status;
};

class UnwritableFiles : public test::MachineTest {};

TEST_F(UnwritableFiles, EveryCommandSaysWhyAndLosesNothing) {
    const Case cases[] = {
        {"save, read-only", Command::Save, false, "Cannot write slot 3"},
        {"restore, read-only", Command::Restore, false, "Cannot restore slot 3: nesload.tmp cannot be written"},
        {"record, read-only", Command::Record, false, "Cannot record to slot 3"},
        {"save, full disk", Command::Save, true, "Cannot write slot 3"},
        {"restore, full disk", Command::Restore, true, "Cannot restore slot 3: nesload.tmp cannot be written"},
        {"record, full disk", Command::Record, true, "Cannot record to slot 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 2, 1, 0, "Racer.nes")));
        int32_t slot = 3;
        ASSERT_TRUE(SaveState(m, slot));
        ASSERT_TRUE(StartMovieRecording(m, 3));
        RunFrames(m, 5);
        StopMovieRecording(m);
        const Bytes slotFile = ReadFile(dir.File("Racer.sv3"));
        const Bytes movieFile = ReadFile(dir.File("Racer.mv3"));
        const std::set<std::string> entries = Entries(dir.path());
        m.cpu.ram[0] = 0x99;  // differs from the saved slot
        const Bytes machine = CaptureState(m);
        statusLines.clear();

        bool done = false;
        {
            OrdinaryPermissions ordinary;
            if (!ordinary.Active()) GTEST_SKIP() << "root without the means to set aside its file capabilities";
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk) limit.emplace(4096);
            else std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
            switch (c.command) {
                case Command::Save: done = SaveState(m, slot); break;
                case Command::Restore: done = LoadState(m, slot); break;
                case Command::Record: done = StartMovieRecording(m, 3); break;
            }
            if (m.movie.recording) StopMovieRecording(m);
            std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        }

        EXPECT_FALSE(done);
        EXPECT_EQ(statusLines, std::vector<std::string>{c.status});
        EXPECT_EQ(CaptureState(m), machine);
        EXPECT_TRUE(ReadFile(dir.File("Racer.sv3")) == slotFile) << "the slot file changed";
        EXPECT_TRUE(ReadFile(dir.File("Racer.mv3")) == movieFile) << "the movie file changed";
        EXPECT_EQ(Entries(dir.path()), entries) << "no temporary file left behind";
    }
}

}  // namespace
}  // namespace tp::test
