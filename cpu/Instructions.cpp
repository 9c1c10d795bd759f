// The 67 instruction routines, dispatched by instruction number, and the two
// interrupt entries.
#include "cpu/m6502Instruct.h"

#include "cpu/AddressingSteps.h"
#include "cpu/M6502AddrModes.h"
#include "cpu/m6502Commands.h"
#include "hardware/NESHardware.h"

namespace tp {

namespace {

using cpu_internal::ReadWord;
using cpu_internal::ResolveOperand;

inline void SetZN(uint8_t r) { regP = static_cast<uint8_t>((regP & ~(kFlagZ | kFlagN)) | (r == 0 ? kFlagZ : 0) | (r & kFlagN)); }

inline void SetFlag(uint8_t flag, bool on) { regP = static_cast<uint8_t>(on ? (regP | flag) : (regP & ~flag)); }

inline void Push(uint8_t value) {
    CpuWrite(0x100 + regS, value);
    regS = static_cast<uint8_t>(regS - 1);
}

inline uint8_t Pull() {
    regS = static_cast<uint8_t>(regS + 1);
    return CpuRead(0x100 + regS);
}

// M: the byte at the operand's address (the operand itself for #).
inline uint8_t ReadOperand() {
    ResolveOperand(opcode);
    return CpuRead(effAddr);
}

inline void Store(uint8_t value) {
    ResolveOperand(opcode);
    CpuWrite(effAddr, value);
}

inline void Compare(uint8_t reg) {
    int32_t r = reg + 256 - ReadOperand();
    SetFlag(kFlagC, r > 255);
    r &= 0xFF;
    operandValue = r;
    SetZN(static_cast<uint8_t>(r));
}

// ADC and SBC share everything but the operand and the decimal pre-step: SBC
// adds the complement. The decimal adjustment works on the binary result as
// a whole and drops the binary carry; binary mode costs one extra cycle.
inline void AddWithCarry(uint8_t m, bool subtract) {
    operandValue = m;
    int32_t s = regA + m + (regP & kFlagC);
    sumValue = s;
    SetFlag(kFlagV, ((regA ^ s) & (m ^ s) & 0x80) != 0);
    SetFlag(kFlagC, s > 255);
    uint8_t a = static_cast<uint8_t>(s);
    if (regP & kFlagD) {
        if (subtract) a = static_cast<uint8_t>(a - 0x66);
        regP &= static_cast<uint8_t>(~kFlagC);
        if ((a & 0x0F) > 9) a = static_cast<uint8_t>(a + 6);
        if ((a & 0xF0) > 0x90) {
            a = static_cast<uint8_t>(a + 0x60);
            regP |= kFlagC;
        }
    } else {
        cycleCount += 1;
    }
    regA = a;
    SetZN(a);
}

// Memory forms of the shifts: one read, one write, result kept.
template <typename Op>
inline void ModifyMemory(Op op) {
    ResolveOperand(opcode);
    uint8_t result = op(CpuRead(effAddr));
    CpuWrite(effAddr, result);
    operandValue = result;
    SetZN(result);
}

inline uint8_t ShiftLeft(uint8_t v) {
    SetFlag(kFlagC, v & 0x80);
    return static_cast<uint8_t>(v << 1);
}

inline uint8_t ShiftRight(uint8_t v) {
    SetFlag(kFlagC, v & 0x01);
    return static_cast<uint8_t>(v >> 1);
}

inline uint8_t RotateLeft(uint8_t v) {
    uint8_t carryIn = regP & kFlagC;
    SetFlag(kFlagC, v & 0x80);
    return static_cast<uint8_t>((v << 1) | carryIn);
}

inline uint8_t RotateRight(uint8_t v) {
    uint8_t carryIn = (regP & kFlagC) ? 0x80 : 0;
    SetFlag(kFlagC, v & 0x01);
    return static_cast<uint8_t>((v >> 1) | carryIn);
}

// INC and DEC take their flags from the value read back, so a ROM or
// write-only target shows what is really there.
inline void StepMemory(int delta) {
    ResolveOperand(opcode);
    CpuWrite(effAddr, static_cast<uint8_t>(CpuRead(effAddr) + delta));
    uint8_t r = CpuRead(effAddr);
    operandValue = r;
    SetZN(r);
}

inline void Branch(bool taken, int extraCycles) {
    if (taken) {
        effAddr = static_cast<int8_t>(CpuRead(regPC));
        regPC += 1 + effAddr;
        cycleCount += extraCycles;
    } else {
        regPC += 1;
    }
}

inline void PushReturnAndStatus() {
    Push(static_cast<uint8_t>(regPC / 256));
    Push(static_cast<uint8_t>(regPC & 0xFF));
    Push(regP);
}

inline void Interrupt(int32_t vector) {
    PushReturnAndStatus();
    regP |= kFlagI;
    regPC = ReadWord(vector);
    cycleCount += 7;
}

}  // namespace

void ExecuteInstruction(uint8_t instructionNumber) {
    switch (instructionNumber) {
        // Loads, stores, transfers.
        case LDA: regA = ReadOperand(); SetZN(regA); break;
        case LDX: regX = ReadOperand(); SetZN(regX); break;
        case LDY: regY = ReadOperand(); SetZN(regY); break;
        case STA: Store(regA); break;
        case STX: Store(regX); break;
        case STY: Store(regY); break;
        case TAX: regX = regA; SetZN(regX); break;
        case TAY: regY = regA; SetZN(regY); break;
        case TXA: regA = regX; SetZN(regA); break;
        case TYA: regA = regY; SetZN(regA); break;
        case TSX: regX = regS; SetZN(regX); break;
        case TXS: regS = regX; break;

        // Logic.
        case AND: operandValue = ReadOperand(); regA &= static_cast<uint8_t>(operandValue); SetZN(regA); break;
        case ORA: regA |= ReadOperand(); SetZN(regA); break;
        case EOR: regA ^= ReadOperand(); SetZN(regA); break;
        case BIT: {
            uint8_t m = ReadOperand();
            operandValue = m;
            regP = static_cast<uint8_t>((regP & ~(kFlagZ | kFlagV | kFlagN)) | ((regA & m) == 0 ? kFlagZ : 0) |
                                        (m & (kFlagV | kFlagN)));
            break;
        }

        // Arithmetic and compares.
        case ADC: AddWithCarry(ReadOperand(), false); break;
        case SBC: AddWithCarry(static_cast<uint8_t>(ReadOperand() ^ 0xFF), true); break;
        case CMP: Compare(regA); break;
        case CPX: Compare(regX); break;
        case CPY: Compare(regY); break;

        // Increments and decrements.
        case INC: StepMemory(1); break;
        case DEC: StepMemory(-1); break;
        case INX: ++regX; SetZN(regX); break;
        case INY: ++regY; SetZN(regY); break;
        case INC_A: ++regA; SetZN(regA); break;
        case DEX: --regX; SetZN(regX); break;
        case DEY: --regY; SetZN(regY); break;
        case DEC_A: --regA; SetZN(regA); break;

        // Shifts and rotates.
        case ASL: ModifyMemory(ShiftLeft); break;
        case LSR: ModifyMemory(ShiftRight); break;
        case ROL: ModifyMemory(RotateLeft); break;
        case ROR: ModifyMemory(RotateRight); break;
        case ASL_A: regA = ShiftLeft(regA); SetZN(regA); break;
        case LSR_A: regA = ShiftRight(regA); SetZN(regA); break;
        case ROL_A: regA = RotateLeft(regA); SetZN(regA); break;
        case ROR_A: regA = RotateRight(regA); SetZN(regA); break;

        // Branches; BNE and BPL charge nothing when taken.
        case BCC: Branch(!(regP & kFlagC), 1); break;
        case BCS: Branch(regP & kFlagC, 1); break;
        case BEQ: Branch(regP & kFlagZ, 1); break;
        case BNE: Branch(!(regP & kFlagZ), 0); break;
        case BMI: Branch(regP & kFlagN, 1); break;
        case BPL: Branch(!(regP & kFlagN), 0); break;
        case BVC: Branch(!(regP & kFlagV), 1); break;
        case BVS: Branch(regP & kFlagV, 1); break;
        case BRA: Branch(true, 1); break;

        // Jumps and subroutines.
        case JMP:
            ResolveOperand(opcode);
            regPC = effAddr;
            break;
        case JSR:
            // The pushed address is that of the instruction's last byte.
            regPC += 1;
            Push(static_cast<uint8_t>(regPC / 256));
            Push(static_cast<uint8_t>(regPC & 0xFF));
            regPC -= 1;
            ResolveOperand(opcode);
            regPC = effAddr;
            break;
        case RTS: {
            int32_t low = Pull();
            regPC = Pull() * 256 + low + 1;
            break;
        }
        case RTI: {
            regP = Pull() | kFlag5;
            int32_t low = Pull();
            regPC = Pull() * 256 + low;
            break;
        }
        case BRK:
            // The status is pushed before B is set; B then stays set in regP.
            regPC += 1;
            PushReturnAndStatus();
            regP |= kFlagI | kFlagB;
            regPC = ReadWord(0xFFFE);
            break;

        // Stack.
        case PHA: Push(regA); break;
        case PHX: Push(regX); break;
        case PHY: Push(regY); break;
        case PHP: Push(regP); break;
        case PLA: regA = Pull(); SetZN(regA); break;
        case PLX: regX = Pull(); SetZN(regX); break;
        case PLY: regY = Pull(); SetZN(regY); break;
        case PLP: regP = Pull() | kFlag5; break;

        // Flags.
        case CLC: regP &= static_cast<uint8_t>(~kFlagC); break;
        case CLD: regP &= static_cast<uint8_t>(~kFlagD); break;
        case CLI: regP &= static_cast<uint8_t>(~kFlagI); break;
        case CLV: regP &= static_cast<uint8_t>(~kFlagV); break;
        case SEC: regP |= kFlagC; break;
        case SED: regP |= kFlagD; break;
        case SEI: regP |= kFlagI; break;

        // A NOP reads no operand, whatever mode its table entry shows.
        case NOP: break;
        default: break;
    }
}

void TakeNmi() { Interrupt(0xFFFA); }

void TakeIrq() {
    // No interrupt line is modelled: a request while I is set is lost.
    if (regP & kFlagI) return;
    Interrupt(0xFFFE);
}

}  // namespace tp
