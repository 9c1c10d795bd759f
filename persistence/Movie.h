// Input movies: a starting state, then the joypad bytes of every frame.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Machine.h"

namespace tp {

inline bool& movieRecording = transitionalMachine.movie.recording;
inline bool& moviePlaying = transitionalMachine.movie.playing;
inline int16_t& movieSlot = transitionalMachine.movie.slot;
// The last recording lost records (a full disk, say): its file ends early,
// possibly inside a record. A new recording clears it.
inline bool& movieRecordingFailed = transitionalMachine.movie.recordingFailed;

// The slot's movie file is romName + ".mv" + slot in the program directory.
// Starting closes a movie that is open. They return false, with the reason
// in the status line and the machine unchanged, when the file cannot be
// created, or is missing, too short or of another mapper.
bool StartMovieRecording(int32_t slot);
void StopMovieRecording();
bool StartMoviePlayback(int32_t slot);
void StopMoviePlayback();

// The same on any file; failures go to the status line under the given name.
bool StartMovieRecordingFile(const std::string& path, const std::string& name);
bool StartMoviePlaybackFile(const std::string& path, const std::string& name);

// Ends a movie that records or plays (a game being loaded, a state restored).
void EndAnyMovie();

// The frame loop's movie step at scanline 240: append or replay one record.
void MovieFrameStep();

}  // namespace tp
