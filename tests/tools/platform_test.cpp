// The file services of the platform layer that persistence and MIDI rely on.
#include <algorithm>
#include <vector>

#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Exercises BinaryFile and the platform's file, directory and wait functions, mostly on real files
// in a temporary folder. Tests that write through BinaryFile also check the result with
// test::ReadFile, so a writer and reader that share the same mistake cannot hide it. The scripted
// wait test drives the globals steadyNow and sleeps through SetSteadyClock, and must undo that
// before the last test, which measures real time.
TEST(BinaryFile, EndOfFileOnlyAfterAShortRead) {
    test::TempDir dir;
    test::WriteFile(dir.File("eight"), {1, 2, 3, 4, 5, 6, 7, 8});
    BinaryFile file(dir.File("eight"), BinaryFile::Mode::Read);
    uint8_t buffer[8];
    EXPECT_EQ(file.Read(buffer, 8), 8u);
    EXPECT_FALSE(file.AtEnd()) << "a read that ends exactly at the end is not past it";
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    EXPECT_TRUE(file.AtEnd());
}

// An empty vector's data may be no pointer at all; the C library must not see it.
TEST(BinaryFile, NothingToWriteOrReadNeedsNoBuffer) {
    test::TempDir dir;
    std::vector<uint8_t> empty;
    {
        BinaryFile out(dir.File("empty"), BinaryFile::Mode::Write);
        EXPECT_TRUE(out.Write(empty.data(), empty.size()));
        EXPECT_TRUE(out.Good());
    }
    BinaryFile in(dir.File("empty"), BinaryFile::Mode::Read);
    EXPECT_EQ(in.Read(empty.data(), empty.size()), 0u);
    EXPECT_TRUE(in.Good());
    EXPECT_TRUE(test::ReadFile(dir.File("empty")).empty());
}

TEST(BinaryFile, LittleEndianIntegers) {
    test::TempDir dir;
    {
        // The inner block ends the writer's lifetime before the file is read back, so the checks
        // do not depend on bytes still waiting in a buffer.
        BinaryFile out(dir.File("ints"), BinaryFile::Mode::Write);
        out.WriteU16(0xBEEF);
        out.WriteU32(0x12345678);
        EXPECT_TRUE(out.Good());
    }
    // Low byte first and no padding between the values: 0xBEEF gives EF BE, then 0x12345678 gives
    // 78 56 34 12, six bytes in all.
    EXPECT_EQ(test::ReadFile(dir.File("ints")), (std::vector<uint8_t>{0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12}));
    BinaryFile in(dir.File("ints"), BinaryFile::Mode::Read);
    EXPECT_EQ(in.ReadU16(), 0xBEEF);
    EXPECT_EQ(in.ReadU32(), 0x12345678u);
    // The two integers used up all six bytes, so it takes one further read to reach the end state.
    in.ReadU8();
    EXPECT_TRUE(in.AtEnd());
}

TEST(BinaryFile, TextLines) {
    test::TempDir dir;
    {
        BinaryFile out(dir.File("text"), BinaryFile::Mode::Write);
        out.WriteLine("first line");
        out.WriteLine(" 1234 ");
    }
    auto bytes = test::ReadFile(dir.File("text"));
    // WriteLine ends lines with CR LF and keeps the spaces; below, ReadLine drops both end
    // characters and ReadInt accepts the padded number.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first line\r\n 1234 \r\n");
    BinaryFile in(dir.File("text"), BinaryFile::Mode::Read);
    std::string line;
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "first line");
    long long value = 0;
    ASSERT_TRUE(in.ReadInt(value));
    EXPECT_EQ(value, 1234);
}

TEST(BinaryFile, MissingFileReadsNothing) {
    BinaryFile file("/nonexistent/dir/file", BinaryFile::Mode::Read);
    EXPECT_FALSE(file.IsOpen());
    uint8_t byte = 7;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    // A file that never opened counts as at its end, so a loop that reads until AtEnd stops.
    EXPECT_TRUE(file.AtEnd());
    long long value;
    EXPECT_FALSE(file.ReadInt(value));
}

TEST(Platform, FileServices) {
    test::TempDir dir;
    std::string path = dir.File("f");
    EXPECT_FALSE(FileExists(path));
    // No real length is negative, so -1 cannot be mistaken for an empty file.
    EXPECT_EQ(FileLength(path), -1);
    test::WriteFile(path, std::vector<uint8_t>(300, 1));
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(dir.path())) << "a directory is no file";
    EXPECT_EQ(FileLength(path), 300);
    DeleteFileQuiet(path);
    DeleteFileQuiet(path);  // a missing file is no error
    EXPECT_FALSE(FileExists(path));

    // The folder goes in with a trailing slash and is expected back without it.
    SetProgramDirectory(dir.path() + "/");
    EXPECT_EQ(ProgramDirectory(), dir.path());
    SetProgramDirectory("");
    EXPECT_NE(ProgramDirectory(), dir.path());
}

// The wait on a steady clock that moves 10 microseconds a reading and jumps
// when the wait sleeps.
double steadyNow = 0;
std::vector<double> sleeps;
double StepClock() { return steadyNow += 1e-5; }
void RecordSleep(double until) {
    sleeps.push_back(until);
    steadyNow = until;
}

TEST(Platform, WaitIsOneSleepToTheDeadline) {
    struct Case {
        const char* what;
        double wait;
        std::vector<double> sleeps;  // relative to the start
    } cases[] = {
        {"a frame's wait", 0.016, {0.016}},
        {"a second", 1.0, {1.0}},
        {"a fraction of a millisecond", 0.0008, {0.0008}},
        {"already past", -0.5, {}},
    };
    SetSteadyClock(StepClock, RecordSleep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steadyNow = 100.0;
        sleeps.clear();
        const double until = 100.0 + c.wait;
        WaitUntil(until);
        // The count must match exactly, so a wait split into several sleeps fails, as does any
        // sleep for a deadline already past.
        ASSERT_EQ(sleeps.size(), c.sleeps.size());
        for (size_t i = 0; i < sleeps.size(); ++i) EXPECT_NEAR(sleeps[i] - 100.0, c.sleeps[i], 1e-4);
        EXPECT_GE(steadyNow, until) << "never returns early";
        // For the past deadline until is 99.5, so the bound is taken from the start, 100.0; the
        // 1e-4 leaves room for several clock readings of 1e-5 each.
        EXPECT_LT(steadyNow, std::max(until, 100.0) + 1e-4) << "nor much late";
    }
    SetSteadyClock(nullptr, nullptr);
}

// The real sleep ends at its deadline, never before.
TEST(Platform, TheSystemWaitEndsAtItsDeadline) {
    const double start = SteadySeconds();
    for (int i = 1; i <= 5; ++i) {
        // Deadlines count from the common start, 2 ms to 10 ms, so one late wake-up does not push
        // back the next.
        const double until = start + i * 0.002;
        WaitUntil(until);
        EXPECT_GE(SteadySeconds(), until);
    }
}

}  // namespace
}  // namespace tp
