// The runner's state dump and movie files.
#include <cstdio>
#include <vector>

#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "tools/headless/Hooks.h"

namespace tp::headless {

// Thin wrappers through which the runner saves machine state and starts or ends movies, with
// status text kept on standard error, apart from the results on standard output.
void PrintStatus(const std::string& text) { std::fprintf(stderr, "tinplate-headless: %s\n", text.c_str()); }

bool DumpState(Machine& m, const std::string& path) { return WriteWholeFile(path, CaptureState(m)); }

bool StartMovieFile(Machine& m, const std::string& path, bool record) {
    SetStatusHandler(PrintStatus);
    return record ? StartMovieRecordingFile(m, path, path) : StartMoviePlaybackFile(m, path, path);
}

// main calls this with or without a movie, and before it reads recordingFailed, which closing the
// file may still set.
void FinishMovie(Machine& m) { EndAnyMovie(m); }

}  // namespace tp::headless
