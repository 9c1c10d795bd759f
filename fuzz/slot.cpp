// A slot file through LoadState onto a running game of the mapper the state
// names (or of mapper 0 when the loader refuses it, which then tries the
// refusal of another mapper's state), then frames from there.
#include <vector>

#include "cartridge/MMC.h"
#include "fuzz/FuzzSupport.h"
#include "hardware/NESHardware.h"
#include "persistence/SaveState.h"
#include "persistence/misc.h"
#include "platform/Platform.h"

namespace {

void Restore() {
    int32_t slot = 0;
    tp::LoadState(slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    // The game is the mapper of the stored state, read as the restore will.
    std::vector<uint8_t> head;
    ExpandRuns(data, size, head, kStateMapperOffset + 1);
    // Inputs of odd length run with accurate scrolling: the scroll registers
    // after a slot's layout, a movie's derived ones, and its renderer.
    SetAccurateScroll(size % 2 == 1);
    fuzz::StartSmallCartridge(fuzz::StoredMapper(head.data(), head.size()));

    fuzz::WriteInput(romName + ".sv0", data, size);
    fuzz::RunFrames(2);
    fuzz::RunFrames(10, Restore);
    return 0;
}
