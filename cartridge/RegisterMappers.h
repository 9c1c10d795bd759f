// The register-file mappers: 6, 16, 17, 19, 22, 23, 24, 32, 33, 40, 65, 68, 69.
#pragma once

#include <cstdint>

namespace tp {

// Mappers 6, 17 and 19 also take the bus's writes to $4018-$5FFF.
void Mapper6Write(int32_t address, uint8_t& value);
void Mapper16Write(int32_t address, uint8_t& value);
void Mapper17Write(int32_t address, uint8_t& value);
void Mapper19Write(int32_t address, uint8_t& value);
void Mapper22Write(int32_t address, uint8_t& value);
void Mapper23Write(int32_t address, uint8_t& value);
void Mapper24Write(int32_t address, uint8_t& value);
void Mapper32Write(int32_t address, uint8_t& value);
void Mapper33Write(int32_t address, uint8_t& value);
void Mapper40Write(int32_t address, uint8_t& value);
void Mapper65Write(int32_t address, uint8_t& value);
void Mapper68Write(int32_t address, uint8_t& value);
void Mapper69Write(int32_t address, uint8_t& value);

}  // namespace tp
