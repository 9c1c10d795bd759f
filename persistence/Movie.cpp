#include "persistence/Movie.h"

namespace tp {

void StartMovieRecording(int32_t) {}
void StopMovieRecording() {}
void StartMoviePlayback(int16_t) {}
void StopMoviePlayback() {}
void MovieFrameStep() {}
void EndAnyMovie() {}

}  // namespace tp
