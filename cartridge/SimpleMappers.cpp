#include "cartridge/SimpleMappers.h"

#include "cartridge/MMC.h"

namespace tp {

void Mapper78Write(int32_t, uint8_t& value) {
    uint8_t chr = value >> 4;
    SelectChr8k(chr);
    prgBank0 = static_cast<uint8_t>((value & 0x0F) * 2);
    prgBank1 = static_cast<uint8_t>(prgBank0 + 1);
    ApplyPrgBanks();
}

}  // namespace tp
