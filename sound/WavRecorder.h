// The console sound as the player hears it, written as a WAV file while it
// plays: 16-bit mono at 48 kHz. Every flush leaves a complete file on the
// disk (the sizes in the header count what is there), so a recording cut
// short by a full disk or a crash still opens in any player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileWriter.h"

namespace tp {

class WavRecorder {
public:
    WavRecorder() = default;
    ~WavRecorder() { Close(); }
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Writes a file of no samples that replaces the file at path. False,
    // with the old file kept, when it cannot be written; an open recording
    // is closed first.
    bool Open(const std::string& path);
    // Samples kept in memory until the next flush.
    void Add(const int16_t* samples, std::size_t count);
    // Writes what was added and the sizes that count it: a killed program
    // loses nothing flushed, a power cut at most the last second. False,
    // and the recording stops, when the write fails (or the file would
    // grow past what a WAV header can count); the file then holds
    // everything up to the previous flush.
    bool Flush();
    // Flushes and closes. False when the recording had failed or fails now.
    bool Close();

    bool IsOpen() const { return file_.IsOpen(); }
    bool Failed() const { return failed_; }
    // Samples on the disk.
    uint64_t SamplesWritten() const { return (dataEnd_ - kHeaderSize) / 2; }

    static constexpr uint64_t kHeaderSize = 44;

private:
    bool WriteSizes(uint64_t dataBytes);
    void Abandon();

    FileWriter file_;
    bool failed_ = false;
    uint64_t dataEnd_ = kHeaderSize;  // file offset after the last sample on the disk
    std::vector<uint8_t> pending_;
};

}  // namespace tp
