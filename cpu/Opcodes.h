// Names shared by the CPU files: status flags, instruction and addressing-mode
// numbers as the opcode tables hold them.
#pragma once

#include <cstdint>

namespace tp {

constexpr uint8_t kFlagC = 0x01;
constexpr uint8_t kFlagZ = 0x02;
constexpr uint8_t kFlagI = 0x04;
constexpr uint8_t kFlagD = 0x08;
constexpr uint8_t kFlagB = 0x10;
constexpr uint8_t kFlag5 = 0x20;
constexpr uint8_t kFlagV = 0x40;
constexpr uint8_t kFlagN = 0x80;

// Instruction numbers: alphabetical for 0..60, accumulator forms after their
// memory forms, the 65C02 additions at the end. After them the console's own
// instructions, which only the console's grid (accurate emulation) holds:
// the undocumented ones its CPU runs where the coarse model has 65C02
// additions or NOPs.
enum Instr : uint8_t {
    ADC, AND, ASL, ASL_A, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD,
    CLI, CLV, CMP, CPX, CPY, DEC, DEC_A, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA,
    LDX, LDY, LSR, LSR_A, NOP, ORA, PHA, PHP, PLA, PLP, ROL, ROL_A, ROR, ROR_A, RTI, RTS,
    SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA, BRA, INC_A, PHX,
    PLX, PHY, PLY,
    kInstructionCount,
    // The stable undocumented instructions; NOP_READ is a NOP that fetches
    // its operand and reads it (a device register sees the read).
    LAX = kInstructionCount, SAX, DCP, ISC, SLO, RLA, SRE, RRA, ANC, ALR, ARR, AXS, NOP_READ,
    // The unstable ones, as they are documented to behave on most consoles;
    // and JAM, which stops the CPU on its opcode.
    LAS, ANE, LXA, SHA, SHX, SHY, TAS, JAM,
    kConsoleInstructionCount
};
static_assert(kInstructionCount == 67 && kConsoleInstructionCount == 88);

enum Mode : uint8_t {
    kAbs, kAbsX, kAbsY, kImm, kImpl, kAbsXInd, kAbsInd, kZpXInd, kZpIndY, kZpInd, kRel, kZp, kZpX, kZpY,
    kModeCount
};
static_assert(kModeCount == 14);

}  // namespace tp
