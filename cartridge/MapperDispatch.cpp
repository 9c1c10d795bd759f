// The one entry for cartridge writes, and the bank arrangements of the Reset
// command, both as the loaded mapper's record says.
#include "cartridge/MapperDispatch.h"

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"

namespace tp {

namespace {

void SelectChrBank0() {
    uint8_t bank = 0;
    SelectChr8k(bank);
}

}  // namespace

void DispatchMapperWrite(int32_t address, uint8_t& value) {
    if (MapperWrite write = loadedMapper->write) write(address, value);
}

// Bank records are kept: windows that keep their bank are not copied again.
// "CHR 0 if CHR ROM" is plain CHR 0: without CHR ROM a selection copies
// nothing anyway.
void ApplyResetBanks() {
    const ResetArrangement& reset = loadedMapper->reset;
    if (reset.prg[0] == kNoBanks) return;
    if (reset.before) reset.before();
    if (reset.chrFirst) SelectChrBank0();
    for (int w = 0; w < 4; ++w) PrgBank(w) = static_cast<uint8_t>(reset.prg[w]);
    ApplyPrgBanks();
    if (reset.chrLast) SelectChrBank0();
    if (reset.after) reset.after();
}

void ResetGame() {
    ApplyResetBanks();
    ResetCpu();
    mirrorXor = mirroring == 1 ? 2048 : 1024;
}

}  // namespace tp
