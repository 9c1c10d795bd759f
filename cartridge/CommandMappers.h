// Serial-port, command-register and latched-CHR mappers: 1, 4, 9, 10, 64,
// and 118, arranged like 4.
#pragma once

#include <cstdint>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"

namespace tp {

extern const MapperRecord kMapper1, kMapper4, kMapper9, kMapper10, kMapper64, kMapper118;

}  // namespace tp
