// A program directory that cannot be written, and a full disk: a save or a
// recording says why it failed, a restore (which writes nothing) works, and
// no slot or movie file that was there is lost or changed.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cartridge/Banks.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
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
    bool fullDisk;       // else a read-only program directory
    const char* status;  // nullptr: it works
};

class UnwritableFiles : public test::MachineTest {};

TEST_F(UnwritableFiles, EveryCommandSaysWhyAndLosesNothing) {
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
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 2, 1, 0, "Racer.nes")));
        int32_t slot = 3;
        ASSERT_TRUE(SaveState(m, slot));
        const Bytes saved = CaptureState(m);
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
            if (c.fullDisk) limit.emplace(256);  // less than a slot file holds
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

        EXPECT_EQ(done, c.status == nullptr);
        EXPECT_EQ(statusLines, c.status ? std::vector<std::string>{c.status} : std::vector<std::string>{});
        EXPECT_EQ(CaptureState(m), done ? saved : machine);
        EXPECT_TRUE(ReadFile(dir.File("Racer.sv3")) == slotFile) << "the slot file changed";
        EXPECT_TRUE(ReadFile(dir.File("Racer.mv3")) == movieFile) << "the movie file changed";
        EXPECT_EQ(Entries(dir.path()), entries) << "no temporary file left behind";
    }
}

// A mount namespace of the calling process's own, so that what it mounts
// is seen by nobody else: directly as root, else through a user namespace
// (which an ordinary user may make where the system allows it). Only for a
// process of one thread, such as a child just forked.
bool OwnMountNamespace(std::string& why) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        auto put = [](const char* file, const std::string& text) {
            int fd = open(file, O_WRONLY | O_CLOEXEC);
            bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            return written;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = "no identity in the user namespace";
            return false;
        }
    }
    // Nothing mounted from here on reaches the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("mounts not private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the file system of the folder to its last block.
void FillUp(const std::string& folder) {
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    for (int i = 0; write(fd, block.data(), 1) > 0 && i < 4096; ++i) {
    }
    close(fd);
}

// The real things, where a test can have them: a small file system filled
// to its last block, and one mounted read-only, which binds root as well.
// A restore works from both; a save or a recording fails with its message
// and the files stay. The child process that mounts them reports what went
// wrong on a pipe; where it cannot mount, the test says why and skips.
TEST_F(UnwritableFiles, ARestoreWorksFromAFullAndAReadOnlyFileSystem) {
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        TempDir dir;
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            std::string problems;
            auto check = [&](bool good, const std::string& what) {
                if (!good) problems += what + "; ";
            };
            std::string why;
            if (!OwnMountNamespace(why) || mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
                problems = "skip: " + (why.empty() ? std::string("no tmpfs: ") + std::strerror(errno) : why);
            } else {
                PrepareMachine(m);
                SetProgramDirectory(dir.path());
                SetStatusHandler(RecordStatus);
                check(StartForTest(m, WriteNumberedImage(dir, 2, 1, 0, "Racer.nes")), "game started");
                int32_t slot = 3;
                check(SaveState(m, slot), "first save");
                const Bytes saved = CaptureState(m);
                check(StartMovieRecording(m, 3), "recording started");
                RunFrames(m, 5);
                StopMovieRecording(m);
                const Bytes slotFile = ReadFile(dir.File("Racer.sv3"));
                const std::set<std::string> entries = Entries(dir.path());
                if (full) FillUp(dir.path());
                else check(mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0,
                           std::string("remounted read-only: ") + std::strerror(errno));
                m.cpu.ram[0] = 0x99;
                statusLines.clear();

                check(LoadState(m, slot), "restore");
                check(CaptureState(m) == saved, "restored state");
                check(StartMoviePlayback(m, 3), "playback");
                EndAnyMovie(m);
                m.cpu.ram[0] = 0x99;
                check(!SaveState(m, slot), "save refused");
                check(!StartMovieRecording(m, 4), "recording refused");
                check(statusLines == std::vector<std::string>{"Stopped playing", "Cannot write slot 3",
                                                              "Cannot record to slot 4"},
                      "status lines");
                check(ReadFile(dir.File("Racer.sv3")) == slotFile, "slot file unchanged");
                std::set<std::string> now = Entries(dir.path());
                now.erase("filler");
                check(now == entries, "no file left behind");
            }
            (void)!write(report[1], problems.data(), problems.size());
            _exit(0);
        }
        close(report[1]);
        std::string problems;
        char buffer[256];
        ssize_t got;
        while ((got = read(report[0], buffer, sizeof buffer)) > 0) problems.append(buffer, got);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended by itself";
        if (problems.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot mount a file system here: " << problems;
        EXPECT_EQ(problems, "");
    }
}

}  // namespace
}  // namespace tp::test
