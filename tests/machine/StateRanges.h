// The integer fields of the state layout whose values a running machine keeps
// inside a range, written down from what the registers and steps can produce
// (not taken from the program's own table): the values at the edges of the
// range, and values just outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tp::test {

struct RangedField {
    const char* name;
    int mapper;  // -1: a field of every state
    std::size_t offset;
    std::size_t size;
    std::vector<int64_t> good;  // values a running machine can hold
    std::vector<int64_t> bad;   // values it never holds
};

constexpr int64_t kMin32 = INT32_MIN;
constexpr int64_t kMax32 = INT32_MAX;

inline const std::vector<RangedField>& RangedFields() {
    static const std::vector<RangedField> fields = {
        // A branch at the first or last bytes of the address space takes the
        // program counter up to 127 bytes past either end; then it reads BRK.
        {"regPC", -1, 3, 4, {-126, 0, 0xFFFF, 0x1007F}, {-127, 0x10080, kMax32, kMin32}},
        {"effAddr", -1, 7, 4, {-128, 0, 0x100FE}, {-129, 0x100FF, kMax32, kMin32}},
        {"regP", -1, 11, 1, {0x20, 0xFF}, {0x00, 0xDF}},
        {"operandValue", -1, 13, 4, {0, 255}, {-1, 256}},
        {"sumValue", -1, 17, 4, {0, 511}, {-1, 512}},
        {"ppuReadHold", -1, 21, 2, {0, 0xFFFF}, {1, 0x8000}},
        {"joypadIndex", -1, 31, 1, {0, 7}, {8, 255}},
        {"mirroring", -1, 32, 1, {0, 1, 2, 3, 255}, {4, 254}},
        {"hasTrainer", -1, 34, 1, {0, 4}, {1, 8}},
        {"mirrorXor", -1, 35, 4, {0, 0x400, 0x800}, {0xC00, 0x1000, -0x400}},
        {"scrollY", -1, 40, 4, {0, 255}, {-1, 256}},
        {"ppuStatus", -1, 63, 1, {0, 0x40, 0x80, 0xC0}, {0x20, 0x01}},
        {"spriteAddr", -1, 64, 4, {0, 255}, {-1, 256}},
        {"ppuAddrHigh", -1, 68, 4, {0, 0x100, 0xFF00}, {1, 0x10000, kMax32, -0x100}},
        {"ppuAddr", -1, 72, 4, {0, 0xFFFF}, {-1, 0x10000, kMax32}},
        {"ppuLatchFirst", -1, 76, 2, {0, 0xFFFF}, {1, 0x7FFF}},
        {"patternBase", -1, 78, 4, {0, 0x1000}, {0x800, 0x2000}},
        {"nameTableBase", -1, 82, 4, {0, 0x2000, 0x2400, 0x2800, 0x2C00}, {0x1C00, 0x3000, 0x2100}},
        {"scanline", -1, 90, 4, {0, 240, 262}, {-1, 263}},
        // The serial port holds at most four bits between writes.
        {"mmc1Shift", 1, 26979, 4, {0, 15}, {16, -1}},
        {"mmc1BitCount", 1, 26983, 4, {0, 4}, {5, -1}},
        {"mmc3Command", 4, 26974, 1, {0, 7}, {8}},
        {"mmc3ChrXor", 4, 26976, 2, {0, 4096}, {2048, 0xF000}},
        {"mmc3IrqEnabled", 4, 26980, 2, {0, 0xFFFF}, {1}},
        {"mmc3PrgSwap", 4, 26982, 2, {0, 0xFFFF}, {0x40}},
        {"mapper15Base", 15, 26974, 1, {0, 126}, {127, 128}},
        {"mapper15Flip", 15, 26975, 1, {0, 0x80}, {0x40}},
        {"mapper16IrqEnabled", 16, 26975, 1, {0, 1}, {2}},
        // Enabled at 0 it runs down without end and never fires.
        {"mapper16IrqCounter", 16, 26976, 4, {kMin32, -1, 0xFFFF}, {0x10000, kMax32}},
        {"mapper17IrqEnabled", 17, 26974, 2, {0, 0xFFFF}, {1}},
        {"mapper17IrqCounter", 17, 26976, 4, {0, 0xFFFF}, {-1, 0x10000, kMax32}},
        {"mapper19IrqEnabled", 19, 26975, 1, {0, 1}, {2}},
        // Runs on past $7FFF without end.
        {"mapper19IrqCounter", 19, 26976, 4, {0, 0x7FFF, kMax32}, {-1, kMin32}},
        {"mapper24IrqEnabled", 24, 26975, 1, {0, 1}, {2}},
        {"mapper40IrqEnabled", 40, 26974, 1, {0, 1}, {2}},
        {"mapper40IrqCounter", 40, 26975, 1, {0, 4, 0x20, 0x24}, {0x23, 0x25}},
        {"mapper64Command", 64, 26974, 1, {0, 15}, {16}},
        {"mapper64PrgMode", 64, 26975, 1, {0, 0x40}, {0x41}},
        {"mapper64ChrMode", 64, 26976, 1, {0, 0x80}, {0x40}},
    };
    return fields;
}

// Stores the value little-endian in the field's bytes.
inline void PutField(std::vector<uint8_t>& state, const RangedField& field, int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    for (std::size_t i = 0; i < field.size; ++i) state[field.offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace tp::test
