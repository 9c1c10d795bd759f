// Input movies: a starting state, then the joypad bytes of every frame.
#pragma once

#include <cstdint>

namespace tp {

inline bool movieRecording = false;
inline bool moviePlaying = false;
inline int16_t movieSlot = 0;

void StartMovieRecording(int32_t slot);
void StopMovieRecording();
void StartMoviePlayback(int16_t slot);
void StopMoviePlayback();

// Ends a movie that records or plays (a game being loaded).
void EndAnyMovie();

// The frame loop's movie step at scanline 240: append or replay one record.
void MovieFrameStep();

}  // namespace tp
