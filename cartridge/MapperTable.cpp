// The supported mappers. A number loads only if its record is in this table;
// adding a mapper means its file (handler and record) and its line here.
#include "cartridge/Mapper.h"

namespace tp {

// Each record is defined in its mapper's file, beside the handler.
extern const MapperRecord kMapper0, kMapper1, kMapper2, kMapper3, kMapper4, kMapper5, kMapper6, kMapper7, kMapper9,
    kMapper10, kMapper11, kMapper13, kMapper15, kMapper16, kMapper17, kMapper18, kMapper19, kMapper22, kMapper23,
    kMapper24, kMapper32, kMapper33, kMapper34, kMapper40, kMapper64, kMapper65, kMapper66, kMapper68, kMapper69,
    kMapper70, kMapper71, kMapper78, kMapper90, kMapper91, kMapper118, kMapper160;

namespace {

constexpr const MapperRecord* kMappers[] = {
    &kMapper0,  &kMapper1,  &kMapper2,  &kMapper3,  &kMapper4,  &kMapper5,  &kMapper6,   &kMapper7,   &kMapper9,
    &kMapper10, &kMapper11, &kMapper13, &kMapper15, &kMapper16, &kMapper17, &kMapper18,  &kMapper19,  &kMapper22,
    &kMapper23, &kMapper24, &kMapper32, &kMapper33, &kMapper34, &kMapper40, &kMapper64,  &kMapper65,  &kMapper66,
    &kMapper68, &kMapper69, &kMapper70, &kMapper71, &kMapper78, &kMapper90, &kMapper91,  &kMapper118, &kMapper160,
};

}  // namespace

std::span<const MapperRecord* const> SupportedMappers() { return kMappers; }

}  // namespace tp
