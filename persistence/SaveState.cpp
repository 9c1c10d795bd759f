#include "persistence/SaveState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>

#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "persistence/misc.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Read into and written from, and used by nothing else.
uint8_t stateReserved[17] = {};
uint8_t mmc3Reserved[1] = {};

// What a stored integer may hold: the values a running machine gives it. A
// state with anything else was not written by this program, and running it
// could take the machine where no game can (an address counting past the
// end of int32_t, say), so it is refused.
using Valid = bool (*)(int32_t value);

template <int32_t Low, int32_t High>
constexpr bool Within(int32_t value) {
    return value >= Low && value <= High;
}

template <int32_t... Values>
constexpr bool OneOf(int32_t value) {
    return ((value == Values) || ...);
}

template <uint32_t Bits>
constexpr bool OnlyBits(int32_t value) {
    return (static_cast<uint32_t>(value) & ~Bits) == 0;
}

template <uint32_t Bits>
constexpr bool WithBits(int32_t value) {
    return (static_cast<uint32_t>(value) & Bits) == Bits;
}

// A stored Boolean: -1 or 0.
constexpr bool Flag(int32_t value) { return value == 0 || value == -1; }

// One field of the layout: a variable of exactly the stored width, either an
// integer (stored little-endian, with the values it may hold, nullptr for
// any value of its width) or a byte array (stored in index order).
struct Field {
    void* data;
    uint16_t size;
    bool integer;
    bool isSigned = false;
    Valid valid = nullptr;
};

template <std::size_t Width, class T>
constexpr Field F(T& variable, Valid valid = nullptr) {
    static_assert(sizeof(T) == Width, "variable width differs from its width in the state layout");
    if constexpr (std::is_integral_v<T>) {
        return {&variable, Width, true, std::is_signed_v<T>, valid};
    } else {
        static_assert(std::is_same_v<std::remove_all_extents_t<T>, uint8_t>, "arrays are stored as bytes");
        return {variable, Width, false};
    }
}

// The CPU steps past either end of the address space by at most one
// instruction: a branch from the first or the last bytes, 127 bytes on.
// Every opcode fetched out there reads as BRK, which jumps back in.
constexpr int32_t kLowestPc = 0x0000 + 2 - 128;
constexpr int32_t kHighestPc = 0xFFFE + 2 + 127;
// Branch offsets below, indexed addresses ($FFFF + $FF) above.
constexpr int32_t kLowestEffAddr = -128;
constexpr int32_t kHighestEffAddr = 0xFFFF + 0xFF;

// The one description of the layout: writing, checking and reading all walk
// it. Every integer with fewer values than its width says what it may hold;
// the rest (registers, bank numbers, latches) take any value of their width.
constexpr Field kBaseFields[] = {
    F<1>(regA),
    F<1>(regX),
    F<1>(regY),
    F<4>(regPC, Within<kLowestPc, kHighestPc>),
    F<4>(effAddr, Within<kLowestEffAddr, kHighestEffAddr>),
    F<1>(regP, WithBits<kFlag5>),  // no instruction clears bit 5
    F<1>(regS),
    F<4>(operandValue, Within<0, 0xFF>),
    F<4>(sumValue, Within<0, 0xFF + 0xFF + 1>),  // A + M + C
    F<2>(ppuReadHold, Flag),
    F<8>(joypad1),  // movie records put any byte here
    F<1>(joypadIndex, Within<0, 7>),
    F<1>(mirroring, OneOf<0, 1, 2, 3, 255>),
    F<1>(mapperNumber),  // checked against the loaded cartridge
    F<1>(hasTrainer, OneOf<0, 4>),
    F<4>(mirrorXor, OneOf<0, 0x400, 0x800>),
    F<1>(scrollX),
    F<4>(scrollY, Within<0, 0xFF>),
    F<17>(stateReserved),
    F<1>(ppuCtrl),
    F<1>(ppuMask),
    F<1>(ppuStatus, OnlyBits<0xC0>),  // vertical blank and sprite 0
    F<4>(spriteAddr, Within<0, 0xFF>),
    F<4>(ppuAddrHigh, OnlyBits<0xFF00>),
    F<4>(ppuAddr, Within<0, 0xFFFF>),
    F<2>(ppuLatchFirst, Flag),
    F<4>(patternBase, OneOf<0, 0x1000>),
    F<4>(nameTableBase, OneOf<0, 0x2000, 0x2400, 0x2800, 0x2C00>),
    F<1>(prgBank0),
    F<1>(prgBank1),
    F<1>(prgBank2),
    F<1>(prgBank3),
    F<4>(scanline, Within<0, 262>),
    F<2048>(cpuRam),
    F<8192>(sramWindow),
    F<16384>(vram),
    F<256>(spriteRam),
};

// Between two writes the serial port holds at most four bits.
constexpr Field kMapper1Fields[] = {F<5>(mmc1Reg), F<4>(mmc1Shift, Within<0, 15>),
                                    F<4>(mmc1BitCount, Within<0, 4>)};
constexpr Field kMapper4Fields[] = {
    F<1>(mmc3Command, Within<0, 7>), F<1>(mmc3Reserved),        F<2>(mmc3ChrXor, OneOf<0, 4096>),
    F<1>(mmc3IrqCounter),            F<1>(mmc3IrqLatch),        F<2>(mmc3IrqEnabled, Flag),
    F<2>(mmc3PrgSwap, Flag),         F<1>(mmc3Prg6),            F<1>(mmc3Prg7),
};
constexpr Field kMapper9Fields[] = {F<1>(mmc2ChrB000), F<1>(mmc2ChrC000), F<1>(mmc2ChrD000), F<1>(mmc2ChrE000)};
constexpr Field kMapper13Fields[] = {F<1>(mapper13Value)};
constexpr Field kMapper15Fields[] = {F<1>(mapper15Base, OnlyBits<0x7E>), F<1>(mapper15Flip, OneOf<0, 0x80>)};
// Mapper 16's counter is loaded with 0..$FFFF and, enabled at 0, runs down
// without end until its floor; mapper 19's runs up past $7FFF to its ceiling.
constexpr Field kMapper16Fields[] = {F<1>(irqLatchLow), F<1>(mapper16IrqEnabled, Within<0, 1>),
                                     F<4>(mapper16IrqCounter, Within<INT32_MIN, 0xFFFF>)};
constexpr Field kMapper17Fields[] = {F<2>(mapper17IrqEnabled, Flag), F<4>(mapper17IrqCounter, Within<0, 0xFFFF>)};
constexpr Field kMapper19Fields[] = {F<1>(irqLatchLow), F<1>(mapper19IrqEnabled, Within<0, 1>),
                                     F<4>(mapper19IrqCounter, Within<0, INT32_MAX>)};
// The counter is stored twice; on reading, the second copy wins.
constexpr Field kMapper24Fields[] = {F<1>(mapper24IrqCounter), F<1>(mapper24IrqEnabled, Within<0, 1>),
                                     F<1>(mapper24IrqCounter)};
constexpr Field kMapper32Fields[] = {F<1>(mapper32Control)};
constexpr Field kMapper40Fields[] = {F<1>(mapper40IrqEnabled, Within<0, 1>), F<1>(mapper40IrqCounter, OnlyBits<0x24>)};
constexpr Field kMapper64Fields[] = {F<1>(mapper64Command, Within<0, 15>), F<1>(mapper64PrgMode, OneOf<0, 0x40>),
                                     F<1>(mapper64ChrMode, OneOf<0, 0x80>)};

struct MapperFields {
    uint8_t mapper;
    std::span<const Field> fields;
};

constexpr MapperFields kMapperFields[] = {
    {1, kMapper1Fields},   {4, kMapper4Fields},   {9, kMapper9Fields},   {10, kMapper9Fields},
    {13, kMapper13Fields}, {15, kMapper15Fields}, {16, kMapper16Fields}, {17, kMapper17Fields},
    {19, kMapper19Fields}, {24, kMapper24Fields}, {32, kMapper32Fields}, {40, kMapper40Fields},
    {64, kMapper64Fields},
};

std::span<const Field> FieldsOfMapper(uint8_t mapper) {
    for (const MapperFields& row : kMapperFields)
        if (row.mapper == mapper) return row.fields;
    return {};
}

constexpr std::size_t SizeOf(std::span<const Field> fields) {
    std::size_t size = 0;
    for (const Field& field : fields) size += field.size;
    return size;
}

static_assert(SizeOf(kBaseFields) == kStateBaseSize);
static_assert(SizeOf(kMapper1Fields) == 13 && SizeOf(kMapper4Fields) == 12);

std::size_t MaxStateSize() {
    std::size_t largest = 0;
    for (const MapperFields& row : kMapperFields) largest = std::max(largest, SizeOf(row.fields));
    return kStateBaseSize + largest;
}

uint8_t* StoreFields(std::span<const Field> fields, uint8_t* out) {
    for (const Field& field : fields) {
        if (!field.integer) {
            std::memcpy(out, field.data, field.size);
        } else {
            uint32_t value = 0;
            if (field.size == 1) value = *static_cast<const uint8_t*>(field.data);
            else if (field.size == 2) value = *static_cast<const uint16_t*>(field.data);
            else value = *static_cast<const uint32_t*>(field.data);
            for (int i = 0; i < field.size; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        out += field.size;
    }
    return out;
}

uint32_t StoredValue(const Field& field, const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < field.size; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// The stored bits as the variable's own value (a 16-bit Boolean -1 is -1).
int32_t StoredInteger(const Field& field, const uint8_t* in) {
    uint32_t value = StoredValue(field, in);
    if (!field.isSigned) return static_cast<int32_t>(value);
    if (field.size == 1) return static_cast<int8_t>(value);
    if (field.size == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

bool InRange(std::span<const Field> fields, const uint8_t* in) {
    for (const Field& field : fields) {
        if (field.valid && !field.valid(StoredInteger(field, in))) return false;
        in += field.size;
    }
    return true;
}

const uint8_t* LoadFields(std::span<const Field> fields, const uint8_t* in) {
    for (const Field& field : fields) {
        if (!field.integer) {
            std::memcpy(field.data, in, field.size);
        } else {
            uint32_t value = StoredValue(field, in);
            if (field.size == 1) *static_cast<uint8_t*>(field.data) = static_cast<uint8_t>(value);
            else if (field.size == 2) *static_cast<uint16_t*>(field.data) = static_cast<uint16_t>(value);
            else *static_cast<uint32_t*>(field.data) = value;
        }
        in += field.size;
    }
    return in;
}

std::string InProgramDirectory(const std::string& name) { return ProgramDirectory() + "/" + name; }

std::string SlotFile(int32_t slot) { return romName + ".sv" + std::to_string(slot); }

// The whole expanded file, but no more than the largest state: bytes after
// the last field mean nothing.
bool ReadExpanded(const std::string& path, std::vector<uint8_t>& data) {
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::Read)) return false;
    data.resize(MaxStateSize());
    data.resize(file.Read(data.data(), data.size()));
    return file.Good();
}

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

std::size_t StateSize(uint8_t mapper) { return kStateBaseSize + SizeOf(FieldsOfMapper(mapper)); }

std::vector<uint8_t> CaptureState() {
    std::vector<uint8_t> data(StateSize(mapperNumber));
    uint8_t* end = StoreFields(kBaseFields, data.data());
    StoreFields(FieldsOfMapper(mapperNumber), end);
    return data;
}

StateCheck CheckState(const uint8_t* data, std::size_t size) {
    if (size <= kStateMapperOffset) return StateCheck::Short;
    uint8_t stored = data[kStateMapperOffset];
    if (size < StateSize(stored)) return StateCheck::Short;
    if (stored != mapperNumber) return StateCheck::OtherMapper;
    if (!InRange(kBaseFields, data) || !InRange(FieldsOfMapper(stored), data + kStateBaseSize))
        return StateCheck::OutOfRange;
    return StateCheck::Ok;
}

void RestoreState(const uint8_t* data) {
    const uint8_t* mapperPart = LoadFields(kBaseFields, data);
    LoadFields(FieldsOfMapper(mapperNumber), mapperPart);
    // The pattern tables now hold whatever the state's vram held, so no
    // record of a copied CHR page can be trusted.
    for (int32_t& record : loadedChrPage) record = -1;
    ApplyPrgBanks();
}

bool SaveState(int32_t& slot) {
    const std::string slotName = "slot " + std::to_string(slot);
    const std::string rawPath = InProgramDirectory("nessave.tmp");
    const std::string slotPath = InProgramDirectory(SlotFile(slot));
    // The slot is replaced only by a complete file.
    const std::string packedPath = slotPath + ".tmp";
    ChangeDirectory(ProgramDirectory());

    std::vector<uint8_t> state = CaptureState();
    BinaryFile raw;
    bool written = raw.Open(rawPath, BinaryFile::Mode::Write) && raw.Write(state.data(), state.size());
    raw.Close();
    written = written && raw.Good() && CompressFile(rawPath, packedPath) == CoderResult::Done;
    written = written && std::rename(packedPath.c_str(), slotPath.c_str()) == 0;
    DeleteFileQuiet(rawPath);
    if (!written) {
        DeleteFileQuiet(packedPath);
        return Fail("Cannot write " + slotName);
    }
    return true;
}

bool LoadState(int32_t& slot) {
    const std::string slotName = "slot " + std::to_string(slot);
    const std::string rawPath = InProgramDirectory("nesload.tmp");
    const std::string slotPath = InProgramDirectory(SlotFile(slot));
    ChangeDirectory(ProgramDirectory());

    if (!FileExists(slotPath)) return Fail("No state saved in " + slotName);
    // The slot file the program writes expands to one state; room for a few
    // is tolerance enough for bytes after it, which are ignored.
    CoderResult expanded = ExpandFile(slotPath, rawPath, 4 * MaxStateSize());
    std::vector<uint8_t> state;
    bool read = expanded == CoderResult::Done && ReadExpanded(rawPath, state);
    DeleteFileQuiet(rawPath);
    switch (expanded) {
        case CoderResult::Done: break;
        case CoderResult::CannotRead: return Fail("Cannot read " + slotName);
        case CoderResult::CannotWrite: return Fail("Cannot restore " + slotName + ": nesload.tmp cannot be written");
        case CoderResult::CutToken:
        case CoderResult::TooLong: return Fail("The state in " + slotName + " is damaged");
    }
    if (!read) return Fail("Cannot restore " + slotName + ": nesload.tmp cannot be read");
    switch (CheckState(state.data(), state.size())) {
        case StateCheck::Ok: break;
        case StateCheck::Short:
        case StateCheck::OutOfRange: return Fail("The state in " + slotName + " is damaged");
        case StateCheck::OtherMapper:
            return Fail("The state in " + slotName + " is of mapper " +
                        std::to_string(state[kStateMapperOffset]) + ", not " + std::to_string(mapperNumber));
    }
    // A movie's input belongs to the machine it started from.
    EndAnyMovie();
    RestoreState(state.data());
    return true;
}

}  // namespace tp
