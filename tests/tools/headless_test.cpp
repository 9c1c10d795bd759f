// The headless runner as a script sees it: exit status, messages, the last line.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace tp {
namespace {

TEST(Headless, LoadFailurePrintsTheMessageNamesTheFileAndExitsNonZero) {
    test::TempDir dir;
    std::string bad = dir.File("bad.nes");
    test::WriteFile(bad, {'N', 'O', 'T', 'A', 'R', 'O', 'M'});
    std::string mapper = dir.File("mapper99.nes");
    test::WriteFile(mapper, test::NumberedImage(2, 1, 99));
    const struct {
        std::string rom;
        const char* message;
    } cases[] = {
        {dir.File("absent.nes"), "Tinplate: File Not Found."},
        {bad, "Invalid Header"},
        {mapper, "Mapper #99 is not supported."},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(test::RunHeadless(c.rom, &output), 1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find("tinplate-headless: cannot load " + c.rom + "\n"), std::string::npos) << output;
    }
}

// A cartridge file without read permission is named in the message. Root
// reads any file, so as root the runner runs without the two capabilities
// that let it.
TEST(Headless, ACartridgeWithoutReadPermissionIsReportedAsUnreadable) {
    test::TempDir dir;
    std::string rom = dir.File("locked.nes");
    test::WriteFile(rom, test::NumberedImage(2, 1, 0));
    chmod(rom.c_str(), 0);
    std::string prefix;
    if (geteuid() == 0) {
        if (std::system("setpriv --bounding-set=-dac_override,-dac_read_search true 2>/dev/null") != 0)
            GTEST_SKIP() << "running as root without setpriv to drop the capability to read any file";
        prefix = "--bounding-set=-dac_override,-dac_read_search ";
    }
    std::string output;
    int status = prefix.empty() ? test::RunHeadless(rom, &output)
                                : test::RunCommand("setpriv " + prefix + TP_HEADLESS_PATH " " + rom, &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("The file " + rom + " cannot be read."), std::string::npos) << output;
    EXPECT_EQ(output.find("Invalid Header"), std::string::npos) << output;
}

TEST(Headless, BadArgumentsShowTheUsage) {
    for (const char* arguments : {"", "rom.nes --frames", "rom.nes --frames -3", "rom.nes --hold x:1-2",
                                  "rom.nes --hold a:5-2", "rom.nes --pc G000", "rom.nes --bogus"}) {
        std::string output;
        EXPECT_EQ(test::RunHeadless(arguments, &output), 2) << arguments;
        EXPECT_NE(output.find("usage:"), std::string::npos) << arguments;
    }
}

TEST(Headless, RunsTheFramesAndEndsWithTheSummary) {
    test::TempDir dir;
    std::string rom = dir.File("plain.nes");
    test::WriteFile(rom, test::NumberedImage(2, 1, 0));
    std::string output;
    ASSERT_EQ(test::RunHeadless(rom + " --frames 5 --bench", &output), 0) << output;
    EXPECT_NE(output.find("bench 5 frames"), std::string::npos) << output;
    auto lastLine = output.substr(output.rfind("frames 5 hash "));
    EXPECT_EQ(lastLine.size(), std::string("frames 5 hash ").size() + 16 + 1) << output;
}

TEST(Headless, TraceStartsAtTheForcedProgramCounter) {
    test::TempDir dir;
    // LDA #$42; then NOPs.
    std::vector<uint8_t> data(32768 + 8192, 0xEA);
    data[0x4000] = 0xA9;
    data[0x4001] = 0x42;
    std::string rom = dir.File("trace.nes");
    test::WriteFile(rom, test::InesImage(2, 1, 0, 0, data));
    std::string trace = dir.File("trace.log");
    ASSERT_EQ(test::RunHeadless(rom + " --frames 1 --pc C000 --trace " + trace), 0);
    auto bytes = test::ReadFile(trace);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, text.find('\n')), "C000  A9 42     A:00 X:00 Y:00 P:24 SP:FD");
    auto second = text.substr(text.find('\n') + 1);
    EXPECT_EQ(second.substr(0, second.find('\n')), "C002  EA        A:42 X:00 Y:00 P:24 SP:FD");
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Relative paths name files from where the runner was started, before --dir
// changes the current folder; the program's own files go into --dir.
TEST(Headless, PathsAreTakenFromTheStartingFolder) {
    test::TempDir work;
    std::filesystem::create_directories(work.File("games"));
    std::filesystem::create_directories(work.File("saves"));
    test::WriteFile(work.File("games/plain.nes"), test::NumberedImage(2, 1, 0));
    std::string output;
    ASSERT_EQ(test::RunCommand("cd " + work.path() + " && " TP_HEADLESS_PATH
                               " games/plain.nes --frames 2 --dir saves --dump state.bin",
                               &output),
              0)
        << output;
    EXPECT_EQ(Entries(work.path()), (std::set<std::string>{"games", "saves", "state.bin"}));
    EXPECT_EQ(Entries(work.File("saves")), std::set<std::string>{"pmidi.tmp"});
}

// Without --dir a run writes nothing beside the executable, so runs side by
// side cannot share a file there.
TEST(Headless, WithoutDirNothingIsWrittenBesideTheExecutable) {
    test::TempDir bin, games;
    std::filesystem::copy_file(TP_HEADLESS_PATH, bin.File("tinplate-headless"));
    std::filesystem::permissions(bin.File("tinplate-headless"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(std::string(TP_BIN_DIR) + "/Tinplate.pal", bin.File("Tinplate.pal"));
    test::WriteFile(games.File("plain.nes"), test::NumberedImage(2, 1, 0));
    std::string output;
    ASSERT_EQ(test::RunCommand(bin.File("tinplate-headless") + " " + games.File("plain.nes") + " --frames 2", &output),
              0)
        << output;
    EXPECT_EQ(Entries(bin.path()), (std::set<std::string>{"tinplate-headless", "Tinplate.pal"}));
}

// A recording the disk cannot hold (here a file size limit) ends the run
// with a failure, not with success; whether or not the signal of the limit
// is ignored already (past the limit a write then fails as on a full disk).
TEST(Headless, ARecordingThatCannotBeWrittenFailsTheRun) {
    for (bool ignoreSignal : {true, false}) {
        SCOPED_TRACE(ignoreSignal ? "write errors" : "the limit's signal");
        test::TempDir dir;
        const std::string movie = dir.File("m.mv");
        constexpr unsigned long kLimit = 32768;  // the starting state and some 700 records
        std::string output;
        int status = [&] {
            test::FileSizeLimit limit(kLimit, ignoreSignal);  // the runner inherits both
            return test::RunHeadless(test::TestRomPath("state_input.nes") + " --frames 1000 --record " + movie,
                                     &output);
        }();

        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("Recording to " + movie + " failed: cannot write the file"), std::string::npos)
            << output;
        EXPECT_LE(test::ReadFile(movie).size(), kLimit);
    }
}

// The runner in the background with its standard error in a file, the
// temporary folder it makes its own in given through TMPDIR.
pid_t StartRunner(const std::vector<std::string>& arguments, const std::string& errors, const std::string& tmp) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("TMPDIR", tmp.c_str(), 1);
    if (!freopen(errors.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(TP_HEADLESS_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TP_HEADLESS_PATH, argv.data());
    _exit(127);
}

// Waits up to 30 s for the condition; false if it never came.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The runner's end, as waitpid reports it; a runner that does not end in
// 30 s is killed, and that counts as no end at all (-1).
int WaitForEnd(pid_t pid) {
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

std::string TextOf(const std::string& path) {
    auto bytes = test::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The private folder goes also when SIGINT or SIGTERM ends the run, and
// the run ends as the signal says.
TEST(Headless, SignalsEndTheRunWithoutItsPrivateFolder) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        test::TempDir tmp, dir;
        const std::string errors = dir.File("errors");
        const pid_t runner = StartRunner({test::TestRomPath("state_input.nes"), "--frames", "100000000"}, errors,
                                         tmp.path());
        ASSERT_GT(runner, 0);
        // Running once the folder has its MIDI recovery file.
        const bool running = WaitFor([&] {
            for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
                if (FileExists((entry.path() / "pmidi.tmp").string())) return true;
            return false;
        });
        kill(runner, signal);
        const int status = WaitForEnd(runner);
        ASSERT_TRUE(running);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the private folder is gone";
        EXPECT_NE(TextOf(errors).find("stopped by signal " + std::to_string(signal) + " at frame "),
                  std::string::npos)
            << TextOf(errors);
    }
}

// A recording stopped by a signal, or killed outright, keeps every record
// made up to the frame the run had reached (a second's worth at the very
// most), as whole records that play back to the same frames.
TEST(Headless, ARecordingCutShortByAKillKeepsItsFramesAndPlays) {
    const std::string rom = test::TestRomPath("state_input.nes");
    const std::vector<std::string> holds = {"--hold", "a:10-400", "--hold", "right:150-2000", "--hold", "start:500-520"};
    constexpr std::size_t kStart = 26974;
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        test::TempDir tmp, dir;
        const std::string movie = dir.File("cut.mv"), errors = dir.File("errors");
        std::vector<std::string> arguments = {rom, "--frames", "100000000", "--record", movie};
        arguments.insert(arguments.end(), holds.begin(), holds.end());
        const pid_t runner = StartRunner(arguments, errors, tmp.path());
        ASSERT_GT(runner, 0);
        const bool recording = WaitFor([&] { return test::ReadFile(movie).size() >= kStart + 8 * 600; });
        kill(runner, signal);
        const int status = WaitForEnd(runner);
        ASSERT_TRUE(recording);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;

        const std::size_t size = test::ReadFile(movie).size();
        ASSERT_GE(size, kStart + 8 * 600);
        EXPECT_EQ((size - kStart) % 8, 0u) << "whole records";
        const long records = static_cast<long>((size - kStart) / 8);
        if (signal == SIGTERM) {
            // The frame the run had reached, as the runner says on the way out.
            const std::string text = TextOf(errors);
            const std::size_t at = text.find(" at frame ");
            ASSERT_NE(at, std::string::npos) << text;
            const long reached = std::stol(text.substr(at + 10));
            EXPECT_GE(reached, records);
            EXPECT_LE(reached - records, 60) << "at most a second of frames lost";
        }

        std::string replayed, direct;
        const std::string frames = " --frames " + std::to_string(records) + " --print-hash";
        ASSERT_EQ(test::RunHeadless(rom + frames + " --movie " + movie, &replayed), 0) << replayed;
        std::string holdArguments;
        for (const std::string& word : holds) holdArguments += " " + word;
        ASSERT_EQ(test::RunHeadless(rom + frames + holdArguments, &direct), 0) << direct;
        EXPECT_EQ(replayed.substr(replayed.rfind("frames ")), direct.substr(direct.rfind("frames ")));
    }
}

}  // namespace
}  // namespace tp
