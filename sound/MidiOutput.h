// MIDI output: the first output device, opened once with handle recovery.
#pragma once

#include <cstdint>

#include "sound/Sound.h"

namespace tp {

// In the program's directory: the handle of the last successful open.
inline constexpr const char* kMidiRecoveryFile = "pmidi.tmp";

// Without a device the machine goes on silent, and the status line says why
// (output.openFailure).
void OpenMidiOut(MidiOutput& output);
void CloseMidiOut(MidiOutput& output);
void MidiProgramChange(MidiOutput& output, int32_t channel, int32_t program);
void MidiNoteOn(MidiOutput& output, int32_t channel, int32_t note, int32_t velocity);
void MidiNoteOff(MidiOutput& output, int32_t channel, int32_t note);

// Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
uint32_t PackMidiMessage(int32_t status, int32_t data1, int32_t data2);

// Sees every message the output sends (MidiTap); nullptr removes the tap.
void SetMidiTap(MidiOutput& output, MidiTap tap, void* context);

}  // namespace tp
