// The WAV writer of "Record WAV...": a complete file after every flush, and
// a recording cut short by a failing write.
#include "support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sound/WavRecorder.h"

namespace tp {
namespace {

// A strict reading of what the recorder writes: its 44-byte header of
// 16-bit mono at 48 kHz, with sizes that count exactly the rest of the file.
struct Wav {
    std::string error;  // empty: a valid file
    std::vector<int16_t> samples;
};

Wav ReadWav(const std::vector<uint8_t>& bytes) {
    Wav wav;
    auto little = [&](std::size_t at, int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
        return value;
    };
    if (bytes.size() < 44) return {"shorter than a header", {}};
    if (std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) ||
        std::memcmp(bytes.data() + 36, "data", 4))
        return {"not the recorder's header", {}};
    if (little(16, 4) != 16 || little(20, 2) != 1 || little(22, 2) != 1 || little(24, 4) != 48000 ||
        little(28, 4) != 96000 || little(32, 2) != 2 || little(34, 2) != 16)
        return {"not 16-bit mono PCM at 48 kHz", {}};
    if (little(4, 4) != bytes.size() - 8) return {"RIFF size " + std::to_string(little(4, 4)), {}};
    if (little(40, 4) != bytes.size() - 44) return {"data size " + std::to_string(little(40, 4)), {}};
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) wav.samples.push_back(static_cast<int16_t>(little(at, 2)));
    return wav;
}

int16_t ScriptedSample(int i) { return static_cast<int16_t>(i * 37 - 20000); }

class WavRecorderTest : public ::testing::Test {
protected:
    Wav FileNow() const { return ReadWav(test::ReadFile(path)); }

    test::TempDir dir;
    std::string path = dir.File("sound.wav");
    WavRecorder recorder;
};

TEST_F(WavRecorderTest, EveryFlushLeavesACompleteFileOfWhatWasAdded) {
    ASSERT_TRUE(recorder.Open(path));
    Wav empty = FileNow();
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.samples.empty());

    std::vector<int16_t> expected;
    for (int flush = 0; flush < 4; ++flush) {
        SCOPED_TRACE(flush);
        std::vector<int16_t> frame(800 + flush);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = ScriptedSample(static_cast<int>(expected.size() + i));
        recorder.Add(frame.data(), frame.size());
        expected.insert(expected.end(), frame.begin(), frame.end());
        ASSERT_TRUE(recorder.Flush());
        Wav wav = FileNow();
        ASSERT_EQ(wav.error, "");
        EXPECT_EQ(wav.samples, expected);
    }
    EXPECT_TRUE(recorder.Flush()) << "a flush with nothing new";
    const int16_t last[] = {-32768, 32767};
    recorder.Add(last, 2);  // added after the last flush: Close writes it
    EXPECT_TRUE(recorder.Close());
    expected.insert(expected.end(), last, last + 2);
    EXPECT_EQ(FileNow().samples, expected);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.Failed());
}

TEST_F(WavRecorderTest, AFailedWriteStopsTheRecordingAndLeavesAValidFile) {
    constexpr rlim_t kLimit = 10000;  // bytes: the header and some flushes
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file that may not grow beyond the limit, as on a full disk; the
        // exit status says what the child saw.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        WavRecorder childRecorder;
        if (!childRecorder.Open(path)) _exit(11);
        int written = 0, i = 0;
        for (; i < 100; ++i) {
            int16_t block[333];
            for (int k = 0; k < 333; ++k) block[k] = ScriptedSample(written + k);
            childRecorder.Add(block, 333);
            if (!childRecorder.Flush()) break;
            written += 333;
        }
        if (i == 100) _exit(12);  // the limit was never reached
        if (!childRecorder.Failed() || childRecorder.IsOpen()) _exit(13);
        childRecorder.Add(nullptr, 0);
        if (childRecorder.Flush() || childRecorder.Close()) _exit(14);  // it stays stopped
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    Wav wav = FileNow();
    ASSERT_EQ(wav.error, "");
    ASSERT_EQ(wav.samples.size() % 333, 0u) << "whole flushes only";
    ASSERT_GT(wav.samples.size(), 0u);
    for (std::size_t i = 0; i < wav.samples.size(); ++i) ASSERT_EQ(wav.samples[i], ScriptedSample(static_cast<int>(i)));
}

TEST_F(WavRecorderTest, AFileThatCannotBeWrittenIsRefusedAtOpenAndTheOldOneStays) {
    test::WriteFile(path, {1, 2, 3});
    {
        test::OrdinaryPermissions ordinary;
        chmod(dir.path().c_str(), 0500);
        WavRecorder refused;
        EXPECT_FALSE(refused.Open(path));
        chmod(dir.path().c_str(), 0700);
    }
    EXPECT_EQ(test::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    for (std::string target : {std::string("/dev/full"), dir.File("missing/sound.wav")}) {
        SCOPED_TRACE(target);
        WavRecorder refused;
        EXPECT_FALSE(refused.Open(target));
        EXPECT_FALSE(refused.IsOpen());
        const int16_t sample = 1;
        refused.Add(&sample, 1);
        EXPECT_FALSE(refused.Flush());
    }
}

}  // namespace
}  // namespace tp
