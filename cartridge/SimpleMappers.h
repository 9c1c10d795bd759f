// The latch mappers: one written value, or a few direct registers, picks the
// banks. With them the numbers that load without registers of their own.
#pragma once

#include "cartridge/Mapper.h"

namespace tp {

extern const MapperRecord kMapper0, kMapper2, kMapper3, kMapper5, kMapper7, kMapper11, kMapper13, kMapper15,
    kMapper34, kMapper66, kMapper70, kMapper71, kMapper78, kMapper90, kMapper91, kMapper160;

}  // namespace tp
