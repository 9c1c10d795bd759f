// An iNES image through the loader, then 30 frames of whatever it holds.
#include "fuzz/FuzzSupport.h"
#include "machine/GameStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    auto machine = fuzz::NewMachine();
    if (StartGame(*machine, fuzz::WriteInput("input.nes", data, size))) {
        fuzz::UnregulatedSpeed(*machine);
        fuzz::RunFrames(*machine, 30);
    }
    return 0;
}
