// "Record &MIDI...": the music of a running game as a Standard MIDI File,
// read back and compared with what the game sent to the synthesizer.
#include <QLabel>
#include <QTimer>
#include <csignal>
#include <optional>
#include <set>
#include <sys/resource.h>

#include "WindowTest.h"
#include "sound/ApuToMidi.h"

namespace tp::test {
namespace {

using MidiRecording = WindowTest;

// A channel message with its time in ticks from the start of the track. The status byte comes
// first, then one or two data bytes.
struct Event {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// Reads count bytes, at most four, with the highest first: 00 3C gives 0 << 8 | 0x3C = 60. Reading
// past the end throws, because at() checks the range.
uint32_t BigEndian(const std::vector<uint8_t>& data, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | data.at(at + i);
    return value;
}

// The channel messages of a format-0 file with their absolute ticks, or
// nothing when the file is not one.
std::optional<std::vector<Event>> ReadSmf(const std::vector<uint8_t>& file, uint16_t& division) {
    // 22 is the header chunk of 14 bytes plus the 8 bytes of the track's name and length. The size
    // is checked first, so the later reads stay inside the file.
    if (file.size() < 22 || std::string(file.begin(), file.begin() + 4) != "MThd" || BigEndian(file, 8, 2) != 0 ||
        std::string(file.begin() + 14, file.begin() + 18) != "MTrk")
        return std::nullopt;
    division = static_cast<uint16_t>(BigEndian(file, 12, 2));
    const size_t end = 22 + BigEndian(file, 18, 4);
    // The stated track length must reach exactly to the end of the file, so a length left
    // unfinished or data after the track makes the file invalid.
    if (end != file.size()) return std::nullopt;
    std::vector<Event> events;
    uint32_t tick = 0;
    uint8_t status = 0;
    bool ended = false;
    for (size_t at = 22; at < end && !ended;) {
        // A delta time has seven bits in each byte, and a set high bit means that another byte
        // follows: 81 00 is 1 << 7 | 0 = 128 ticks.
        uint32_t delta = 0;
        uint8_t byte;
        do {
            byte = file.at(at++);
            delta = delta << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        tick += delta;
        // Running status: a byte below 0x80 is already data, and the last status still applies.
        if (file.at(at) & 0x80) status = file.at(at++);
        // Meta events only move the position on, but their delta has been added to the tick. Type
        // 0x2F is the end of the track.
        if (status == 0xFF) {
            const uint8_t type = file.at(at++);
            const uint8_t length = file.at(at++);
            ended = type == 0x2F;
            at += length;
            continue;
        }
        // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other channel
        // messages two.
        const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        Event event{tick, {status}};
        for (int i = 0; i < dataBytes; ++i) event.bytes.push_back(file.at(at++));
        events.push_back(event);
    }
    if (!ended) return std::nullopt;
    return events;
}

// The file's notes from a note-on to its note-off, by channel and key:
// false when a note ends that the file never started.
bool NotesPairUp(const std::vector<Event>& events, std::set<std::pair<int, int>>& sounding) {
    for (const Event& event : events) {
        const int kind = event.bytes[0] & 0xF0, note = event.bytes.size() > 1 ? event.bytes[1] : 0;
        const std::pair<int, int> key{event.bytes[0] & 0x0F, note};
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it. What is left in the
        // set at the end was never turned off.
        if (kind == 0x90 && event.bytes[2] > 0) sounding.insert(key);
        else if ((kind == 0x80 || kind == 0x90) && sounding.erase(key) == 0) return false;
    }
    return true;
}

TEST_F(MidiRecording, TheFileHoldsWhatWasSentWithItsFrames) {
    OpenWindow();
    const std::string path = dir.File("tune.mid");
    saveAnswers << QString::fromStdString(path);
    size_t firstMessage = 0, lastMessage = 0;
    int32_t firstFrame = 0, lastFrame = 0;
    std::vector<std::vector<uint8_t>> soundingAtStart, soundingAtStop;
    QString stopCaption;
    // The notes sounding now, at most one for each channel. SoundingNoteOn packs the note-on with
    // the status in the lowest byte, then the key and the velocity; 0 means the channel is silent.
    auto sounding = [&] {
        std::vector<std::vector<uint8_t>> notes;
        for (int32_t c = 0; c < 4; ++c)
            if (const uint32_t on = SoundingNoteOn(Emulation().sound, c))
                notes.push_back({static_cast<uint8_t>(on), static_cast<uint8_t>(on >> 8), static_cast<uint8_t>(on >> 16)});
        return notes;
    };
    // The demo cartridge's tune plays on all four channels, and notes sound
    // when the recording starts and when it stops.
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        // The state is taken before the click because starting the recording itself sends the
        // instruments, which must count among the recorded messages.
        if (step == 10) {
            firstMessage = midi.messages.size();
            firstFrame = Emulation().frameLoop.frameCount;
            soundingAtStart = sounding();
            Click(MenuId::RecordMidi);
            stopCaption = Menus().Caption(MenuId::RecordMidi);
        }
        // Also taken before the click, so that the notes still sounding are known before the
        // recording ends.
        if (step == 400) {
            lastMessage = midi.messages.size();
            lastFrame = Emulation().frameLoop.frameCount;
            soundingAtStop = sounding();
            Click(MenuId::RecordMidi);
            return true;
        }
        return false;
    });
    EXPECT_EQ(stopCaption, "Stop &MIDI");
    EXPECT_EQ(Menus().Caption(MenuId::RecordMidi), "Record &MIDI...");
    EXPECT_TRUE(statusHistory.contains("Recording MIDI to tune.mid"));
    ASSERT_FALSE(soundingAtStart.empty()) << "the case this test is about";
    ASSERT_FALSE(soundingAtStop.empty());
    uint16_t division = 0;
    const auto events = ReadSmf(ReadFile(path), division);
    ASSERT_TRUE(events) << "a complete format-0 file";
    EXPECT_EQ(division, 60) << "one tick a frame at one quarter note a second";
    ASSERT_GT(lastMessage, firstMessage + 100) << "the tune played";

    // The instruments (sent), the notes already sounding (written only),
    // what the game sent, and note-offs for what still sounds at the end.
    const size_t programs = 4, starting = soundingAtStart.size(), ending = soundingAtStop.size();
    // With 200 messages sent, 3 notes sounding at the start and 2 at the stop, the file holds 205
    // events. The four instruments are already among the 200.
    ASSERT_EQ(events->size(), lastMessage - firstMessage + starting + ending);
    for (size_t i = 0; i < starting; ++i) {
        EXPECT_EQ((*events)[programs + i].bytes, soundingAtStart[i]);
        EXPECT_EQ((*events)[programs + i].tick, 0u);
    }
    for (size_t i = 0; i < lastMessage - firstMessage; ++i) {
        const CapturedMidiMessage& sent = midi.messages[firstMessage + i];
        // The notes already sounding were written after the instruments but not sent again, so
        // later messages sit further on in the file: with 3 such notes, message 4 is event 7.
        const Event& event = (*events)[i < programs ? i : i + starting];
        std::vector<uint8_t> bytes = {sent.Status(), sent.Data1()};
        // The event read from the file decides the length, so a program change is compared without
        // a second data byte.
        if (event.bytes.size() == 3) bytes.push_back(sent.Data2());
        EXPECT_EQ(event.bytes, bytes) << "message " << i;
        // The file starts at the first message's frame.
        EXPECT_EQ(event.tick, static_cast<uint32_t>(sent.frame - firstFrame)) << "message " << i;
    }
    std::set<std::pair<int, int>> stillSounding;
    EXPECT_TRUE(NotesPairUp(*events, stillSounding)) << "no note ends that the file did not start";
    EXPECT_TRUE(stillSounding.empty()) << "the file ends with every note off";
    // The closing note-offs carry the frame of the stop, so the last notes keep their full length.
    EXPECT_EQ(events->back().tick, static_cast<uint32_t>(lastFrame - firstFrame));
    // It begins with the instruments, so the file sounds like the game.
    EXPECT_EQ((*events)[0].bytes[0] & 0xF0, 0xC0);
    EXPECT_EQ(midi.messages[firstMessage].frame, firstFrame);
}

// Two ways a recording ends without a second click on its menu item. ReadSmf accepts only a file
// with its end mark and the right length, so it shows that the file was finished.
TEST_F(MidiRecording, FreeRomAndAnotherGameCloseTheFile) {
    OpenWindow();
    const std::string first = dir.File("first.mid"), second = dir.File("second.mid");
    saveAnswers << QString::fromStdString(first) << QString::fromStdString(second);
    uint16_t division;
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (step == 1) Click(MenuId::RecordMidi);
        return step == 100;
    });
    EXPECT_EQ(Menus().Caption(MenuId::RecordMidi), "Record &MIDI...") << "Free ROM ended the recording";
    EXPECT_TRUE(ReadSmf(ReadFile(first), division));

    const QString other = CopyTestRom("ppu_picture.nes", "Other.nes");
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (step == 1) Click(MenuId::RecordMidi);
        // The load is left to the event loop, so the game is not replaced from inside its own step
        // callback. The check waits until step 52 to give it time to happen.
        if (step == 50) QTimer::singleShot(0, [&] { window->LoadRomFrom(other); });
        if (step == 52) {
            EXPECT_EQ(Menus().Caption(MenuId::RecordMidi), "Record &MIDI...") << "loading another game ended it";
            return true;
        }
        return false;
    });
    EXPECT_TRUE(ReadSmf(ReadFile(second), division));
}

TEST_F(MidiRecording, AFileThatCannotBeWrittenIsReported) {
    OpenWindow();
    saveAnswers << QString::fromStdString(dir.File("no/such/folder/tune.mid"));
    Click(MenuId::RecordMidi);
    EXPECT_EQ(Status(), "Cannot write tune.mid");
    EXPECT_EQ(Menus().Caption(MenuId::RecordMidi), "Record &MIDI...");

    // A disk that fills up: the recording stops, says so, and what was
    // written before stays a valid file.
    const std::string path = dir.File("full.mid");
    saveAnswers << QString::fromStdString(path);
    // The limit holds for the whole process, so the old one is kept and put back after the game.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // an error that the recorder can report.
    std::signal(SIGXFSZ, SIG_IGN);
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (step == 1) Click(MenuId::RecordMidi);
        if (step == 30) {
            rlimit small = before;
            // The limit is set to the size the file has now, so the next write that would make it
            // longer fails. Only the soft limit is lowered, so it can be raised again afterwards.
            small.rlim_cur = static_cast<rlim_t>(ReadFile(path).size());
            setrlimit(RLIMIT_FSIZE, &small);
        }
        // Ends as soon as the caption shows that the recording has stopped. Step 3000 keeps the
        // test from running forever if it never does.
        return (step > 30 && Menus().Caption(MenuId::RecordMidi) != "Stop &MIDI") || step == 3000;
    });
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(statusHistory.contains("Recording MIDI failed: cannot write full.mid"))
        << statusHistory.join(" | ").toStdString();
    EXPECT_EQ(Menus().Caption(MenuId::RecordMidi), "Record &MIDI...");
    uint16_t division;
    // The failed write must leave a file whose length field and end mark still agree with its
    // contents.
    EXPECT_TRUE(ReadSmf(ReadFile(path), division));
}

}  // namespace
}  // namespace tp::test
