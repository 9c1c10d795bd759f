// The supported mappers. A number loads only if its record is in this table;
// adding a mapper means its file (handler and record) and one row here.
#include "cartridge/Cartridge.h"
#include "cartridge/CommandMappers.h"
#include "cartridge/Mapper.h"
#include "cartridge/RegisterMappers.h"
#include "cartridge/SimpleMappers.h"

namespace tp {

namespace {

constexpr const MapperRecord* kMappers[] = {
    &kMapper0,  &kMapper1,  &kMapper2,  &kMapper3,  &kMapper4,  &kMapper5,  &kMapper6,   &kMapper7,   &kMapper9,
    &kMapper10, &kMapper11, &kMapper13, &kMapper15, &kMapper16, &kMapper17, &kMapper18,  &kMapper19,  &kMapper22,
    &kMapper23, &kMapper24, &kMapper32, &kMapper33, &kMapper34, &kMapper40, &kMapper64,  &kMapper65,  &kMapper66,
    &kMapper68, &kMapper69, &kMapper70, &kMapper71, &kMapper78, &kMapper90, &kMapper91,  &kMapper118, &kMapper160,
};

}  // namespace

std::span<const MapperRecord* const> SupportedMappers() { return kMappers; }

const MapperRecord* FindMapper(uint8_t number) {
    for (const MapperRecord* record : kMappers)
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

}  // namespace tp
