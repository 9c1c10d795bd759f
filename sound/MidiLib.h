// MIDI output: the first output device, opened once with handle recovery.
#pragma once

#include <cstdint>

#include "machine/Machine.h"
#include "sound/Sound.h"

namespace tp {

inline int32_t& midiHandle = transitionalMachine.sound.midi.handle;
inline int16_t& midiOpen = transitionalMachine.sound.midi.open;

// In the program's directory: the handle of the last successful open.
inline constexpr const char* kMidiRecoveryFile = "pmidi.tmp";

void OpenMidiOut(MidiOutput& output);
void CloseMidiOut(MidiOutput& output);
void MidiProgramChange(MidiOutput& output, int32_t channel, int32_t program);
void MidiNoteOn(MidiOutput& output, int32_t channel, int32_t note, int32_t velocity);
void MidiNoteOff(MidiOutput& output, int32_t channel, int32_t note);

// Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
uint32_t PackMidiMessage(int32_t status, int32_t data1, int32_t data2);

// Sees every message the output sends (MidiTap); nullptr removes the tap.
void SetMidiTap(MidiOutput& output, MidiTap tap, void* context);

// The same on the process's one machine, for callers not yet given theirs.
inline void OpenMidiOut() { OpenMidiOut(transitionalMachine.sound.midi); }
inline void CloseMidiOut() { CloseMidiOut(transitionalMachine.sound.midi); }
inline void MidiProgramChange(int32_t channel, int32_t program) {
    MidiProgramChange(transitionalMachine.sound.midi, channel, program);
}
inline void MidiNoteOn(int32_t channel, int32_t note, int32_t velocity) {
    MidiNoteOn(transitionalMachine.sound.midi, channel, note, velocity);
}
inline void MidiNoteOff(int32_t channel, int32_t note) { MidiNoteOff(transitionalMachine.sound.midi, channel, note); }
inline void SetMidiTap(MidiTap tap, void* context) { SetMidiTap(transitionalMachine.sound.midi, tap, context); }

}  // namespace tp
