// Serial-port, command-register and latched-CHR mappers: 1, 4, 9, 10, 64,
// and 118, arranged like 4.
#pragma once

#include <cstdint>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"

namespace tp {

extern const MapperRecord kMapper1, kMapper4, kMapper9, kMapper10, kMapper64, kMapper118;

// The CHR latch of the loaded mapper (9 and 10 flip on tiles $FD and $FE)
// on the process's one machine, for callers not yet given theirs; idle
// under every other mapper.
inline void Mmc2LatchHook(uint8_t tile, bool upperHalf) {
    if (ChrLatch latch = transitionalMachine.cartridge.mapper->chrLatch)
        latch(transitionalMachine.cartridge, tile, upperHalf);
}

}  // namespace tp
