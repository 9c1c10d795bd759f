// The addressing modes as an inline helper of the instruction dispatch, which
// resolves operands on every instruction and should not pay a call for it.
// Internal to the CPU files.
#pragma once

#include <cstdint>

#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"

namespace tp::cpu_internal {

// Little-endian word at a and a + 1; a + 1 is not wrapped into any page.
// The low byte is read first (the reads of device registers have effects).
inline int32_t ReadWord(int32_t a) {
    int32_t low = CpuRead(a);
    return low + 256 * CpuRead(a + 1);
}

// The page-crossing cycle: only for opcodes whose base cost marks them as
// reading instructions (stores and read-modify-write forms cost more).
inline void PageTest(uint8_t op, int32_t base, int32_t index, uint8_t readingCost) {
    if ((base >> 8) != ((base + index) >> 8) && opCycles[op] == readingCost) cycleCount += 1;
}

// Leaves the operand's address in effAddr and moves regPC past the operand
// bytes. Nothing is reduced to 16 bits: a pointer at $FF takes its high byte
// from $0100, and indexed addresses may pass $FFFF. Inlined into each
// instruction that has an operand, so that every copy of the mode switch
// predicts for its own instruction.
[[gnu::always_inline]] inline void ResolveOperand(uint8_t op) {
    const int32_t pc = regPC;
    switch (opMode[op]) {
        case kAbs:
            effAddr = ReadWord(pc);
            regPC = pc + 2;
            break;
        case kAbsX: {
            int32_t base = ReadWord(pc);
            effAddr = base + regX;
            regPC = pc + 2;
            PageTest(op, base, regX, 4);
            break;
        }
        case kAbsY: {
            int32_t base = ReadWord(pc);
            effAddr = base + regY;
            regPC = pc + 2;
            PageTest(op, base, regY, 4);
            break;
        }
        case kImm:
            effAddr = pc;
            regPC = pc + 1;
            break;
        case kImpl:
            break;
        case kAbsXInd:
            // Only JMP (abs,X) uses it and it loads regPC itself.
            effAddr = ReadWord(ReadWord(pc) + regX);
            break;
        case kAbsInd:
            effAddr = ReadWord(ReadWord(pc));
            regPC = pc + 2;
            break;
        case kZpXInd: {
            int32_t z = (CpuRead(pc) + regX) & 0xFF;
            operandValue = z;
            effAddr = ReadWord(z);
            regPC = pc + 1;
            break;
        }
        case kZpIndY: {
            int32_t z = CpuRead(pc);
            operandValue = z;
            int32_t base = ReadWord(z);
            effAddr = base + regY;
            regPC = pc + 1;
            PageTest(op, base, regY, 5);
            break;
        }
        case kZpInd: {
            int32_t z = CpuRead(pc);
            operandValue = z;
            effAddr = ReadWord(z);
            regPC = pc + 1;
            break;
        }
        case kRel:
            effAddr = static_cast<int8_t>(CpuRead(pc));
            regPC = pc + 1;
            break;
        case kZp:
            effAddr = CpuRead(pc);
            regPC = pc + 1;
            break;
        case kZpX:
            effAddr = (CpuRead(pc) + regX) & 0xFF;
            regPC = pc + 1;
            break;
        case kZpY:
            effAddr = (CpuRead(pc) + regY) & 0xFF;
            regPC = pc + 1;
            break;
        default:
            break;
    }
}

}  // namespace tp::cpu_internal
