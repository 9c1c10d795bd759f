// The MIDI messages the program sends, written as a Standard MIDI File while
// they are sent: format 0, one track, 60 ticks a quarter note at one quarter
// note a second, so one tick is one frame. Every flush leaves a complete file
// on disk, so a recording cut short (a full disk, a crash) is still a file
// that a MIDI player opens.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileWriter.h"

namespace tp {

class SmfRecorder {
public:
    SmfRecorder() = default;
    ~SmfRecorder();
    SmfRecorder(const SmfRecorder&) = delete;
    SmfRecorder& operator=(const SmfRecorder&) = delete;

    // Writes a file of an empty track that replaces the file at path. False,
    // with the old file kept, when it cannot be written; an open recording
    // is closed first.
    bool Open(const std::string& path);
    // One packed short message (status in bits 0-7, data in bits 8-23) sent
    // in the given frame. The file starts at the frame of the first message;
    // a frame before the previous one (a game load counts again from 0)
    // takes no time. Messages that are no channel message are left out, and
    // so is a note-off for a note the file has not started. Kept in memory
    // until the next flush.
    void Add(int32_t frame, uint32_t message);
    // Writes what was added and ends the track at the frame now running; a
    // killed program loses nothing flushed, a power cut at most the last
    // second. False, and the recording stops, when the write fails; the file
    // then holds everything up to the previous flush.
    bool Flush(int32_t currentFrame);
    // Ends the notes still sounding, flushes and closes. False when the
    // recording had failed or fails now. The destructor closes at the last
    // frame the recorder was told of.
    bool Close(int32_t currentFrame);

    bool IsOpen() const { return file_.IsOpen(); }
    // True once a write failed; the recording stopped then.
    bool Failed() const { return failed_; }

private:
    bool WriteTrackLength(uint32_t length);
    void Abandon();

    int32_t EndFrame(int32_t currentFrame) const;

    FileWriter file_;
    bool failed_ = false;
    bool started_ = false;      // a message was added since Open
    int32_t lastFrame_ = 0;     // frame of the last message added
    int32_t toldFrame_ = 0;     // the last frame added or flushed at
    int32_t writtenEnd_ = -1;   // frame the track on disk ends at
    long long eventsEnd_ = 0;   // file offset after the last event on disk
    std::vector<uint8_t> pending_;   // events added since the last flush
    std::vector<uint8_t> trackEnd_;  // the end-of-track event on disk
    std::array<std::bitset<128>, 16> soundingNotes_;  // by channel: the keys started and not ended
};

}  // namespace tp
