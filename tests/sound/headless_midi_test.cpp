// The tune cartridge through the headless runner: the exact messages it
// sends, as a log and as a Standard MIDI File.
#include "support/TestSupport.h"

#include <cstdio>
#include <sstream>

namespace tp {
namespace {

std::string ReadText(const std::string& path) {
    auto bytes = test::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The tune in tests/roms/snd_tune.s, as the program must play it.
const char* const kTuneLog =
    "0 C0 50 00\n"  // the instruments, before the game starts
    "0 C1 50 00\n"
    "0 C2 4E 00\n"
    "0 C3 7F 00\n"
    "1 90 3C 7F\n"  // square 1, note 60 at volume 15
    "1 91 48 66\n"  // square 2, note 72 at volume 12
    "3 81 48 00\n"  // square 2 held at 10, restarted at 8
    "3 91 48 44\n"
    "4 80 3C 00\n"  // square 1 to a new pitch
    "4 90 48 7F\n"
    "5 92 3C 4C\n"  // triangle for one frame
    "6 82 3C 00\n"
    "6 93 2C 2A\n"  // noise index 5
    "8 80 48 00\n"  // square 1 disabled
    "10 90 48 7F\n"  // and enabled again without a register write
    "12 81 48 00\n"  // square 2 to volume 0
    "14 80 48 00\n"  // everything disabled
    "14 83 2C 00\n";

TEST(HeadlessMidi, TuneCartridgeSendsExactlyItsNotes) {
    test::TempDir dir;
    std::string output;
    ASSERT_EQ(test::RunHeadless(test::TestRomPath("snd_tune.nes") + " --frames 30 --dir " + dir.path() +
                                    " --midi-log " + dir.File("tune.log"),
                                &output),
              0)
        << output;
    EXPECT_EQ(ReadText(dir.File("tune.log")), kTuneLog);
    EXPECT_EQ(output.find("Cannot open midi"), std::string::npos) << output;
}

uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes.at(at + i);
    return value;
}

TEST(HeadlessMidi, MidiFileHoldsTheSameMessagesAtOneTickAFrame) {
    test::TempDir dir;
    ASSERT_EQ(test::RunHeadless(test::TestRomPath("snd_tune.nes") + " --frames 30 --dir " + dir.path() +
                                " --smf " + dir.File("tune.mid")),
              0);
    auto smf = test::ReadFile(dir.File("tune.mid"));
    ASSERT_GE(smf.size(), 22u);
    EXPECT_EQ(std::string(smf.begin(), smf.begin() + 4), "MThd");
    EXPECT_EQ(BigEndian(smf, 4, 4), 6u);
    EXPECT_EQ(BigEndian(smf, 8, 2), 0u);    // format 0
    EXPECT_EQ(BigEndian(smf, 10, 2), 1u);   // one track
    EXPECT_EQ(BigEndian(smf, 12, 2), 60u);  // ticks a quarter note
    EXPECT_EQ(std::string(smf.begin() + 14, smf.begin() + 18), "MTrk");
    ASSERT_EQ(BigEndian(smf, 18, 4), smf.size() - 22);

    // Read the track back into the log's form.
    std::ostringstream log;
    uint32_t tick = 0, tempo = 0;
    bool ended = false;
    for (size_t at = 22; at < smf.size() && !ended;) {
        uint32_t delta = 0;
        uint8_t byte;
        do {
            byte = smf.at(at++);
            delta = delta << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        tick += delta;
        uint8_t status = smf.at(at++);
        if (status == 0xFF) {
            uint8_t type = smf.at(at++), length = smf.at(at++);
            if (type == 0x51) tempo = BigEndian(smf, at, 3);
            if (type == 0x2F) ended = true;
            at += length;
            continue;
        }
        ASSERT_GE(status, 0x80) << "no running status is written";
        uint8_t data1 = smf.at(at++);
        uint8_t data2 = (status & 0xF0) == 0xC0 ? 0 : smf.at(at++);
        char line[32];
        std::snprintf(line, sizeof line, "%u %02X %02X %02X\n", tick, status, data1, data2);
        log << line;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(tick, 30u) << "the track lasts as long as the run";
    EXPECT_EQ(tempo, 1'000'000u) << "one quarter note, 60 ticks, a second";
    EXPECT_EQ(log.str(), kTuneLog);
}

}  // namespace
}  // namespace tp
