// The runner's MIDI device: a recorder in place of the synthesizer, so a run
// never opens an audio device, and the record written as a log or a MIDI file.
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/M6502AddrModes.h"
#include "platform/Platform.h"
#include "sound/MidiOut.h"
#include "tools/headless/Hooks.h"

namespace tp::headless {

namespace {

MidiCaptureDevice capture;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendVariableLength(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Program change and channel pressure carry one data byte, the other channel
// messages two. Anything else is no channel message and cannot be stored.
int DataBytes(const CapturedMidiMessage& message) {
    uint8_t status = message.Status();
    if (status < 0x80 || status >= 0xF0 || message.Data1() > 0x7F || message.Data2() > 0x7F) return -1;
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool WriteWhole(const std::string& path, const void* data, size_t size) {
    BinaryFile file(path, BinaryFile::Mode::Write);
    return file.IsOpen() && file.Write(data, size) && file.Flush();
}

}  // namespace

void UseMidiCapture() { SetMidiOutBackend(&capture); }

bool WriteMidiLog(const std::string& path) {
    std::string text;
    char line[48];
    for (const CapturedMidiMessage& message : capture.messages) {
        std::snprintf(line, sizeof line, "%d %02X %02X %02X\n", static_cast<int>(message.frame), message.Status(),
                      message.Data1(), message.Data2());
        text += line;
    }
    return WriteWhole(path, text.data(), text.size());
}

// Format 0, one track; 60 ticks a quarter note at one quarter note a second,
// so one tick is one frame.
bool WriteStandardMidiFile(const std::string& path) {
    std::vector<uint8_t> track;
    AppendVariableLength(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03});
    AppendBigEndian(track, 1'000'000, 3);

    int32_t lastFrame = 0;
    auto advanceTo = [&](int32_t frame) {
        // A game load starts the count again; such a step back takes no time.
        uint32_t delta = frame > lastFrame ? static_cast<uint32_t>(frame - lastFrame) : 0;
        if (frame > lastFrame) lastFrame = frame;
        AppendVariableLength(track, delta);
    };
    for (const CapturedMidiMessage& message : capture.messages) {
        int dataBytes = DataBytes(message);
        if (dataBytes < 0) continue;
        advanceTo(message.frame);
        track.push_back(message.Status());
        track.push_back(message.Data1());
        if (dataBytes == 2) track.push_back(message.Data2());
    }
    advanceTo(frameCount);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    AppendBigEndian(file, 6, 4);
    AppendBigEndian(file, 0, 2);   // format 0
    AppendBigEndian(file, 1, 2);   // one track
    AppendBigEndian(file, 60, 2);  // ticks a quarter note
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    AppendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return WriteWhole(path, file.data(), file.size());
}

}  // namespace tp::headless
