// The console CPU's undocumented instructions, which only its grid holds
// (accurate emulation). The stable ones combine two documented steps on one
// operand; the unstable ones are given as they are documented to behave on
// most consoles.
#pragma once

#include "cpu/Core.h"

namespace tp::cpu {

template <class Bus>
template <Instr I, class Access>
[[gnu::always_inline]] inline void Core<Bus>::ExecuteUndocumented(Access& access) {
    static_assert(Access::kConsole, "only the console's grid holds these");
    // Read, modify, write back; the result for the second step.
    auto modify = [&](auto change) {
        access.Resolve(*this);
        const uint8_t result = change(access.Read(*this, effAddr));
        access.Write(*this, effAddr, result);
        return result;
    };
    // SHA, SHX, SHY and TAS store a register ANDed with the high byte of
    // the base address plus one; where the index crosses a page, that value
    // also replaces the high byte of the address written.
    auto storeWithHighByte = [&](uint8_t reg, uint8_t index) {
        access.Resolve(*this);
        const int32_t base = (effAddr - index) & 0xFFFF;
        const uint8_t value = static_cast<uint8_t>(reg & ((base >> 8) + 1));
        if ((base ^ effAddr) & 0xFF00) effAddr = (value << 8) | (effAddr & 0xFF);
        access.Write(*this, effAddr, value);
    };

    if constexpr (I == LAX) { a = x = Operand(access); SetZN(a); }
    else if constexpr (I == SAX) StoreOperand(access, static_cast<uint8_t>(a & x));
    else if constexpr (I == DCP) Compare(a, modify([](uint8_t v) { return static_cast<uint8_t>(v - 1); }));
    else if constexpr (I == ISC)
        AddWithCarry<true>(static_cast<uint8_t>(modify([](uint8_t v) { return static_cast<uint8_t>(v + 1); }) ^ 0xFF), true);
    else if constexpr (I == SLO) { a |= modify([this](uint8_t v) { return ShiftLeft(v); }); SetZN(a); }
    else if constexpr (I == RLA) { a &= modify([this](uint8_t v) { return RotateLeft(v); }); SetZN(a); }
    else if constexpr (I == SRE) { a ^= modify([this](uint8_t v) { return ShiftRight(v); }); SetZN(a); }
    else if constexpr (I == RRA) AddWithCarry<true>(modify([this](uint8_t v) { return RotateRight(v); }), false);
    // Immediate ones: AND with a shift or a compare.
    else if constexpr (I == ANC) {
        a &= Operand(access);
        SetZN(a);
        SetCarry(a >> 7);
    } else if constexpr (I == ALR) {
        a = ShiftRight(static_cast<uint8_t>(a & Operand(access)));
        SetZN(a);
    } else if constexpr (I == ARR) {
        // ROR of A AND M; C from bit 6 of the result, V from bits 6 and 5.
        const uint8_t anded = static_cast<uint8_t>(a & Operand(access));
        a = static_cast<uint8_t>((anded >> 1) | ((p & kFlagC) << 7));
        SetZN(a);
        SetFlag(kFlagC, a & 0x40);
        SetFlag(kFlagV, ((a >> 6) ^ (a >> 5)) & 1);
    } else if constexpr (I == AXS) {
        // X = (A AND X) - M, flagged as a compare: V untouched.
        Compare(static_cast<uint8_t>(a & x), Operand(access));
        x = static_cast<uint8_t>(operandValue);
    } else if constexpr (I == NOP_READ) {
        // The operand is fetched and read, so a device register sees it.
        Operand(access);
    }
    // Unstable.
    else if constexpr (I == LAS) {
        a = x = s = static_cast<uint8_t>(Operand(access) & s);
        SetZN(a);
    } else if constexpr (I == ANE) {
        a = static_cast<uint8_t>((a | 0xEE) & x & Operand(access));
        SetZN(a);
    } else if constexpr (I == LXA) {
        // (A OR $FF) AND M: the operand itself, as most consoles give it.
        a = x = Operand(access);
        SetZN(a);
    } else if constexpr (I == SHA) storeWithHighByte(static_cast<uint8_t>(a & x), y);
    else if constexpr (I == SHX) storeWithHighByte(x, y);
    else if constexpr (I == SHY) storeWithHighByte(y, x);
    else if constexpr (I == TAS) {
        s = static_cast<uint8_t>(a & x);
        storeWithHighByte(s, y);
    } else if constexpr (I == JAM) {
        // The CPU stops: the opcode runs again until a reset.
        pc -= 1;
    } else {
        static_assert(I == JAM, "an instruction number without a routine");
    }
}

}  // namespace tp::cpu
