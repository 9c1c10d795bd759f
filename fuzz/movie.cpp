// A movie file through playback: its starting state onto a running game of
// the mapper the state names, then its records, one a frame.
#include "fuzz/FuzzSupport.h"
#include "machine/Movie.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"

namespace {

std::string moviePath;

void Play(tp::Machine& m) { tp::StartMoviePlaybackFile(m, moviePath, "the movie"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    auto machine = fuzz::NewMachine();
    Machine& m = *machine;
    // Inputs of odd length run with accurate emulation: the scroll registers
    // after a slot's layout, a movie's derived ones, and its renderer.
    SetAccurateEmulation(m, size % 2 == 1);
    fuzz::StartSmallCartridge(m, fuzz::StoredMapper(data, size));
    moviePath = fuzz::WriteInput("input.mv", data, size);
    fuzz::RunFrames(m, 2);
    // Never more than 60 records; past them the machine just runs on.
    fuzz::RunFrames(m, 60, Play);
    EndAnyMovie(m);
    return 0;
}
