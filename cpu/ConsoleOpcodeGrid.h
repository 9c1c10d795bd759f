// The console's opcode grid, which accurate emulation runs instead of the
// coarse one: the console CPU's cycle table (immediate forms 2 cycles,
// zero-page stores 3), its undocumented instructions with their lengths and
// cycles where the coarse grid has 65C02 additions and one-byte NOPs. The
// page-crossing cycle goes, as in the coarse grid, to the abs,X and abs,Y
// opcodes of cost 4 and the (zp),Y opcodes of cost 5, which on the console
// are exactly the reading ones. Internal to the CPU files.
#pragma once

#include "cpu/OpcodeGrid.h"

namespace tp::cpu_internal {

// JAM stops the CPU: it runs its opcode again and again, 2 cycles each,
// until a reset. The unstable instructions (LAS, ANE, LXA, SHA, SHX, SHY,
// TAS) run as they are documented to behave on most consoles.
inline constexpr OpcodeCell kConsoleOpcodeGrid[256] = {
    //       x0             x1             x2             x3             x4             x5             x6             x7
    //       x8             x9             xA             xB             xC             xD             xE             xF
    /* 0x */ {BRK,IMP,7},   {ORA,IZX,6},   {JAM,IMP,2},   {SLO,IZX,8},   {NOP_READ,ZP,3},  {ORA,ZP,3},    {ASL,ZP,5},    {SLO,ZP,5},
             {PHP,IMP,3},   {ORA,IMM,2},   {ASL_A,IMP,2}, {ANC,IMM,2},   {NOP_READ,ABS,4}, {ORA,ABS,4},   {ASL,ABS,6},   {SLO,ABS,6},
    /* 1x */ {BPL,REL,2},   {ORA,IZY,5},   {JAM,IMP,2},   {SLO,IZY,8},   {NOP_READ,ZPX,4}, {ORA,ZPX,4},   {ASL,ZPX,6},   {SLO,ZPX,6},
             {CLC,IMP,2},   {ORA,ABY,4},   {NOP,IMP,2},   {SLO,ABY,7},   {NOP_READ,ABX,4}, {ORA,ABX,4},   {ASL,ABX,7},   {SLO,ABX,7},
    /* 2x */ {JSR,ABS,6},   {AND,IZX,6},   {JAM,IMP,2},   {RLA,IZX,8},   {BIT,ZP,3},       {AND,ZP,3},    {ROL,ZP,5},    {RLA,ZP,5},
             {PLP,IMP,4},   {AND,IMM,2},   {ROL_A,IMP,2}, {ANC,IMM,2},   {BIT,ABS,4},      {AND,ABS,4},   {ROL,ABS,6},   {RLA,ABS,6},
    /* 3x */ {BMI,REL,2},   {AND,IZY,5},   {JAM,IMP,2},   {RLA,IZY,8},   {NOP_READ,ZPX,4}, {AND,ZPX,4},   {ROL,ZPX,6},   {RLA,ZPX,6},
             {SEC,IMP,2},   {AND,ABY,4},   {NOP,IMP,2},   {RLA,ABY,7},   {NOP_READ,ABX,4}, {AND,ABX,4},   {ROL,ABX,7},   {RLA,ABX,7},
    /* 4x */ {RTI,IMP,6},   {EOR,IZX,6},   {JAM,IMP,2},   {SRE,IZX,8},   {NOP_READ,ZP,3},  {EOR,ZP,3},    {LSR,ZP,5},    {SRE,ZP,5},
             {PHA,IMP,3},   {EOR,IMM,2},   {LSR_A,IMP,2}, {ALR,IMM,2},   {JMP,ABS,3},      {EOR,ABS,4},   {LSR,ABS,6},   {SRE,ABS,6},
    /* 5x */ {BVC,REL,2},   {EOR,IZY,5},   {JAM,IMP,2},   {SRE,IZY,8},   {NOP_READ,ZPX,4}, {EOR,ZPX,4},   {LSR,ZPX,6},   {SRE,ZPX,6},
             {CLI,IMP,2},   {EOR,ABY,4},   {NOP,IMP,2},   {SRE,ABY,7},   {NOP_READ,ABX,4}, {EOR,ABX,4},   {LSR,ABX,7},   {SRE,ABX,7},
    /* 6x */ {RTS,IMP,6},   {ADC,IZX,6},   {JAM,IMP,2},   {RRA,IZX,8},   {NOP_READ,ZP,3},  {ADC,ZP,3},    {ROR,ZP,5},    {RRA,ZP,5},
             {PLA,IMP,4},   {ADC,IMM,2},   {ROR_A,IMP,2}, {ARR,IMM,2},   {JMP,IND,5},      {ADC,ABS,4},   {ROR,ABS,6},   {RRA,ABS,6},
    /* 7x */ {BVS,REL,2},   {ADC,IZY,5},   {JAM,IMP,2},   {RRA,IZY,8},   {NOP_READ,ZPX,4}, {ADC,ZPX,4},   {ROR,ZPX,6},   {RRA,ZPX,6},
             {SEI,IMP,2},   {ADC,ABY,4},   {NOP,IMP,2},   {RRA,ABY,7},   {NOP_READ,ABX,4}, {ADC,ABX,4},   {ROR,ABX,7},   {RRA,ABX,7},
    /* 8x */ {NOP_READ,IMM,2}, {STA,IZX,6}, {NOP_READ,IMM,2}, {SAX,IZX,6}, {STY,ZP,3},       {STA,ZP,3},    {STX,ZP,3},    {SAX,ZP,3},
             {DEY,IMP,2},   {NOP_READ,IMM,2}, {TXA,IMP,2}, {ANE,IMM,2},   {STY,ABS,4},      {STA,ABS,4},   {STX,ABS,4},   {SAX,ABS,4},
    /* 9x */ {BCC,REL,2},   {STA,IZY,6},   {JAM,IMP,2},   {SHA,IZY,6},   {STY,ZPX,4},      {STA,ZPX,4},   {STX,ZPY,4},   {SAX,ZPY,4},
             {TYA,IMP,2},   {STA,ABY,5},   {TXS,IMP,2},   {TAS,ABY,5},   {SHY,ABX,5},      {STA,ABX,5},   {SHX,ABY,5},   {SHA,ABY,5},
    /* Ax */ {LDY,IMM,2},   {LDA,IZX,6},   {LDX,IMM,2},   {LAX,IZX,6},   {LDY,ZP,3},       {LDA,ZP,3},    {LDX,ZP,3},    {LAX,ZP,3},
             {TAY,IMP,2},   {LDA,IMM,2},   {TAX,IMP,2},   {LXA,IMM,2},   {LDY,ABS,4},      {LDA,ABS,4},   {LDX,ABS,4},   {LAX,ABS,4},
    /* Bx */ {BCS,REL,2},   {LDA,IZY,5},   {JAM,IMP,2},   {LAX,IZY,5},   {LDY,ZPX,4},      {LDA,ZPX,4},   {LDX,ZPY,4},   {LAX,ZPY,4},
             {CLV,IMP,2},   {LDA,ABY,4},   {TSX,IMP,2},   {LAS,ABY,4},   {LDY,ABX,4},      {LDA,ABX,4},   {LDX,ABY,4},   {LAX,ABY,4},
    /* Cx */ {CPY,IMM,2},   {CMP,IZX,6},   {NOP_READ,IMM,2}, {DCP,IZX,8}, {CPY,ZP,3},       {CMP,ZP,3},    {DEC,ZP,5},    {DCP,ZP,5},
             {INY,IMP,2},   {CMP,IMM,2},   {DEX,IMP,2},   {AXS,IMM,2},   {CPY,ABS,4},      {CMP,ABS,4},   {DEC,ABS,6},   {DCP,ABS,6},
    /* Dx */ {BNE,REL,2},   {CMP,IZY,5},   {JAM,IMP,2},   {DCP,IZY,8},   {NOP_READ,ZPX,4}, {CMP,ZPX,4},   {DEC,ZPX,6},   {DCP,ZPX,6},
             {CLD,IMP,2},   {CMP,ABY,4},   {NOP,IMP,2},   {DCP,ABY,7},   {NOP_READ,ABX,4}, {CMP,ABX,4},   {DEC,ABX,7},   {DCP,ABX,7},
    /* Ex */ {CPX,IMM,2},   {SBC,IZX,6},   {NOP_READ,IMM,2}, {ISC,IZX,8}, {CPX,ZP,3},       {SBC,ZP,3},    {INC,ZP,5},    {ISC,ZP,5},
             {INX,IMP,2},   {SBC,IMM,2},   {NOP,IMP,2},   {SBC,IMM,2},   {CPX,ABS,4},      {SBC,ABS,4},   {INC,ABS,6},   {ISC,ABS,6},
    /* Fx */ {BEQ,REL,2},   {SBC,IZY,5},   {JAM,IMP,2},   {ISC,IZY,8},   {NOP_READ,ZPX,4}, {SBC,ZPX,4},   {INC,ZPX,6},   {ISC,ZPX,6},
             {SED,IMP,2},   {SBC,ABY,4},   {NOP,IMP,2},   {ISC,ABY,7},   {NOP_READ,ABX,4}, {SBC,ABX,4},   {INC,ABX,7},   {ISC,ABX,7}
};

// No 65C02 addition and none of its modes is left.
constexpr bool HoldsOnlyConsoleInstructions() {
    for (const OpcodeCell& cell : kConsoleOpcodeGrid) {
        if (cell.instr >= BRA && cell.instr <= PLY) return false;
        if (cell.mode == kZpInd || cell.mode == kAbsXInd) return false;
    }
    return true;
}
static_assert(HoldsOnlyConsoleInstructions());
static_assert(kConsoleOpcodeGrid[0xA9].cycles == 2 && kConsoleOpcodeGrid[0x85].cycles == 3 &&
              kConsoleOpcodeGrid[0x02].instr == JAM && kConsoleOpcodeGrid[0xEB].instr == SBC);

}  // namespace tp::cpu_internal
