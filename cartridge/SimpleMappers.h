// The latch mappers: 2, 3, 7, 11, 13, 15, 34, 66, 70, 71, 78, 90, 91.
#pragma once

#include <cstdint>

namespace tp {

void Mapper78Write(int32_t address, uint8_t& value);

}  // namespace tp
