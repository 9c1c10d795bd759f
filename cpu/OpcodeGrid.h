// The opcode grid: instruction, addressing mode and base cycles of every
// opcode byte. BuildOpcodeTables copies it into the three tables; the frame
// loop's compiled dispatch reads it at compile time. Internal to the CPU files.
#pragma once

#include <cstdint>

#include "cpu/Opcodes.h"

namespace tp::cpu_internal {

struct OpcodeCell {
    Instr instr;
    Mode mode;
    uint8_t cycles;
};

// Short mode names, so that a row of the grid fits the eye.
inline constexpr Mode ABS = kAbs, ABX = kAbsX, ABY = kAbsY, IMM = kImm, IMP = kImpl, AXI = kAbsXInd, IND = kAbsInd,
               IZX = kZpXInd, IZY = kZpIndY, IZP = kZpInd, REL = kRel, ZP = kZp, ZPX = kZpX, ZPY = kZpY;

// Row = high nibble, column = low nibble; each row is split over two lines.
// Immediate forms cost 3 and STA/STX/STY zp cost 2 on purpose; undefined
// opcodes are NOPs that never read their operand, whatever mode they show.
inline constexpr OpcodeCell kOpcodeGrid[256] = {
    //       x0             x1             x2             x3             x4             x5             x6             x7
    //       x8             x9             xA             xB             xC             xD             xE             xF
    /* 0x */ {BRK,IMP,7},   {ORA,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {NOP,ZP,3},    {ORA,ZP,3},    {ASL,ZP,5},    {NOP,IMP,2},
             {PHP,IMP,3},   {ORA,IMM,3},   {ASL_A,IMP,2}, {NOP,IMP,2},   {NOP,ABS,4},   {ORA,ABS,4},   {ASL,ABS,6},   {NOP,IMP,2},
    /* 1x */ {BPL,REL,2},   {ORA,IZY,5},   {ORA,IZP,3},   {NOP,IMP,2},   {NOP,ZP,3},    {ORA,ZPX,4},   {ASL,ZPX,6},   {NOP,IMP,2},
             {CLC,IMP,2},   {ORA,ABY,4},   {INC_A,IMP,2}, {NOP,IMP,2},   {NOP,ABS,4},   {ORA,ABX,4},   {ASL,ABX,7},   {NOP,IMP,2},
    /* 2x */ {JSR,ABS,6},   {AND,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {BIT,ZP,3},    {AND,ZP,3},    {ROL,ZP,5},    {NOP,IMP,2},
             {PLP,IMP,4},   {AND,IMM,3},   {ROL_A,IMP,2}, {NOP,IMP,2},   {BIT,ABS,4},   {AND,ABS,4},   {ROL,ABS,6},   {NOP,IMP,2},
    /* 3x */ {BMI,REL,2},   {AND,IZY,5},   {AND,IZP,3},   {NOP,IMP,2},   {BIT,ZPX,4},   {AND,ZPX,4},   {ROL,ZPX,6},   {NOP,IMP,2},
             {SEC,IMP,2},   {AND,ABY,4},   {DEC_A,IMP,2}, {NOP,IMP,2},   {BIT,ABX,4},   {AND,ABX,4},   {ROL,ABX,7},   {NOP,IMP,2},
    /* 4x */ {RTI,IMP,6},   {EOR,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {NOP,IMP,2},   {EOR,ZP,3},    {LSR,ZP,5},    {NOP,IMP,2},
             {PHA,IMP,3},   {EOR,IMM,3},   {LSR_A,IMP,2}, {NOP,IMP,2},   {JMP,ABS,3},   {EOR,ABS,4},   {LSR,ABS,6},   {NOP,IMP,2},
    /* 5x */ {BVC,REL,2},   {EOR,IZY,5},   {EOR,IZP,3},   {NOP,IMP,2},   {NOP,IMP,2},   {EOR,ZPX,4},   {LSR,ZPX,6},   {NOP,IMP,2},
             {CLI,IMP,2},   {EOR,ABY,4},   {PHY,IMP,3},   {NOP,IMP,2},   {NOP,IMP,2},   {EOR,ABX,4},   {LSR,ABX,7},   {NOP,IMP,2},
    /* 6x */ {RTS,IMP,6},   {ADC,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {NOP,ZP,3},    {ADC,ZP,3},    {ROR,ZP,5},    {NOP,IMP,2},
             {PLA,IMP,4},   {ADC,IMM,3},   {ROR_A,IMP,2}, {NOP,IMP,2},   {JMP,IND,5},   {ADC,ABS,4},   {ROR,ABS,6},   {NOP,IMP,2},
    /* 7x */ {BVS,REL,2},   {ADC,IZY,5},   {ADC,IZP,3},   {NOP,IMP,2},   {NOP,ZPX,4},   {ADC,ZPX,4},   {ROR,ZPX,6},   {NOP,IMP,2},
             {SEI,IMP,2},   {ADC,ABY,4},   {PLY,IMP,4},   {NOP,IMP,2},   {JMP,AXI,6},   {ADC,ABX,4},   {ROR,ABX,7},   {NOP,IMP,2},
    /* 8x */ {BRA,REL,2},   {STA,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {STY,ZP,2},    {STA,ZP,2},    {STX,ZP,2},    {NOP,IMP,2},
             {DEY,IMP,2},   {BIT,IMM,2},   {TXA,IMP,2},   {NOP,IMP,2},   {STY,ABS,4},   {STA,ABS,4},   {STX,ABS,4},   {NOP,IMP,2},
    /* 9x */ {BCC,REL,2},   {STA,IZY,6},   {STA,IZP,3},   {NOP,IMP,2},   {STY,ZPX,4},   {STA,ZPX,4},   {STX,ZPY,4},   {NOP,IMP,2},
             {TYA,IMP,2},   {STA,ABY,5},   {TXS,IMP,2},   {NOP,IMP,2},   {NOP,ABS,4},   {STA,ABX,5},   {NOP,ABX,5},   {NOP,IMP,2},
    /* Ax */ {LDY,IMM,3},   {LDA,IZX,6},   {LDX,IMM,3},   {NOP,IMP,2},   {LDY,ZP,3},    {LDA,ZP,3},    {LDX,ZP,3},    {NOP,IMP,2},
             {TAY,IMP,2},   {LDA,IMM,3},   {TAX,IMP,2},   {NOP,IMP,2},   {LDY,ABS,4},   {LDA,ABS,4},   {LDX,ABS,4},   {NOP,IMP,2},
    /* Bx */ {BCS,REL,2},   {LDA,IZY,5},   {LDA,IZP,3},   {NOP,IMP,2},   {LDY,ZPX,4},   {LDA,ZPX,4},   {LDX,ZPY,4},   {NOP,IMP,2},
             {CLV,IMP,2},   {LDA,ABY,4},   {TSX,IMP,2},   {NOP,IMP,2},   {LDY,ABX,4},   {LDA,ABX,4},   {LDX,ABY,4},   {NOP,IMP,2},
    /* Cx */ {CPY,IMM,3},   {CMP,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {CPY,ZP,3},    {CMP,ZP,3},    {DEC,ZP,5},    {NOP,IMP,2},
             {INY,IMP,2},   {CMP,IMM,3},   {DEX,IMP,2},   {NOP,IMP,2},   {CPY,ABS,4},   {CMP,ABS,4},   {DEC,ABS,6},   {NOP,IMP,2},
    /* Dx */ {BNE,REL,2},   {CMP,IZY,5},   {CMP,IZP,3},   {NOP,IMP,2},   {NOP,IMP,2},   {CMP,ZPX,4},   {DEC,ZPX,6},   {NOP,IMP,2},
             {CLD,IMP,2},   {CMP,ABY,4},   {PHX,IMP,3},   {NOP,IMP,2},   {NOP,IMP,2},   {CMP,ABX,4},   {DEC,ABX,7},   {NOP,IMP,2},
    /* Ex */ {CPX,IMM,3},   {SBC,IZX,6},   {NOP,IMP,2},   {NOP,IMP,2},   {CPX,ZP,3},    {SBC,ZP,3},    {INC,ZP,5},    {NOP,IMP,2},
             {INX,IMP,2},   {SBC,IMM,3},   {NOP,IMP,2},   {NOP,IMP,2},   {CPX,ABS,4},   {SBC,ABS,4},   {INC,ABS,6},   {NOP,IMP,2},
    /* Fx */ {BEQ,REL,2},   {SBC,IZY,5},   {SBC,IZP,3},   {NOP,IMP,2},   {NOP,IMP,2},   {SBC,ZPX,4},   {INC,ZPX,6},   {NOP,IMP,2},
             {SED,IMP,2},   {SBC,ABY,4},   {PLX,IMP,4},   {NOP,IMP,2},   {NOP,IMP,2},   {SBC,ABX,4},   {INC,ABX,7},   {NOP,IMP,2}
};

constexpr int CountNops() {
    int count = 0;
    for (const OpcodeCell& cell : kOpcodeGrid) count += cell.instr == NOP;
    return count;
}
static_assert(CountNops() == 87);
static_assert(kOpcodeGrid[0xEA].instr == NOP && kOpcodeGrid[0x9E].mode == kAbsX && kOpcodeGrid[0x9E].cycles == 5);
static_assert(kOpcodeGrid[0xA9].cycles == 3 && kOpcodeGrid[0x89].cycles == 2 && kOpcodeGrid[0x85].cycles == 2);

}  // namespace tp::cpu_internal
