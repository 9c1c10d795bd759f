/*
 * These MIDI calls do nothing: no device is opened, no message sent.
 */
#include "sound/MidiLib.h"

namespace tp {

void OpenMidiOut() {}
void CloseMidiOut() {}
void MidiProgramChange(int32_t, int32_t) {}
void MidiNoteOn(int32_t, int32_t, int32_t) {}
void MidiNoteOff(int32_t, int32_t) {}

}  // namespace tp
