// The record of a mapper number: everything the rest of the machine asks of
// the mapper of the loaded image. Each mapper file defines the records of its
// numbers; the table in MapperTable.cpp is the only list of supported mappers.
#pragma once

#include <cstdint>
#include <span>

#include "core/StateField.h"

namespace tp {

struct Cartridge;

// A register write.
using MapperWrite = void (*)(Cartridge& cartridge, int32_t address, uint8_t value);
// A step of an arrangement.
using MapperStep = void (*)(Cartridge& cartridge);
// An interrupt counter's step at the end of a scanline (rendering: the PPU
// shows the background or sprites); true when it raises an interrupt.
using MapperLineStep = bool (*)(Cartridge& cartridge, int32_t line, bool rendering);
// Told of a pattern-table tile the PPU fetches, in the lower or upper half.
using ChrLatch = void (*)(Cartridge& cartridge, uint8_t tile, bool upperHalf);

// A PRG entry that leaves the bank registers to the arrangement's own steps
// (power-on), or marks a mapper without a Reset arrangement.
constexpr int16_t kNoBanks = -1;

// The CHR banks a mapper gets at power-on; selections copy nothing without
// CHR ROM.
enum class PowerOnChr : uint8_t {
    None,
    Bank0,        // 8 KB bank 0
    BothHalves0,  // 4 KB bank 0 into both halves
    LastBank,     // the last 8 KB bank
};

// The load's arrangement, after the bank records were invalidated: before,
// the four PRG bank registers (then applied), the CHR banks, after.
struct PowerOnArrangement {
    MapperStep before = nullptr;
    int16_t prg[4] = {kNoBanks, kNoBanks, kNoBanks, kNoBanks};
    PowerOnChr chr = PowerOnChr::None;
    MapperStep after = nullptr;
};

// The Reset command's arrangement, with the bank records kept: before, CHR
// bank 0 (chrFirst), the PRG banks, CHR bank 0 (chrLast), after. Without PRG
// banks the mapper has none and its banks stay where they are.
struct ResetArrangement {
    MapperStep before = nullptr;
    bool chrFirst = false;
    int16_t prg[4] = {kNoBanks, kNoBanks, kNoBanks, kNoBanks};
    bool chrLast = false;
    MapperStep after = nullptr;
};

// Where CPU writes to $6000-$7FFF go.
enum class Writes6000 : uint8_t {
    ToRam,     // into prgRam while prgRamEnabled
    ToMapper,  // to the register handler (mapperAt6000)
    Lost,      // nowhere: the window holds a copied PRG bank they must not spoil
};

struct MapperRecord {
    uint8_t number = 0;
    PowerOnArrangement powerOn = {};
    MapperWrite write = nullptr;  // none: register writes are ignored
    ResetArrangement reset = {};
    // The interrupt counter's step at the end of every scanline, after the
    // line is drawn; and on the vertical-blank lines 240-262, after their
    // status and interrupt work.
    MapperLineStep lineStep = nullptr;
    MapperLineStep blankLineStep = nullptr;
    Writes6000 writes6000 = Writes6000::ToRam;
    bool lowRegisters = false;   // the bus hands it CPU writes to $4018-$5FFF
    ChrLatch chrLatch = nullptr;  // the picture fetches and the data port flip its CHR latches
    bool invertsSmallChr = false;  // 1 and 2 KB CHR copies land at the slot XOR mmc3ChrXor
    std::span<const StateField<Cartridge>> state = {};  // what a state stores after the base layout
};

// The record of an image whose number no mapper answers to, and of no image
// at all: writes ignored, no steps.
inline constexpr MapperRecord kNoMapper{};

// Every supported mapper, in the table's order.
std::span<const MapperRecord* const> SupportedMappers();
// The record of a supported mapper number; nullptr when none answers to it.
const MapperRecord* FindMapper(uint8_t number);
// Makes number the loaded image's mapper (mapperNumber and mapper); returns
// its record, nullptr for an unsupported number, whose record then does
// nothing and only carries the number.
const MapperRecord* SelectMapper(Cartridge& cartridge, uint8_t number);

// The entry through which the bus hands cartridge writes below $8000 to the
// loaded mapper (writes from $8000 on go to its handler straight).
void DispatchMapperWrite(Cartridge& cartridge, int32_t address, uint8_t value);
// The Reset command's bank arrangement of the loaded mapper.
void ApplyResetBanks(Cartridge& cartridge);

}  // namespace tp
