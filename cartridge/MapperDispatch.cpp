#include "cartridge/MapperDispatch.h"

#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"

namespace tp {

void DispatchMapperWrite(int32_t, uint8_t&) {}
void ApplyResetBanks() {}

void ResetGame() {
    ApplyResetBanks();
    ResetCpu();
    mirrorXor = mirroring == 1 ? 2048 : 1024;
}

}  // namespace tp
