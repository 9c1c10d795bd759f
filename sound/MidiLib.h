// MIDI output: the first output device, opened once with handle recovery.
#pragma once

#include <cstdint>
#include <string>

namespace tp {

inline int32_t midiHandle = 0;
inline int16_t midiOpen = 0;

// In the program's directory: the handle of the last successful open.
inline constexpr const char* kMidiRecoveryFile = "pmidi.tmp";

// Without a device the program goes on silent, and the status line says why.
void OpenMidiOut();
// Why the last OpenMidiOut left the program silent; empty once it opened.
const std::string& MidiOpenFailure();
void CloseMidiOut();
void MidiProgramChange(int32_t channel, int32_t program);
void MidiNoteOn(int32_t channel, int32_t note, int32_t velocity);
void MidiNoteOff(int32_t channel, int32_t note);

// Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
uint32_t PackMidiMessage(int32_t status, int32_t data1, int32_t data2);

// Sees every message the program sends, packed, also while no device is open
// (the sends then go nowhere else). nullptr removes the tap.
using MidiTap = void (*)(uint32_t message, void* context);
void SetMidiTap(MidiTap tap, void* context);

}  // namespace tp
