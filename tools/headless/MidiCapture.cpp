// The runner's MIDI device: a recorder in place of the synthesizer, so a run
// never opens an audio device, and the record written as a log or a MIDI file.
#include <cstdio>
#include <string>

#include "machine/Machine.h"
#include "platform/FileWriter.h"
#include "sound/MidiDevice.h"
#include "sound/SmfRecorder.h"
#include "tools/headless/Hooks.h"

namespace tp::headless {

void UseMidiCapture(Machine& m, MidiCaptureDevice& capture) {
    m.sound.midi.device = &capture;
    capture.frameClock = &m.frameLoop.frameCount;
}

bool WriteMidiLog(const MidiCaptureDevice& capture, const std::string& path) {
    std::string text;
    char line[48];
    for (const CapturedMidiMessage& message : capture.messages) {
        std::snprintf(line, sizeof line, "%d %02X %02X %02X\n", static_cast<int>(message.frame), message.Status(),
                      message.Data1(), message.Data2());
        text += line;
    }
    return WriteWholeFile(path, text);
}

// The program's own recorder, fed afterwards with what was captured.
bool WriteStandardMidiFile(const MidiCaptureDevice& capture, int32_t endFrame, const std::string& path) {
    SmfRecorder recorder;
    if (!recorder.Open(path)) return false;
    for (const CapturedMidiMessage& message : capture.messages) recorder.Add(message.frame, message.message);
    return recorder.Close(endFrame);
}

}  // namespace tp::headless
