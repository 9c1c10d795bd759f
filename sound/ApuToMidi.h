// The APU's tone channels turned into MIDI notes once per frame.
#pragma once

#include <cstdint>

#include "sound/Sound.h"

namespace tp {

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
// The note-on, packed, that started the note sounding on channel c; 0 when
// none sounds.
uint32_t SoundingNoteOn(const Sound& sound, int32_t c);

}  // namespace tp
