// The APU's tone channels turned into MIDI notes once per frame.
#pragma once

#include <cstdint>

namespace tp {

inline int32_t lastNote[4] = {};      // MIDI note sounding on channel c; 0 = none
inline int32_t lastVolume[4] = {};    // volume (1-15) that note started with; 0 = none
inline int32_t noteEndFrame[4] = {};  // frameCount at which the note is stopped
inline int32_t lengthTable[32] = {};  // note lengths in frames by bits 3-7 of the fourth register
inline int16_t soundOn = -1;
inline int32_t channelOff[4] = {};  // -1 silences the channel

void BuildSoundTables();
void UpdateSound();
void SilenceAll();

void UpdateSquare(int32_t c);
void UpdateTriangle(int32_t c);
void UpdateNoise(int32_t c);
void StartOrHoldNote(int32_t c, int32_t note, int32_t volume);
void StopNote(int32_t c);
int32_t PeriodToNote(int32_t period);
// The note-on, packed, that started the note sounding on channel c; 0 when
// none sounds.
uint32_t SoundingNoteOn(int32_t c);

}  // namespace tp
