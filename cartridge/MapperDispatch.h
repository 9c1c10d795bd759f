// The single entry through which the bus hands cartridge writes to the
// mapper of the loaded image, and the Reset arrangements.
#pragma once

#include <cstdint>

namespace tp {

// The value is by reference: CHR selections write the masked bank back.
void DispatchMapperWrite(int32_t address, uint8_t& value);
void ApplyResetBanks();
// The "&Reset" command's emulation part: Reset banks, CPU reset, mirrorXor.
void ResetGame();

}  // namespace tp
