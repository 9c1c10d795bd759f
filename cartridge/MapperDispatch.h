// The single entry through which the bus hands cartridge writes to the
// mapper of the loaded image, and the Reset arrangements.
#pragma once

#include <cstdint>

#include "machine/GameStart.h"
#include "machine/Machine.h"

namespace tp {

struct Cartridge;

// The value is by reference: CHR selections write the masked bank back.
void DispatchMapperWrite(Cartridge& cartridge, int32_t address, uint8_t& value);
void ApplyResetBanks(Cartridge& cartridge);

}  // namespace tp
