// Finding a number's record and making it the cartridge's; the entry for
// cartridge writes below $8000, and the bank arrangements of the Reset
// command, both as the loaded mapper's record says.
#include "cartridge/Mapper.h"

#include "cartridge/Banks.h"
#include "cartridge/Cartridge.h"

namespace tp {

namespace {

void SelectChrBank0(Cartridge& cartridge) {
    uint8_t bank = 0;
    SelectChr8k(cartridge, bank);
}

}  // namespace

const MapperRecord* FindMapper(uint8_t number) {
    for (const MapperRecord* record : SupportedMappers())
        if (record->number == number) return record;
    return nullptr;
}

const MapperRecord* SelectMapper(Cartridge& cartridge, uint8_t number) {
    cartridge.mapperNumber = number;
    const MapperRecord* record = FindMapper(number);
    if (record) {
        cartridge.mapper = record;
    } else {
        // An unsupported number still names the image's mapper (in messages,
        // in the state check); its record does nothing else.
        cartridge.unsupportedMapper = MapperRecord{.number = number};
        cartridge.mapper = &cartridge.unsupportedMapper;
    }
    return record;
}

void DispatchMapperWrite(Cartridge& cartridge, int32_t address, uint8_t value) {
    if (MapperWrite write = cartridge.mapper->write) write(cartridge, address, value);
}

// Bank records are kept: windows that keep their bank are not copied again.
// "CHR 0 if CHR ROM" is plain CHR 0: without CHR ROM a selection copies
// nothing anyway.
void ApplyResetBanks(Cartridge& cartridge) {
    const ResetArrangement& reset = cartridge.mapper->reset;
    cartridge.banksFollowRegisters = false;  // the arrangement and the caller set banks and mirroring of their own
    if (reset.prg[0] == kNoBanks) return;
    if (reset.before) reset.before(cartridge);
    if (reset.chrFirst) SelectChrBank0(cartridge);
    for (int w = 0; w < 4; ++w) cartridge.prgBanks[w] = static_cast<uint8_t>(reset.prg[w]);
    ApplyPrgBanks(cartridge);
    if (reset.chrLast) SelectChrBank0(cartridge);
    if (reset.after) reset.after(cartridge);
}

}  // namespace tp
