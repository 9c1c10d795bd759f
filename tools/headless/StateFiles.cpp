// The runner's state dump and movie files.
#include <cstdio>
#include <vector>

#include "persistence/Movie.h"
#include "persistence/SaveState.h"
#include "platform/Platform.h"
#include "tools/headless/Hooks.h"

namespace tp::headless {

namespace {

// Without a window the status line goes to standard error.
void PrintStatus(const std::string& text) { std::fprintf(stderr, "tinplate-headless: %s\n", text.c_str()); }

}  // namespace

bool DumpState(const std::string& path) { return WriteWholeFile(path, CaptureState()); }

bool StartMovieFile(const std::string& path, bool record) {
    SetStatusHandler(PrintStatus);
    return record ? StartMovieRecordingFile(path, path) : StartMoviePlaybackFile(path, path);
}

void FinishMovie() { EndAnyMovie(); }

}  // namespace tp::headless
