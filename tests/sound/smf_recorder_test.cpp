// The streaming MIDI file writer: the bytes it writes, a complete file after
// every flush, and a recording cut short by a failing write.
#include "support/TestSupport.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sound/SmfRecorder.h"

namespace tp {
namespace {

struct Event {
    uint32_t tick;
    uint32_t message;  // packed as the program sends it
    bool operator==(const Event&) const = default;
};

// A strict reading: the header the recorder writes, a track whose length is
// the rest of the file and whose last event, exactly at its end, ends it.
struct Smf {
    std::string error;  // empty: a valid file
    uint32_t tempo = 0;
    uint32_t length = 0;  // the tick of the end of the track
    std::vector<Event> events;
};

Smf Invalid(const std::string& why) {
    Smf smf;
    smf.error = why;
    return smf;
}

Smf ReadSmf(const std::vector<uint8_t>& bytes) {
    Smf smf;
    auto big = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
        return value;
    };
    const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 60, 'M', 'T', 'r', 'k'};
    if (bytes.size() < 22 || !std::equal(std::begin(head), std::end(head), bytes.begin()))
        return Invalid("not the recorder's header");
    if (big(18, 4) != bytes.size() - 22)
        return Invalid("track length " + std::to_string(big(18, 4)) + " in a file of " + std::to_string(bytes.size()));
    uint32_t tick = 0;
    for (size_t at = 22; at < bytes.size();) {
        uint32_t delta = 0;
        uint8_t byte;
        do {
            if (at >= bytes.size()) return Invalid("cut in a delta time");
            byte = bytes[at++];
            delta = delta << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        tick += delta;
        if (at >= bytes.size()) return Invalid("cut after a delta time");
        uint8_t status = bytes[at++];
        if (status == 0xFF) {
            if (at + 2 > bytes.size()) return Invalid("cut meta event");
            uint8_t type = bytes[at], size = bytes[at + 1];
            at += 2;
            if (at + size > bytes.size()) return Invalid("cut meta event");
            if (type == 0x51 && size == 3) smf.tempo = big(at, 3);
            at += size;
            if (type == 0x2F) {
                if (at != bytes.size()) return Invalid("bytes after the end of the track");
                smf.length = tick;
                return smf;
            }
            continue;
        }
        if (status < 0x80 || status >= 0xF0) return Invalid("no status byte");
        int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (at + dataBytes > bytes.size()) return Invalid("cut channel message");
        uint32_t message = status | bytes[at] << 8 | (dataBytes == 2 ? bytes[at + 1] << 16 : 0);
        at += dataBytes;
        smf.events.push_back({tick, message});
    }
    return Invalid("no end of track");
}

class SmfRecorderTest : public test::MachineTest {
protected:
    Smf FileNow() const { return ReadSmf(test::ReadFile(path)); }

    test::TempDir dir;
    std::string path = dir.File("music.mid");
    SmfRecorder recorder;
};

TEST_F(SmfRecorderTest, WritesTheBytesOfTheRunnersEarlierWriter) {
    // The tune cartridge over 30 frames, as the runner's own writer stored it
    // before it used this recorder.
    const Event sent[] = {
        {0, 0x50C0},   {0, 0x50C1},   {0, 0x4EC2},   {0, 0x7FC3},   {1, 0x7F3C90}, {1, 0x664891},
        {3, 0x4881},   {3, 0x444891}, {4, 0x3C80},   {4, 0x7F4890}, {5, 0x4C3C92}, {6, 0x3C82},
        {6, 0x2A2C93}, {8, 0x4880},   {10, 0x7F4890}, {12, 0x4881}, {14, 0x4880},  {14, 0x2C83},
    };
    const std::vector<uint8_t> written = {
        0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x3c, 0x4d, 0x54, 0x72,
        0x6b, 0x00, 0x00, 0x00, 0x4f, 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00, 0xc0, 0x50, 0x00, 0xc1,
        0x50, 0x00, 0xc2, 0x4e, 0x00, 0xc3, 0x7f, 0x01, 0x90, 0x3c, 0x7f, 0x00, 0x91, 0x48, 0x66, 0x02, 0x81,
        0x48, 0x00, 0x00, 0x91, 0x48, 0x44, 0x01, 0x80, 0x3c, 0x00, 0x00, 0x90, 0x48, 0x7f, 0x01, 0x92, 0x3c,
        0x4c, 0x01, 0x82, 0x3c, 0x00, 0x00, 0x93, 0x2c, 0x2a, 0x02, 0x80, 0x48, 0x00, 0x02, 0x90, 0x48, 0x7f,
        0x02, 0x81, 0x48, 0x00, 0x02, 0x80, 0x48, 0x00, 0x00, 0x83, 0x2c, 0x00, 0x10, 0xff, 0x2f, 0x00,
    };
    ASSERT_TRUE(recorder.Open(path));
    for (const Event& event : sent) recorder.Add(static_cast<int32_t>(event.tick), event.message);
    EXPECT_TRUE(recorder.Close(30));
    EXPECT_EQ(test::ReadFile(path), written);
}

TEST_F(SmfRecorderTest, EveryFlushLeavesACompleteFileOfWhatWasAdded) {
    ASSERT_TRUE(recorder.Open(path));
    Smf empty = FileNow();
    EXPECT_EQ(empty.error, "");
    EXPECT_EQ(empty.tempo, 1'000'000u) << "a quarter note of 60 ticks a second";
    EXPECT_TRUE(empty.events.empty());

    struct Step {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> added;  // frame, message
        int32_t frameAtFlush;
        std::vector<Event> newEvents;
        uint32_t length;
    } steps[] = {
        {"the file starts with the first message", {{500, 0x50C0}, {501, 0x7F3C90}}, 510,
         {{0, 0x50C0}, {1, 0x7F3C90}}, 10},
        {"a flush with nothing new", {}, 510, {}, 10},
        {"the end follows the frame count", {}, 520, {}, 20},
        {"later messages after the old end", {{530, 0x3C80}}, 530, {{30, 0x3C80}}, 30},
        {"no channel messages are left out", {{531, 0xF8}, {532, 0x64C890}, {533, 0x40}}, 534, {}, 34},
        {"a frame count started again takes no time", {{3, 0x7F4090}, {5, 0x4080}}, 6,
         {{30, 0x7F4090}, {32, 0x4080}}, 33},
    };
    std::vector<Event> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (auto [frame, message] : step.added) recorder.Add(frame, message);
        ASSERT_TRUE(recorder.Flush(step.frameAtFlush));
        expected.insert(expected.end(), step.newEvents.begin(), step.newEvents.end());
        Smf smf = FileNow();
        ASSERT_EQ(smf.error, "");
        EXPECT_EQ(smf.events, expected);
        EXPECT_EQ(smf.length, step.length);
    }
    recorder.Add(39, 0x3C81);  // a note the file never started: left out
    recorder.Add(40, 0x7F3C91);  // added after the last flush: Close writes it
    EXPECT_TRUE(recorder.Close(41));
    expected.push_back({32 + 35, 0x7F3C91});
    expected.push_back({32 + 36, 0x3C81});  // the file ends with its notes off
    EXPECT_EQ(FileNow().events, expected);
    EXPECT_EQ(FileNow().length, 32u + 36);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.Failed());
}

// Frame i sends a note-on or a note-off; everything the file holds must be
// the first messages of this sequence, in order, one tick apart.
uint32_t ScriptedMessage(int i) { return i % 2 ? 0x3C80u : 0x7F3C90u; }

TEST_F(SmfRecorderTest, AFailedWriteStopsTheRecordingAndLeavesAValidFile) {
    constexpr rlim_t kLimit = 200;  // bytes: the header and a few dozen messages
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child records into a file that may not grow beyond the limit,
        // as on a full disk; its exit status says what it saw.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        SmfRecorder child_recorder;
        if (!child_recorder.Open(path)) _exit(11);
        int i = 0;
        for (; i < 1000; ++i) {
            child_recorder.Add(i, ScriptedMessage(i));
            if (!child_recorder.Flush(i)) break;
        }
        if (i == 1000) _exit(12);                       // the limit was never reached
        if (!child_recorder.Failed() || child_recorder.IsOpen()) _exit(13);
        child_recorder.Add(i + 1, ScriptedMessage(i + 1));
        if (child_recorder.Flush(i) || child_recorder.Close(i)) _exit(14);  // it stays stopped
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto bytes = test::ReadFile(path);
    EXPECT_LE(bytes.size(), kLimit);
    Smf smf = ReadSmf(bytes);
    ASSERT_EQ(smf.error, "");
    ASSERT_GT(smf.events.size(), 10u);
    for (size_t i = 0; i < smf.events.size(); ++i)
        ASSERT_EQ(smf.events[i], (Event{static_cast<uint32_t>(i), ScriptedMessage(static_cast<int>(i))})) << i;
    EXPECT_EQ(smf.length, smf.events.size() - 1) << "the track ends with the last frame written";
}

TEST_F(SmfRecorderTest, AFileThatCannotBeWrittenIsRefusedAtOpen) {
    for (std::string target : {std::string("/dev/full"), dir.File("missing/music.mid")}) {
        SCOPED_TRACE(target);
        SmfRecorder refused;
        EXPECT_FALSE(refused.Open(target));
        EXPECT_FALSE(refused.IsOpen());
        refused.Add(1, 0x7F3C90);
        EXPECT_FALSE(refused.Flush(1));
    }
}

}  // namespace
}  // namespace tp
