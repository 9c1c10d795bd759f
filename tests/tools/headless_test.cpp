// The headless runner as a script sees it: exit status, messages, the last line.
#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/stat.h>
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

}  // namespace
}  // namespace tp
