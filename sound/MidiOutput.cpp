#include "sound/MidiOutput.h"

#include <string>

#include "platform/Platform.h"
#include "sound/MidiDevice.h"

namespace tp {

namespace {

constexpr const char* kRecoveryHeading = "Previous midi handle: (used in case it crashed last time)";
constexpr const char* kCannotOpen =
    "Cannot open midi. Either you have no sound card or another program is hogging the midi.";

std::string RecoveryFilePath() { return ProgramDirectory() + "/" + kMidiRecoveryFile; }


// A number as printed into a text file: a blank where the plus sign would
// be, the digits, one trailing blank.
std::string PrintedNumber(int32_t value) {
    long long magnitude = value;
    std::string sign = magnitude < 0 ? "-" : " ";
    if (magnitude < 0) magnitude = -magnitude;
    return sign + std::to_string(magnitude) + " ";
}

// A previous run that crashed may still hold the device; its handle is the
// only way to let it go. Any file trouble just means nothing to recover.
void CloseRecordedHandle(MidiOutBackend& device) {
    BinaryFile file(RecoveryFilePath(), BinaryFile::Mode::Read);
    if (!file.IsOpen()) return;
    std::string heading;
    file.ReadLine(heading);
    long long recorded = 0;
    if (file.ReadInt(recorded)) device.Close(static_cast<int32_t>(recorded));
}

// Every start writes it, so two copies starting side by side, or a link
// planted under its name, must never leave a mixture or write elsewhere.
void RecordHandle(int32_t handle) {
    WriteWholeFile(RecoveryFilePath(), std::string(kRecoveryHeading) + "\r\n" + PrintedNumber(handle) + "\r\n");
}

int32_t ClampNote(int32_t note) { return note < 0 ? 0 : note > 255 ? 255 : note; }

void Send(MidiOutput& output, int32_t status, int32_t data1, int32_t data2) {
    uint32_t message = PackMidiMessage(status, data1, data2);
    if (output.tap) output.tap(message, output.tapContext);
    if (output.open) output.device->ShortMsg(output.handle, message);
}

}  // namespace

uint32_t PackMidiMessage(int32_t status, int32_t data1, int32_t data2) {
    return static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
}

void SetMidiTap(MidiOutput& output, MidiTap tap, void* context) {
    output.tap = tap;
    output.tapContext = tap ? context : nullptr;
}

void OpenMidiOut(MidiOutput& output) {
    // Without a device the open fails as it would on a machine without a
    // sound card.
    MidiOutBackend* device = output.device;
    int32_t handle = 0;
    if (!device || device->Open(0, handle) != kMidiOk) {
        if (device) CloseRecordedHandle(*device);
        if (!device || device->Open(0, handle) != kMidiOk) {
            // No box in the way of the game: it plays on without sound.
            output.openFailure = device ? device->OpenFailure() : std::string();
            if (output.openFailure.empty()) output.openFailure = kCannotOpen;
            ShowStatus(output.openFailure);
            return;
        }
    }
    output.openFailure.clear();
    output.handle = handle;
    RecordHandle(handle);
    output.open = -1;
}

void CloseMidiOut(MidiOutput& output) {
    if (!output.open) return;
    output.device->Close(output.handle);
    output.open = 0;
}

void MidiProgramChange(MidiOutput& output, int32_t channel, int32_t program) {
    Send(output, 0xC0 | channel, program, 0);
}

void MidiNoteOn(MidiOutput& output, int32_t channel, int32_t note, int32_t velocity) {
    Send(output, 0x90 | channel, ClampNote(note), velocity);
}

void MidiNoteOff(MidiOutput& output, int32_t channel, int32_t note) {
    Send(output, 0x80 | channel, ClampNote(note), 0);
}

}  // namespace tp
