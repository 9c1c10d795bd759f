// The register-file mappers: 6, 16, 17, 19, 22, 23, 24, 32, 33, 40, 65, 68,
// 69, and 18, arranged like 17.
#pragma once

#include "cartridge/Mapper.h"

namespace tp {

extern const MapperRecord kMapper6, kMapper16, kMapper17, kMapper18, kMapper19, kMapper22, kMapper23, kMapper24,
    kMapper32, kMapper33, kMapper40, kMapper65, kMapper68, kMapper69;

}  // namespace tp
