#include "machine/SaveState.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "core/StateField.h"
#include "cpu/Opcodes.h"
#include "machine/Bus.h"
#include "machine/ConsoleSound.h"
#include "machine/GameFiles.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "platform/Platform.h"

namespace tp {

namespace {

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
constexpr StateField<Machine> kBaseFields[] = {
    Field<1, &Machine::cpu, &Cpu::a>(),
    Field<1, &Machine::cpu, &Cpu::x>(),
    Field<1, &Machine::cpu, &Cpu::y>(),
    Field<4, &Machine::cpu, &Cpu::pc>(Within<kLowestPc, kHighestPc>),
    Field<4, &Machine::cpu, &Cpu::effectiveAddress>(Within<kLowestEffAddr, kHighestEffAddr>),
    Field<1, &Machine::cpu, &Cpu::p>(WithBits<kFlag5>),  // no instruction clears bit 5
    Field<1, &Machine::cpu, &Cpu::s>(),
    Field<4, &Machine::cpu, &Cpu::operandValue>(Within<0, 0xFF>),
    Field<4, &Machine::cpu, &Cpu::sumValue>(Within<0, 0xFF + 0xFF + 1>),  // A + M + C
    Field<2, &Machine::ppu, &Ppu::holdNextRead>(StoredFlag),
    Field<8, &Machine::joypad, &Joypad::buttons>(),  // movie records put any byte here
    Field<1, &Machine::joypad, &Joypad::index>(Within<0, 7>),
    Field<1, &Machine::cartridge, &Cartridge::mirroring>(OneOf<0, 1, 2, 3, 255>),
    Field<1, &Machine::cartridge, &Cartridge::mapperNumber>(),  // checked against the loaded cartridge
    Field<1, &Machine::cartridge, &Cartridge::hasTrainer>(OneOf<0, 4>),
    Field<4, &Machine::cartridge, &Cartridge::mirrorXor>(OneOf<0, 0x400, 0x800>),
    Field<1, &Machine::ppu, &Ppu::scrollX>(),
    Field<4, &Machine::ppu, &Ppu::scrollY>(Within<0, 0xFF>),
    // Two bytes that were reserved: any value reads (a shift past 8 is past
    // the eighth button), so every older state stays good.
    Field<1, &Machine::joypad2, &SecondJoypad::pressed>(),
    Field<1, &Machine::joypad2, &SecondJoypad::shift>(),
    Field<15, &Machine::stateReserved>(),
    Field<1, &Machine::ppu, &Ppu::ctrl>(),
    Field<1, &Machine::ppu, &Ppu::mask>(),
    Field<1, &Machine::ppu, &Ppu::status>(OnlyBits<0xC0>),  // vertical blank and sprite 0
    Field<4, &Machine::ppu, &Ppu::spriteAddress>(Within<0, 0xFF>),
    Field<4, &Machine::ppu, &Ppu::addressHigh>(OnlyBits<0xFF00>),
    Field<4, &Machine::ppu, &Ppu::address>(Within<0, 0xFFFF>),
    Field<2, &Machine::ppu, &Ppu::firstWrite>(StoredFlag),
    Field<4, &Machine::ppu, &Ppu::patternBase>(OneOf<0, 0x1000>),
    Field<4, &Machine::ppu, &Ppu::nameTableBase>(OneOf<0, 0x2000, 0x2400, 0x2800, 0x2C00>),
    Field<4, &Machine::cartridge, &Cartridge::prgBanks>(),  // of the four PRG windows
    Field<4, &Machine::ppu, &Ppu::scanline>(Within<0, 262>),
    Field<2048, &Machine::cpu, &Cpu::ram>(),
    Field<8192, &Machine::cartridge, &Cartridge::prgRam>(),
    Field<16384, &Machine::ppu, &Ppu::vram>(),
    Field<256, &Machine::ppu, &Ppu::spriteRam>(),
};

// With accurate emulation a state carries the machine's four scroll
// registers after the layout: the current address, the temporary address,
// fine X and the write toggle. The current address and the toggle are the
// layout's ppuAddr and ppuLatchFirst again; read after them, they win.
// Without the switch they are neither written nor read, and a state without
// them gets them derived from the stored-register fields.
constexpr StateField<Machine> kScrollFields[] = {
    Field<2, &Machine::stateScrollAddress>(Within<0, kScrollAddressBits>),
    Field<2, &Machine::ppu, &Ppu::tempAddress>(Within<0, kScrollAddressBits>),
    Field<1, &Machine::ppu, &Ppu::fineX>(Within<0, 7>),
    Field<2, &Machine::ppu, &Ppu::firstWrite>(StoredFlag),
};

// Then the rest of accurate emulation's PPU: the status byte with its
// overflow flag (the layout keeps only the two flags of the stored-register
// model; read after it, this wins) and the $2007 read buffer. A state
// without them (a movie's start, an older state) has no overflow flag and
// an empty buffer.
constexpr StateField<Machine> kAccuratePpuFields[] = {
    Field<1, &Machine::ppu, &Ppu::status>(OnlyBits<kStatusVblank | kStatusSprite0 | kStatusOverflow>),
    Field<1, &Machine::ppu, &Ppu::readBuffer>(),
};

template <class Owner>
constexpr std::size_t SizeOf(std::span<const StateField<Owner>> fields) {
    std::size_t size = 0;
    for (const StateField<Owner>& field : fields) size += field.size;
    return size;
}

// With "Console sound" a state carries the sound chip after the layout (and
// after accurate emulation's block, when the state has one), behind a tag
// that neither of that block's parts starts with: the scroll registers'
// second byte is the high byte of a 15-bit address, and the status byte after
// them has no bit 0. Without the option the chip is neither written nor read,
// and a state without it starts the chip from the registers the game last
// wrote.
constexpr uint8_t kSoundStateTag[4] = {'A', 0xD5, 'P', 'U'};

bool HasSoundTag(const uint8_t* data, std::size_t size, std::size_t at) {
    return size >= at + sizeof kSoundStateTag && std::equal(kSoundStateTag, kSoundStateTag + 4, data + at);
}

// Where the blocks after the layout lie in a state of size bytes whose
// layout ends at layoutEnd; npos: the state has none. Accurate emulation's
// block is the scroll registers, then (since the status and the read buffer
// were kept) its PPU's two bytes; states of before those have the scroll
// registers alone.
struct StateExtras {
    std::size_t scroll = std::string::npos;
    std::size_t accuratePpu = std::string::npos;
    std::size_t sound = std::string::npos;
};

StateExtras FindExtras(const uint8_t* data, std::size_t size, std::size_t layoutEnd) {
    StateExtras extras;
    std::size_t at = layoutEnd;
    if (!HasSoundTag(data, size, at) && size >= at + kScrollStateSize) {
        extras.scroll = at;
        at += kScrollStateSize;
        if (!HasSoundTag(data, size, at) && size >= at + kAccuratePpuStateSize) {
            extras.accuratePpu = at;
            at += kAccuratePpuStateSize;
        }
    }
    if (HasSoundTag(data, size, at)) extras.sound = at;
    return extras;
}

static_assert(SizeOf<Machine>(kBaseFields) == kStateBaseSize);
static_assert(SizeOf<Machine>(kScrollFields) == kScrollStateSize);
static_assert(SizeOf<Machine>(kAccuratePpuFields) == kAccuratePpuStateSize);

std::size_t MaxStateSize() {
    std::size_t largest = 0;
    for (const MapperRecord* mapper : SupportedMappers()) largest = std::max(largest, SizeOf(mapper->state));
    return kStateBaseSize + largest + kScrollStateSize + kAccuratePpuStateSize + SoundStateSize();
}

template <class Owner>
uint8_t* StoreFields(std::span<const StateField<Owner>> fields, Owner& owner, uint8_t* out) {
    for (const StateField<Owner>& field : fields) {
        const void* data = field.locate(owner);
        if (!field.integer) {
            std::memcpy(out, data, field.size);
        } else {
            uint32_t value = 0;
            if (field.size == 1) value = *static_cast<const uint8_t*>(data);
            else if (field.size == 2) value = *static_cast<const uint16_t*>(data);
            else value = *static_cast<const uint32_t*>(data);
            for (int i = 0; i < field.size; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        out += field.size;
    }
    return out;
}

uint32_t StoredValue(uint16_t size, const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// The stored bits as the variable's own value (a 16-bit Boolean -1 is -1).
template <class Owner>
int32_t StoredInteger(const StateField<Owner>& field, const uint8_t* in) {
    uint32_t value = StoredValue(field.size, in);
    if (!field.isSigned) return static_cast<int32_t>(value);
    if (field.size == 1) return static_cast<int8_t>(value);
    if (field.size == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

template <class Owner>
bool InRange(std::span<const StateField<Owner>> fields, const uint8_t* in) {
    for (const StateField<Owner>& field : fields) {
        if (field.valid && !field.valid(StoredInteger(field, in))) return false;
        in += field.size;
    }
    return true;
}

template <class Owner>
const uint8_t* LoadFields(std::span<const StateField<Owner>> fields, Owner& owner, const uint8_t* in) {
    for (const StateField<Owner>& field : fields) {
        void* data = field.locate(owner);
        if (!field.integer) {
            std::memcpy(data, in, field.size);
        } else {
            uint32_t value = StoredValue(field.size, in);
            if (field.size == 1) *static_cast<uint8_t*>(data) = static_cast<uint8_t>(value);
            else if (field.size == 2) *static_cast<uint16_t*>(data) = static_cast<uint16_t>(value);
            else *static_cast<uint32_t*>(data) = value;
        }
        in += field.size;
    }
    return in;
}

// What a state of the mapper stores after the base layout; nothing for a
// number no mapper answers to.
std::span<const StateField<Cartridge>> FieldsOfMapper(uint8_t number) {
    const MapperRecord* mapper = FindMapper(number);
    return mapper ? mapper->state : std::span<const StateField<Cartridge>>{};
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

std::size_t SoundStateSize() { return sizeof kSoundStateTag + SizeOf(SoundChipStateFields()); }

std::size_t StateSize(uint8_t mapper) { return kStateBaseSize + SizeOf(FieldsOfMapper(mapper)); }

std::vector<uint8_t> CaptureStateLayout(Machine& m) {
    const MapperRecord& mapper = *m.cartridge.mapper;
    std::vector<uint8_t> data(kStateBaseSize + SizeOf(mapper.state));
    // The layout's status has only the stored-register model's flags
    // (accurate emulation keeps the whole byte in its own fields).
    const uint8_t status = m.ppu.status;
    if (m.ppu.accurate) m.ppu.status &= kStatusVblank | kStatusSprite0;
    // The layout holds the pattern tables as video memory.
    GatherPatternsIntoVram(m.cartridge);
    uint8_t* end = StoreFields<Machine>(kBaseFields, m, data.data());
    m.ppu.status = status;
    StoreFields(mapper.state, m.cartridge, end);
    return data;
}

std::vector<uint8_t> CaptureState(Machine& m) {
    std::vector<uint8_t> data = CaptureStateLayout(m);
    if (m.ppu.accurate) {
        const std::size_t layout = data.size();
        data.resize(layout + kScrollStateSize + kAccuratePpuStateSize);
        m.stateScrollAddress = static_cast<uint16_t>(m.ppu.address);
        uint8_t* end = StoreFields<Machine>(kScrollFields, m, data.data() + layout);
        StoreFields<Machine>(kAccuratePpuFields, m, end);
    }
    if (m.sound.consoleSound) {
        const std::size_t before = data.size();
        data.resize(before + SoundStateSize());
        std::copy(kSoundStateTag, kSoundStateTag + 4, data.data() + before);
        StoreFields(SoundChipStateFields(), m.sound.chip, data.data() + before + sizeof kSoundStateTag);
    }
    return data;
}

StateCheck CheckState(const Machine& m, const uint8_t* data, std::size_t size) {
    if (size <= kStateMapperOffset) return StateCheck::Short;
    uint8_t stored = data[kStateMapperOffset];
    const std::size_t layout = StateSize(stored);
    if (size < layout) return StateCheck::Short;
    if (stored != m.cartridge.mapper->number) return StateCheck::OtherMapper;
    if (!InRange<Machine>(kBaseFields, data) || !InRange(FieldsOfMapper(stored), data + kStateBaseSize))
        return StateCheck::OutOfRange;
    const StateExtras extras = FindExtras(data, size, layout);
    if (m.ppu.accurate && extras.scroll != std::string::npos && !InRange<Machine>(kScrollFields, data + extras.scroll))
        return StateCheck::OutOfRange;
    if (m.ppu.accurate && extras.accuratePpu != std::string::npos &&
        !InRange<Machine>(kAccuratePpuFields, data + extras.accuratePpu))
        return StateCheck::OutOfRange;
    if (m.sound.consoleSound && extras.sound != std::string::npos) {
        if (size < extras.sound + SoundStateSize()) return StateCheck::Short;
        if (!InRange(SoundChipStateFields(), data + extras.sound + sizeof kSoundStateTag)) return StateCheck::OutOfRange;
    }
    return StateCheck::Ok;
}

void RestoreState(Machine& m, const uint8_t* data, std::size_t size) {
    const uint8_t* mapperPart = LoadFields<Machine>(kBaseFields, m, data);
    const uint8_t* end = LoadFields(m.cartridge.mapper->state, m.cartridge, mapperPart);
    const StateExtras extras = FindExtras(data, size, static_cast<std::size_t>(end - data));
    if (m.ppu.accurate) {
        if (extras.scroll == std::string::npos) {
            ReduceToStateLayout(m.ppu);
        } else {
            LoadFields<Machine>(kScrollFields, m, data + extras.scroll);
            m.ppu.address = m.stateScrollAddress;
            m.ppu.readBuffer = 0;  // a state from before the buffer
            if (extras.accuratePpu != std::string::npos)
                LoadFields<Machine>(kAccuratePpuFields, m, data + extras.accuratePpu);
        }
    }
    if (m.sound.consoleSound) {
        // The state goes on from the chip's present cycle.
        AnchorSoundClock(m);
        if (extras.sound != std::string::npos && size >= extras.sound + SoundStateSize()) {
            LoadFields(SoundChipStateFields(), m.sound.chip, data + extras.sound + sizeof kSoundStateTag);
            RestoredConsoleSound(m);
        } else {
            ResyncConsoleSound(m);
        }
    }
    // The pattern tables are now whatever the state's vram held, so no
    // record of a CHR page shown can be trusted.
    ShowVramPatterns(m.cartridge);
    for (int32_t& record : m.cartridge.slotPages) record = -1;
    m.cartridge.banksFollowRegisters = false;
    ApplyPrgBanks(m.cartridge);
    ForgetLoops(m.cpu);
    ForgetDrawnLines(m.ppu);
    // Cartridge RAM came with the state; a battery save follows it.
    m.battery.ramWritten = true;
}

bool SaveState(Machine& m, int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    if (!WriteWholeFile(GameFilePath(m.gameName, SlotSuffix(slot)), CompressRuns(CaptureState(m))))
        return Fail("Cannot write slot " + std::to_string(slot));
    return true;
}

bool LoadState(Machine& m, int32_t slot) {
    const std::string slotName = "slot " + std::to_string(slot);
    ChangeDirectory(ProgramDirectory());
    const std::string slotPath = ExistingGameFilePath(m.gameName, SlotSuffix(slot));
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(slotPath, error)))
        return Fail("No state saved in " + slotName);
    std::vector<uint8_t> state;
    switch (ReadSlot(slotPath, state)) {
        case SlotRead::Done: break;
        case SlotRead::Unreadable: return Fail("Cannot read " + slotName);
        case SlotRead::Damaged: return Fail("The state in " + slotName + " is damaged");
    }
    switch (CheckState(m, state.data(), state.size())) {
        case StateCheck::Ok: break;
        case StateCheck::Short:
        case StateCheck::OutOfRange: return Fail("The state in " + slotName + " is damaged");
        case StateCheck::OtherMapper:
            return Fail("The state in " + slotName + " is of mapper " +
                        std::to_string(state[kStateMapperOffset]) + ", not " +
                        std::to_string(m.cartridge.mapper->number));
    }
    // A movie's input belongs to the machine it started from.
    EndAnyMovie(m);
    RestoreState(m, state.data(), state.size());
    return true;
}

}  // namespace tp
