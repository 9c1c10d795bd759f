// A slot file through LoadState onto a running game of the mapper the state
// names (or of mapper 0 when the loader refuses it, which then tries the
// refusal of another mapper's state), then frames from there.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "machine/SaveState.h"
#include "ppu/Ppu.h"
#include "machine/RunLengthCoder.h"
#include "platform/Platform.h"

namespace {

void Restore(tp::Machine& m) {
    int32_t slot = 0;
    tp::LoadState(m, slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    // The game is the mapper of the stored state, read as the restore will.
    std::vector<uint8_t> head;
    ExpandRuns(data, size, head, kStateMapperOffset + 1);
    // Inputs of odd length run with accurate emulation: the scroll registers
    // after a slot's layout, a movie's derived ones, and its renderer.
    auto machine = fuzz::NewMachine();
    Machine& m = *machine;
    SetAccurateEmulation(m, size % 2 == 1);
    fuzz::StartSmallCartridge(m, fuzz::StoredMapper(head.data(), head.size()));

    fuzz::WriteInput(m.gameName + ".sv0", data, size);
    fuzz::RunFrames(m, 2);
    fuzz::RunFrames(m, 10, Restore);
    return 0;
}
