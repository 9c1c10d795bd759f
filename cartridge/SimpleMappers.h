// The latch mappers: 2, 3, 7, 11, 13, 15, 34, 66, 70, 71, 78, 90, 91.
#pragma once

#include <cstdint>

namespace tp {

void Mapper2Write(int32_t address, uint8_t& value);  // also mapper 70
void Mapper3Write(int32_t address, uint8_t& value);
void Mapper7Write(int32_t address, uint8_t& value);
void Mapper11Write(int32_t address, uint8_t& value);
void Mapper13Write(int32_t address, uint8_t& value);
void Mapper15Write(int32_t address, uint8_t& value);
void Mapper34Write(int32_t address, uint8_t& value);
void Mapper66Write(int32_t address, uint8_t& value);
void Mapper71Write(int32_t address, uint8_t& value);
void Mapper78Write(int32_t address, uint8_t& value);
void Mapper90Write(int32_t address, uint8_t& value);
void Mapper91Write(int32_t address, uint8_t& value);

}  // namespace tp
