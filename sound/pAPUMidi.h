// The APU's tone channels turned into MIDI notes once per frame.
#pragma once

#include <cstdint>

#include "machine/Machine.h"
#include "sound/Sound.h"

namespace tp {

inline int32_t (&lastNote)[4] = transitionalMachine.sound.soundingNote;      // MIDI note sounding on channel c; 0 = none
inline int32_t (&lastVolume)[4] = transitionalMachine.sound.noteVolume;    // volume (1-15) that note started with; 0 = none
inline int32_t (&noteEndFrame)[4] = transitionalMachine.sound.noteEndFrame;  // frameCount at which the note is stopped
inline int32_t (&lengthTable)[32] = transitionalMachine.sound.noteLengths;  // note lengths in frames by bits 3-7 of the fourth register
inline int16_t& soundOn = transitionalMachine.sound.soundOn;
inline int32_t (&channelOff)[4] = transitionalMachine.sound.channelOff;  // -1 silences the channel

// The note lengths, and the instruments of the four channels sent.
void BuildSoundTables(Sound& sound);
// Once a frame, at its end: the notes the registers now ask for.
void UpdateSound(Sound& sound, int32_t frameCount);
void SilenceAll(Sound& sound);

void UpdateSquare(Sound& sound, int32_t c, int32_t frameCount);
void UpdateTriangle(Sound& sound, int32_t c, int32_t frameCount);
void UpdateNoise(Sound& sound, int32_t c, int32_t frameCount);
void StartOrHoldNote(Sound& sound, int32_t c, int32_t note, int32_t volume);
void StopNote(Sound& sound, int32_t c);
int32_t PeriodToNote(int32_t period);

// The same on the process's one machine, for callers not yet given theirs.
inline void BuildSoundTables() { BuildSoundTables(transitionalMachine.sound); }
inline void UpdateSound() { UpdateSound(transitionalMachine.sound, transitionalMachine.frameLoop.frameCount); }
inline void SilenceAll() { SilenceAll(transitionalMachine.sound); }
inline void StartOrHoldNote(int32_t c, int32_t note, int32_t volume) {
    StartOrHoldNote(transitionalMachine.sound, c, note, volume);
}
inline void StopNote(int32_t c) { StopNote(transitionalMachine.sound, c); }

}  // namespace tp
