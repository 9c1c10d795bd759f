#include "persistence/SaveState.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/GameFiles.h"
#include "persistence/Movie.h"
#include "persistence/StateField.h"
#include "persistence/misc.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Read into and written from, and used by nothing else.
uint8_t stateReserved[17] = {};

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
constexpr StateField kBaseFields[] = {
    F<1>(regA),
    F<1>(regX),
    F<1>(regY),
    F<4>(regPC, Within<kLowestPc, kHighestPc>),
    F<4>(effAddr, Within<kLowestEffAddr, kHighestEffAddr>),
    F<1>(regP, WithBits<kFlag5>),  // no instruction clears bit 5
    F<1>(regS),
    F<4>(operandValue, Within<0, 0xFF>),
    F<4>(sumValue, Within<0, 0xFF + 0xFF + 1>),  // A + M + C
    F<2>(ppuReadHold, StoredFlag),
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
    F<2>(ppuLatchFirst, StoredFlag),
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

// With accurate scrolling a state carries the machine's four scroll
// registers after the layout: the current address, the temporary address,
// fine X and the write toggle. The current address and the toggle are the
// layout's ppuAddr and ppuLatchFirst again; read after them, they win.
// Without the switch they are neither written nor read, and a state without
// them gets them derived from the stored-register fields.
uint16_t storedCurrentAddr = 0;
constexpr StateField kScrollFields[] = {
    F<2>(storedCurrentAddr, Within<0, kScrollAddressBits>),
    F<2>(ppuTempAddr, Within<0, kScrollAddressBits>),
    F<1>(ppuFineX, Within<0, 7>),
    F<2>(ppuLatchFirst, StoredFlag),
};

constexpr std::size_t SizeOf(std::span<const StateField> fields) {
    std::size_t size = 0;
    for (const StateField& field : fields) size += field.size;
    return size;
}

static_assert(SizeOf(kBaseFields) == kStateBaseSize);
static_assert(SizeOf(kScrollFields) == kScrollStateSize);

std::size_t MaxStateSize() {
    std::size_t largest = 0;
    for (const MapperRecord* mapper : SupportedMappers()) largest = std::max(largest, SizeOf(mapper->state));
    return kStateBaseSize + largest + kScrollStateSize;
}

uint8_t* StoreFields(std::span<const StateField> fields, uint8_t* out) {
    for (const StateField& field : fields) {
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

uint32_t StoredValue(const StateField& field, const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < field.size; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// The stored bits as the variable's own value (a 16-bit Boolean -1 is -1).
int32_t StoredInteger(const StateField& field, const uint8_t* in) {
    uint32_t value = StoredValue(field, in);
    if (!field.isSigned) return static_cast<int32_t>(value);
    if (field.size == 1) return static_cast<int8_t>(value);
    if (field.size == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

bool InRange(std::span<const StateField> fields, const uint8_t* in) {
    for (const StateField& field : fields) {
        if (field.valid && !field.valid(StoredInteger(field, in))) return false;
        in += field.size;
    }
    return true;
}

const uint8_t* LoadFields(std::span<const StateField> fields, const uint8_t* in) {
    for (const StateField& field : fields) {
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

// What a state of the mapper stores after the base layout; nothing for a
// number no mapper answers to.
std::span<const StateField> FieldsOfMapper(uint8_t number) {
    const MapperRecord* mapper = FindMapper(number);
    return mapper ? mapper->state : std::span<const StateField>{};
}

std::string SlotSuffix(int32_t slot) { return ".sv" + std::to_string(slot); }

// A slot file the program writes expands to one state; room for a few is
// tolerance enough for bytes after it, which are ignored.
std::size_t ExpansionLimit() { return 4 * MaxStateSize(); }

enum class SlotRead { Done, Unreadable, Damaged };

// The slot file, read whole and expanded in memory: a restore writes
// nothing, so it works from a read-only folder or a full disk. A file far
// larger than its expansion could be is damaged without reading it all
// (each token stands for at least one byte, and takes at most three).
SlotRead ReadSlot(const std::string& path, std::vector<uint8_t>& state) {
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::Read)) return SlotRead::Unreadable;
    std::vector<uint8_t> packed(3 * ExpansionLimit() + 3);
    packed.resize(file.Read(packed.data(), packed.size()));
    if (!file.Good()) return SlotRead::Unreadable;
    if (!file.AtEnd()) return SlotRead::Damaged;
    return ExpandRuns(packed.data(), packed.size(), state, ExpansionLimit()) == CoderResult::Done ? SlotRead::Done
                                                                                                 : SlotRead::Damaged;
}

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

std::size_t StateSize(uint8_t mapper) { return kStateBaseSize + SizeOf(FieldsOfMapper(mapper)); }

std::vector<uint8_t> CaptureStateLayout() {
    std::vector<uint8_t> data(kStateBaseSize + SizeOf(loadedMapper->state));
    uint8_t* end = StoreFields(kBaseFields, data.data());
    StoreFields(loadedMapper->state, end);
    return data;
}

std::vector<uint8_t> CaptureState() {
    std::vector<uint8_t> data = CaptureStateLayout();
    if (accurateScroll) {
        const std::size_t layout = data.size();
        data.resize(layout + kScrollStateSize);
        storedCurrentAddr = static_cast<uint16_t>(ppuAddr);
        StoreFields(kScrollFields, data.data() + layout);
    }
    return data;
}

StateCheck CheckState(const uint8_t* data, std::size_t size) {
    if (size <= kStateMapperOffset) return StateCheck::Short;
    uint8_t stored = data[kStateMapperOffset];
    const std::size_t layout = StateSize(stored);
    if (size < layout) return StateCheck::Short;
    if (stored != loadedMapper->number) return StateCheck::OtherMapper;
    if (!InRange(kBaseFields, data) || !InRange(FieldsOfMapper(stored), data + kStateBaseSize))
        return StateCheck::OutOfRange;
    if (accurateScroll && size >= layout + kScrollStateSize && !InRange(kScrollFields, data + layout))
        return StateCheck::OutOfRange;
    return StateCheck::Ok;
}

void RestoreState(const uint8_t* data, std::size_t size) {
    const uint8_t* mapperPart = LoadFields(kBaseFields, data);
    const uint8_t* end = LoadFields(loadedMapper->state, mapperPart);
    if (accurateScroll) {
        if (size >= static_cast<std::size_t>(end - data) + kScrollStateSize) {
            LoadFields(kScrollFields, end);
            ppuAddr = storedCurrentAddr;
        } else {
            DeriveScrollRegisters();
        }
    }
    // The pattern tables now hold whatever the state's vram held, so no
    // record of a copied CHR page can be trusted.
    for (int32_t& record : loadedChrPage) record = -1;
    ApplyPrgBanks();
}

bool SaveState(int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    if (!WriteWholeFile(GameFilePath(SlotSuffix(slot)), CompressRuns(CaptureState())))
        return Fail("Cannot write slot " + std::to_string(slot));
    return true;
}

bool LoadState(int32_t slot) {
    const std::string slotName = "slot " + std::to_string(slot);
    ChangeDirectory(ProgramDirectory());
    const std::string slotPath = ExistingGameFilePath(SlotSuffix(slot));
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(slotPath, error)))
        return Fail("No state saved in " + slotName);
    std::vector<uint8_t> state;
    switch (ReadSlot(slotPath, state)) {
        case SlotRead::Done: break;
        case SlotRead::Unreadable: return Fail("Cannot read " + slotName);
        case SlotRead::Damaged: return Fail("The state in " + slotName + " is damaged");
    }
    switch (CheckState(state.data(), state.size())) {
        case StateCheck::Ok: break;
        case StateCheck::Short:
        case StateCheck::OutOfRange: return Fail("The state in " + slotName + " is damaged");
        case StateCheck::OtherMapper:
            return Fail("The state in " + slotName + " is of mapper " +
                        std::to_string(state[kStateMapperOffset]) + ", not " + std::to_string(loadedMapper->number));
    }
    // A movie's input belongs to the machine it started from.
    EndAnyMovie();
    RestoreState(state.data(), state.size());
    return true;
}

}  // namespace tp
