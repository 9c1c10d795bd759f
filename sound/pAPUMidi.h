// The APU's tone channels turned into MIDI notes once per frame.
#pragma once

#include <cstdint>

namespace tp {

inline int32_t lastNote[4] = {};
inline int32_t lastVolume[4] = {};
inline int32_t noteEndFrame[4] = {};
inline int32_t lengthTable[32] = {};
inline int16_t soundOn = -1;
inline int32_t channelOff[4] = {};  // -1 silences the channel

void BuildSoundTables();
void UpdateSound();
void SilenceAll();

}  // namespace tp
