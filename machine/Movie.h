// Input movies: a starting state, then the joypad bytes of every frame.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Machine.h"

namespace tp {

// The slot's movie file is the game name + ".mv" + slot in the program
// directory. Starting closes a movie that is open. They return false, with
// the reason in the status line and the machine unchanged, when the file
// cannot be created, or is missing, too short or of another mapper.
bool StartMovieRecording(Machine& m, int32_t slot);
void StopMovieRecording(Machine& m);
bool StartMoviePlayback(Machine& m, int32_t slot);
void StopMoviePlayback(Machine& m);

// The same on any file; failures go to the status line under the given name.
bool StartMovieRecordingFile(Machine& m, const std::string& path, const std::string& name);
bool StartMoviePlaybackFile(Machine& m, const std::string& path, const std::string& name);

// Ends a movie that records or plays (a game being loaded, a state restored).
void EndAnyMovie(Machine& m);

// The frame loop's movie step at scanline 240: append or replay one record.
void MovieFrameStep(Machine& m);

}  // namespace tp
