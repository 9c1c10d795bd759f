// The one entry for cartridge writes, and the bank arrangements of the Reset
// command, both as the loaded mapper's record says.
#include "cartridge/MapperDispatch.h"

#include "cartridge/Cartridge.h"
#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"

namespace tp {

namespace {

void SelectChrBank0(Cartridge& cartridge) {
    uint8_t bank = 0;
    SelectChr8k(cartridge, bank);
}

}  // namespace

void DispatchMapperWrite(Cartridge& cartridge, int32_t address, uint8_t& value) {
    if (MapperWrite write = cartridge.mapper->write) write(cartridge, address, value);
}

// Bank records are kept: windows that keep their bank are not copied again.
// "CHR 0 if CHR ROM" is plain CHR 0: without CHR ROM a selection copies
// nothing anyway.
void ApplyResetBanks(Cartridge& cartridge) {
    const ResetArrangement& reset = cartridge.mapper->reset;
    if (reset.prg[0] == kNoBanks) return;
    if (reset.before) reset.before(cartridge);
    if (reset.chrFirst) SelectChrBank0(cartridge);
    for (int w = 0; w < 4; ++w) cartridge.prgBanks[w] = static_cast<uint8_t>(reset.prg[w]);
    ApplyPrgBanks(cartridge);
    if (reset.chrLast) SelectChrBank0(cartridge);
    if (reset.after) reset.after(cartridge);
}

}  // namespace tp
