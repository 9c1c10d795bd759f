// A movie file through playback: its starting state onto a running game of
// the mapper the state names, then its records, one a frame.
#include "cartridge/MMC.h"
#include "fuzz/FuzzSupport.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"

namespace {

std::string moviePath;

void Play() { tp::StartMoviePlaybackFile(moviePath, "the movie"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    // Inputs of odd length run with accurate scrolling: the scroll registers
    // after a slot's layout, a movie's derived ones, and its renderer.
    SetAccurateScroll(size % 2 == 1);
    fuzz::StartSmallCartridge(fuzz::StoredMapper(data, size));
    moviePath = fuzz::WriteInput("input.mv", data, size);
    fuzz::RunFrames(2);
    // Never more than 60 records; past them the machine just runs on.
    fuzz::RunFrames(60, Play);
    EndAnyMovie();
    return 0;
}
