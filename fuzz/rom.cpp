// An iNES image through the loader, then 30 frames of whatever it holds.
#include "cartridge/Loader.h"
#include "cpu/M6502AddrModes.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    if (StartGame(fuzz::WriteInput("input.nes", data, size))) {
        fuzz::UnregulatedSpeed();
        fuzz::RunFrames(30);
    }
    return 0;
}
