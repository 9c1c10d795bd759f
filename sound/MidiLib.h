// MIDI output: the first output device, opened once with handle recovery.
#pragma once

#include <cstdint>

namespace tp {

inline int32_t midiHandle = 0;
inline int16_t midiOpen = 0;

void OpenMidiOut();
void CloseMidiOut();
void MidiProgramChange(int32_t channel, int32_t program);
void MidiNoteOn(int32_t channel, int32_t note, int32_t velocity);
void MidiNoteOff(int32_t channel, int32_t note);

}  // namespace tp
