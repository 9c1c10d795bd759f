// Addressing modes, instructions and interrupts, one instruction (or a short
// sequence) at a time from a table of cases.
#include <cstring>
#include <utility>
#include <vector>

#include "machine/CpuSteps.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Masks for the bits of P, ORed together to give a whole status byte: U | N | V | Z is $E2. A case
// that checks P compares the complete byte, so a flag that should stay clear is tested as well.
constexpr int C = 0x01, Z = 0x02, I = 0x04, D = 0x08, B = 0x10, U = 0x20, V = 0x40, N = 0x80;

// -1: not set (in) or not checked (out).
struct Regs {
    // Wider than the 8-bit registers, so that -1 lies outside $00 to $FF and a case can still ask
    // for a register of exactly 0.
    int a = -1, x = -1, y = -1, p = -1, s = -1;
};
using Cells = std::vector<std::pair<int32_t, uint8_t>>;

// One row of a table, carried out and checked by RunCase. Designated initializers have to follow
// the order of declaration, so moving a field here breaks the rows that name it, and a new field
// has to be named at the matching place.
struct Case {
    const char* name = "";
    std::vector<uint8_t> code = {};
    Regs in = {};       // unset: A = X = Y = 0, P = bit 5 only, S = $FD
    // Cells not listed are 0, because Prepare clears RAM and the PRG window before these are
    // written.
    Cells memory = {};  // before
    Regs out = {};
    int32_t pc = -1;  // afterwards
    // Counted from 0, since Prepare resets the counter; with several steps it is their sum, as in
    // 3 + 2 for two instructions.
    int cycles = -1;  // of all steps, penalties included
    // Unlike the registers, a cell has no "not checked" value: each one listed is compared, and a
    // listed 0 shows that a write did not land there.
    Cells expect = {};  // afterwards
    int32_t at = 0x0600;
    // Counts instructions, not bytes. A handler or subroutine reached on the way needs its own
    // opcodes in memory and its own steps.
    int steps = 1;
    bool console = false;  // the console's grid and rules (accurate emulation)
};

// RAM and PRG ROM are written directly; the bus would not let a test write ROM.
uint8_t& Cell(Machine& m, int32_t address) {
    // The 2 KB of RAM repeat up to $1FFF, so $1310 is the same cell as $0310, and $0810 the same
    // as $0010. Two cells in one case must not share their low 11 bits, or the later write
    // replaces the earlier.
    if (address < 0x2000) return m.cpu.ram[address & 0x7FF];
    return test::PrgByte(m, address);
}

// Each byte goes through Cell by itself, so the same call fills RAM or ROM.
void Place(Machine& m, int32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) Cell(m, at + static_cast<int32_t>(i)) = bytes[i];
}

// Brings the machine to the starting state that the defaults in Case rely on. It also clears the
// PRG window, so vectors and handlers must be written after it.
void Prepare(Machine& m, bool console = false) {
    // One machine runs cases under both sets of rules, so the choice is made and the tables are
    // built again for each case. ADC # with D set, for example, costs 3 without the console's
    // rules and 2 with them.
    SetConsoleRules(m.cpu, console);
    BuildOpcodeTables(m.cpu);
    // Without this, a value left by the case before could satisfy an expectation or serve as a
    // pointer.
    std::memset(m.cpu.ram, 0, sizeof m.cpu.ram);
    std::memset(m.cartridge.prgWindowMemory, 0, sizeof m.cartridge.prgWindowMemory);
    m.cpu.a = m.cpu.x = m.cpu.y = 0;
    m.cpu.p = U;
    m.cpu.s = 0xFD;
    m.cpu.cycles = 0;
}

// Runs a case from a clean start: memory, then code, then registers, then the steps, and only then
// the checks. The checks do not stop at a mismatch, so one run reports everything that differs.
void RunCase(Machine& m, const Case& c) {
    // Adds the case's name to each failure below; the line number alone would be the same for
    // every row.
    SCOPED_TRACE(c.name);
    Prepare(m, c.console);
    for (const auto& [address, value] : c.memory) Cell(m, address) = value;
    // Comes after the memory cells, so where the two overlap the code wins.
    Place(m, c.at, c.code);
    // A negative value leaves what Prepare set; 0 is a real value and is written.
    if (c.in.a >= 0) m.cpu.a = static_cast<uint8_t>(c.in.a);
    if (c.in.x >= 0) m.cpu.x = static_cast<uint8_t>(c.in.x);
    if (c.in.y >= 0) m.cpu.y = static_cast<uint8_t>(c.in.y);
    if (c.in.p >= 0) m.cpu.p = static_cast<uint8_t>(c.in.p);
    if (c.in.s >= 0) m.cpu.s = static_cast<uint8_t>(c.in.s);
    m.cpu.pc = c.at;
    for (int i = 0; i < c.steps; ++i) ExecuteOneInstruction(m);

    // Skips whatever the case left at -1. The int parameters also make a failure print registers
    // as numbers rather than as characters.
    auto check = [](const char* what, int want, int got) {
        if (want >= 0) {
            EXPECT_EQ(got, want) << what;
        }
    };
    check("A", c.out.a, m.cpu.a);
    check("X", c.out.x, m.cpu.x);
    check("Y", c.out.y, m.cpu.y);
    check("P", c.out.p, m.cpu.p);
    check("S", c.out.s, m.cpu.s);
    check("PC", c.pc, m.cpu.pc);
    check("cycles", c.cycles, m.cpu.cycles);
    // Read directly from the arrays and not over the bus, so checking has no effect on the
    // machine.
    for (const auto& [address, value] : c.expect)
        EXPECT_EQ(Cell(m, address), value) << "memory at $" << std::hex << address;
}

// The cases share one machine and depend on Prepare to separate them. State that Prepare does not
// reset passes from one row to the next, so an instruction that changes more than registers,
// memory and cycles may need a line there.
void RunCases(Machine& m, const std::vector<Case>& cases) {
    for (const Case& c : cases) RunCase(m, c);
}

// Empty fixtures like this one only give a group its own suite name; the machine m is inherited.
class CpuCosts : public test::MachineTest {};

TEST_F(CpuCosts, ImmediateZeroPageStoresAndTheNopsWithModes) {
    // The length of a NOP shows in where PC ends. $04 and $9E move on by one byte here, so what
    // would be an operand is the next opcode: after $04 the byte $E8 runs as INX, which is why X
    // becomes 1 and the cost is 3 + 2. For BIT #, $01 AND $C0 is 0 and sets Z, while bits 7 and 6
    // of $C0 give N and V.
    RunCases(m, {
        {.name = "LDA # costs 3", .code = {0xA9, 0x42}, .out = {.a = 0x42, .p = U}, .pc = 0x602, .cycles = 3},
        {.name = "BIT # costs 2 and takes N, V from the operand",
         .code = {0x89, 0xC0}, .in = {.a = 0x01}, .out = {.p = U | N | V | Z}, .pc = 0x602, .cycles = 2},
        {.name = "STA zp costs 2", .code = {0x85, 0x10}, .in = {.a = 7}, .cycles = 2, .expect = {{0x10, 7}}},
        {.name = "STX zp costs 2", .code = {0x86, 0x10}, .in = {.x = 7}, .cycles = 2, .expect = {{0x10, 7}}},
        {.name = "STY zp costs 2", .code = {0x84, 0x10}, .in = {.y = 7}, .cycles = 2, .expect = {{0x10, 7}}},
        {.name = "NOP $04 costs 3, then its operand byte runs as INX",
         .code = {0x04, 0xE8}, .out = {.x = 1}, .pc = 0x602, .cycles = 3 + 2, .steps = 2},
        {.name = "NOP $9E costs 5 and reads nothing", .code = {0x9E, 0xFF, 0xFF}, .pc = 0x601, .cycles = 5},
        {.name = "NOP $02 costs 2", .code = {0x02}, .pc = 0x601, .cycles = 2},
    });
}

class CpuAddressing : public test::MachineTest {};

// A page is crossed when indexing changes the high byte: $12F0 + $20 = $1310 does, $1200 + $20 =
// $1220 does not. Loads then pay one cycle more, 5 instead of 4, while stores and
// read-modify-write instructions have a fixed cost of 5 and 7 for abs,X.
TEST_F(CpuAddressing, PageCrossingChargesOnlyTheReadingInstructions) {
    // For (zp),Y the pointer at $80 holds $12F0 and Y is added to it afterwards, so it can cross:
    // $12F5 costs 5 and $1310 costs 6. For (zp,X) the index only picks the pointer, here $80 + 2 =
    // $82, and the address read from it is used unchanged, so there is nothing to cross. ADC pays
    // separately for the page and for binary mode.
    RunCases(m, {
        {.name = "LDA abs,X across a page",
         .code = {0xBD, 0xF0, 0x12}, .in = {.x = 0x20}, .memory = {{0x1310, 0x99}}, .out = {.a = 0x99},
         .pc = 0x603, .cycles = 5},
        {.name = "LDA abs,X within a page",
         .code = {0xBD, 0x00, 0x12}, .in = {.x = 0x20}, .memory = {{0x1220, 0x01}}, .out = {.a = 0x01}, .cycles = 4},
        {.name = "STA abs,X across a page pays nothing",
         .code = {0x9D, 0xF0, 0x12}, .in = {.a = 0x42, .x = 0x20}, .cycles = 5, .expect = {{0x1310, 0x42}}},
        {.name = "LDA abs,Y across a page",
         .code = {0xB9, 0xF0, 0x12}, .in = {.y = 0x20}, .memory = {{0x1310, 0x98}}, .out = {.a = 0x98}, .cycles = 5},
        {.name = "STA abs,Y across a page pays nothing",
         .code = {0x99, 0xF0, 0x12}, .in = {.a = 3, .y = 0x20}, .cycles = 5, .expect = {{0x1310, 3}}},
        {.name = "LDX abs,Y across a page", .code = {0xBE, 0xF0, 0x12}, .in = {.y = 0x20}, .cycles = 5},
        {.name = "LDY abs,X across a page", .code = {0xBC, 0xF0, 0x12}, .in = {.x = 0x20}, .cycles = 5},
        {.name = "BIT abs,X across a page", .code = {0x3C, 0xF0, 0x12}, .in = {.x = 0x20}, .cycles = 5},
        {.name = "ASL abs,X across a page pays nothing",
         .code = {0x1E, 0xF0, 0x12}, .in = {.x = 0x20}, .memory = {{0x1310, 0x81}}, .out = {.p = U | C},
         .cycles = 7, .expect = {{0x1310, 0x02}}},
        {.name = "INC abs,X across a page pays nothing",
         .code = {0xFE, 0xF0, 0x12}, .in = {.x = 0x20}, .cycles = 7, .expect = {{0x1310, 0x01}}},
        {.name = "ADC abs,X across a page in binary mode: base, page, binary",
         .code = {0x7D, 0xF0, 0x12}, .in = {.a = 1, .x = 0x20}, .memory = {{0x1310, 1}}, .out = {.a = 2},
         .cycles = 4 + 1 + 1},
        {.name = "LDA (zp),Y across a page",
         .code = {0xB1, 0x80}, .in = {.y = 0x20}, .memory = {{0x80, 0xF0}, {0x81, 0x12}, {0x1310, 0x77}},
         .out = {.a = 0x77}, .pc = 0x602, .cycles = 6},
        {.name = "LDA (zp),Y within a page",
         .code = {0xB1, 0x80}, .in = {.y = 0x05}, .memory = {{0x80, 0xF0}, {0x81, 0x12}, {0x12F5, 0x76}},
         .out = {.a = 0x76}, .cycles = 5},
        {.name = "STA (zp),Y across a page pays nothing",
         .code = {0x91, 0x80}, .in = {.a = 0x42, .y = 0x20}, .memory = {{0x80, 0xF0}, {0x81, 0x12}}, .cycles = 6,
         .expect = {{0x1310, 0x42}}},
        {.name = "LDA (zp,X) never pays",
         .code = {0xA1, 0x80}, .in = {.x = 0x02}, .memory = {{0x82, 0xFF}, {0x83, 0x12}}, .cycles = 6},
    });
}

// Several cases put a second value where the other behaviour would look, so a wrong address gives
// a wrong result and not an accidental pass. In zp,Y, $F0 + $20 is cut to $10, and $0110 holds a
// different byte. For a pointer at $FF the high byte comes from $0100, giving $0234; taking it
// from $0000 would lead to $0534 and load $55.
TEST_F(CpuAddressing, NothingWrapsButTheZeroPageIndex) {
    // Absolute indexing is not cut to 16 bits: $FFFF + 1 is $10000, which reads 0 and drops
    // writes, so the $99 at $0000 must not turn up in A and a store must leave that cell at 0.
    // Branch offsets are signed and count from the byte after the operand: $0602 - 2 = $0600, and
    // $0602 + $7F = $0681.
    RunCases(m, {
        {.name = "LDX zp,Y stays in page zero",
         .code = {0xB6, 0xF0}, .in = {.y = 0x20}, .memory = {{0x0010, 0x5E}, {0x0110, 0x11}}, .out = {.x = 0x5E},
         .cycles = 4},
        {.name = "LDA zp,X stays in page zero",
         .code = {0xB5, 0xF0}, .in = {.x = 0x20}, .memory = {{0x0010, 0x3C}}, .out = {.a = 0x3C}},
        {.name = "LDA (zp,X) wraps the pointer's place in page zero",
         .code = {0xA1, 0xF0}, .in = {.x = 0x10}, .memory = {{0x00, 0x34}, {0x01, 0x02}, {0x0234, 0x66}},
         .out = {.a = 0x66}},
        {.name = "LDA ($FF,X) takes the high byte from $0100",
         .code = {0xA1, 0xFF}, .in = {.x = 0},
         .memory = {{0xFF, 0x34}, {0x100, 0x02}, {0x00, 0x05}, {0x0234, 0x77}, {0x0534, 0x55}}, .out = {.a = 0x77},
         .pc = 0x602, .cycles = 6},
        {.name = "LDA ($FF),Y takes the high byte from $0100",
         .code = {0xB1, 0xFF}, .in = {.y = 1},
         .memory = {{0xFF, 0x34}, {0x100, 0x02}, {0x00, 0x05}, {0x0235, 0x78}, {0x0535, 0x55}}, .out = {.a = 0x78}},
        {.name = "JMP ($12FF) takes the high byte from $1300",
         .code = {0x6C, 0xFF, 0x12}, .memory = {{0x12FF, 0x34}, {0x1300, 0xC2}, {0x1200, 0x80}}, .pc = 0xC234,
         .cycles = 5},
        {.name = "JMP ($1200,X) jumps to the word at $1200 + X",
         .code = {0x7C, 0x00, 0x12}, .in = {.x = 4}, .memory = {{0x1204, 0x78}, {0x1205, 0xC5}}, .pc = 0xC578,
         .cycles = 6},
        {.name = "LDA $FFFF,X addresses $10000, which reads 0",
         .code = {0xBD, 0xFF, 0xFF}, .in = {.a = 0x55, .x = 1}, .memory = {{0x0000, 0x99}}, .out = {.a = 0, .p = U | Z},
         .cycles = 5},
        {.name = "STA $FFFF,X writes nowhere, not to $0000",
         .code = {0x9D, 0xFF, 0xFF}, .in = {.a = 0x55, .x = 1}, .expect = {{0x0000, 0x00}}},
        {.name = "branch offset $FE goes back two bytes", .code = {0xF0, 0xFE}, .in = {.p = U | Z}, .pc = 0x600},
        {.name = "branch offset $7F goes 127 forward", .code = {0xF0, 0x7F}, .in = {.p = U | Z}, .pc = 0x602 + 0x7F},
    });
}

class CpuArithmetic : public test::MachineTest {};

// SBC adds the operand's complement and the carry, so C = 1 means no borrow. $50 - $F0 becomes $50
// + $0F + 1 = $60 without a carry out, and $50 - $B0 becomes $50 + $4F + 1 = $A0, where two
// positive values give a negative one and set V. Compares subtract without using the carry or
// changing the register, and leave V alone: the $00 with $01 case starts with V set to show it.
TEST_F(CpuArithmetic, BinaryAddSubtractAndCompare) {
    RunCases(m, {
        {.name = "ADC $50 + $50 overflows, one cycle more than the table",
         .code = {0x69, 0x50}, .in = {.a = 0x50}, .out = {.a = 0xA0, .p = U | V | N}, .cycles = 4},
        {.name = "ADC $FF + $01 carries out to zero",
         .code = {0x69, 0x01}, .in = {.a = 0xFF}, .out = {.a = 0x00, .p = U | Z | C}},
        {.name = "ADC adds the carry", .code = {0x69, 0x01}, .in = {.a = 0x01, .p = U | C}, .out = {.a = 0x03, .p = U}},
        {.name = "SBC $50 - $F0 borrows",
         .code = {0xE9, 0xF0}, .in = {.a = 0x50, .p = U | C}, .out = {.a = 0x60, .p = U}, .cycles = 4},
        {.name = "SBC $50 - $B0 overflows",
         .code = {0xE9, 0xB0}, .in = {.a = 0x50, .p = U | C}, .out = {.a = 0xA0, .p = U | V | N}},
        {.name = "CMP equal", .code = {0xC9, 0x42}, .in = {.a = 0x42}, .out = {.a = 0x42, .p = U | Z | C}},
        {.name = "CMP $00 with $01", .code = {0xC9, 0x01}, .in = {.a = 0x00, .p = U | V}, .out = {.p = U | V | N}},
        {.name = "CPX greater", .code = {0xE0, 0x10}, .in = {.x = 0x20}, .out = {.p = U | C}},
        {.name = "CPY zp", .code = {0xC4, 0x10}, .in = {.y = 0x80}, .memory = {{0x10, 0x80}}, .out = {.p = U | Z | C}},
    });
}

// The adjustment works on the binary result as a whole and drops its carry;
// decimal mode costs exactly the table's cycles.
TEST_F(CpuArithmetic, DecimalAddSubtract) {
    // The digits are judged after the binary addition. $09 + $01 = $0A becomes $10, and $99 + $01
    // = $9A becomes $00 with C set. $19 + $28 = $41 has no digit above 9 and stays. $90 + $90 =
    // $120 is cut to $20, and C ends clear. Subtraction goes the other way: $50 - $25 = $2B
    // becomes $25, and $00 - $01 = $FF becomes $99 with C clear for the borrow.
    RunCases(m, {
        {.name = "$09 + $01", .code = {0x69, 0x01}, .in = {.a = 0x09, .p = U | D}, .out = {.a = 0x10, .p = U | D},
         .cycles = 3},
        {.name = "$99 + $01", .code = {0x69, 0x01}, .in = {.a = 0x99, .p = U | D},
         .out = {.a = 0x00, .p = U | D | Z | C}},
        {.name = "$19 + $28", .code = {0x69, 0x28}, .in = {.a = 0x19, .p = U | D}, .out = {.a = 0x41, .p = U | D}},
        {.name = "$90 + $90", .code = {0x69, 0x90}, .in = {.a = 0x90, .p = U | D},
         .out = {.a = 0x20, .p = U | D | V}},
        {.name = "$50 - $25", .code = {0xE9, 0x25}, .in = {.a = 0x50, .p = U | D | C},
         .out = {.a = 0x25, .p = U | D | C}, .cycles = 3},
        {.name = "$00 - $01", .code = {0xE9, 0x01}, .in = {.a = 0x00, .p = U | D | C},
         .out = {.a = 0x99, .p = U | D | N}},
    });
}

// Checks two internal values that Case has no fields for, hence the steps by hand. The three
// instructions form a chain: each uses the A and C left by the one before, so they cannot be
// reordered.
TEST_F(CpuArithmetic, KeepsOperandAndSum) {
    Prepare(m);
    Place(m, 0x600, {0x69, 0x01, 0xE9, 0x0F, 0xC9, 0x01});
    m.cpu.pc = 0x600;
    m.cpu.a = 0xFF;
    m.cpu.p = U | C;
    ExecuteOneInstruction(m);
    // $FF + $01 + 1 = $101: the sum keeps its ninth bit, although A holds only $01.
    EXPECT_EQ(m.cpu.sumValue, 0x101);
    EXPECT_EQ(m.cpu.operandValue, 0x01);
    ExecuteOneInstruction(m);  // $01 - $0F with C = 1 gives $F2
    EXPECT_EQ(m.cpu.operandValue, 0xF0) << "SBC keeps the complemented operand";
    EXPECT_EQ(m.cpu.sumValue, 0xF2);
    // A is $F2 by now, and $F2 - $01 = $F1. The compare leaves its result where the other two left
    // their operand.
    ExecuteOneInstruction(m);
    EXPECT_EQ(m.cpu.operandValue, 0xF1) << "CMP keeps its 8-bit result";
}

class CpuReadModifyWrite : public test::MachineTest {};

// The ROM cases tell the computed value from the one read back. INC of $FF would compute $00 and
// set Z, but the cell still reads $FF, so N is set instead; DEC of $01 would compute 0, but $01 is
// read back and neither flag is set.
TEST_F(CpuReadModifyWrite, IncrementsShiftsAndRotates) {
    // Rotates pass through C: ROR of $01 with C = 1 moves the carry into bit 7 and bit 0 into C,
    // giving $80 with C set. LSR shifts a 0 into bit 7, so it has to clear an N that was set
    // before. LSR abs,X costs 7 even without crossing a page.
    RunCases(m, {
        {.name = "INC on ROM writes in vain and takes Z, N from the value read back",
         .code = {0xEE, 0x00, 0x80}, .memory = {{0x8000, 0xFF}}, .out = {.p = U | N}, .cycles = 6,
         .expect = {{0x8000, 0xFF}}},
        {.name = "DEC on ROM", .code = {0xCE, 0x00, 0x80}, .memory = {{0x8000, 0x01}}, .out = {.p = U},
         .expect = {{0x8000, 0x01}}},
        {.name = "INC zp", .code = {0xE6, 0x10}, .memory = {{0x10, 0x7F}}, .out = {.p = U | N}, .cycles = 5,
         .expect = {{0x10, 0x80}}},
        {.name = "DEC zp to zero", .code = {0xC6, 0x10}, .memory = {{0x10, 0x01}}, .out = {.p = U | Z},
         .expect = {{0x10, 0x00}}},
        {.name = "ROR A with C = 1", .code = {0x6A}, .in = {.a = 0x01, .p = U | C}, .out = {.a = 0x80, .p = U | C | N},
         .cycles = 2},
        {.name = "ROL zp with C = 1", .code = {0x26, 0x10}, .in = {.p = U | C}, .memory = {{0x10, 0x80}},
         .out = {.p = U | C}, .expect = {{0x10, 0x01}}},
        {.name = "LSR A never leaves N", .code = {0x4A}, .in = {.a = 0x81, .p = U | N},
         .out = {.a = 0x40, .p = U | C}},
        {.name = "ASL zp", .code = {0x06, 0x10}, .memory = {{0x10, 0x40}}, .out = {.p = U | N},
         .expect = {{0x10, 0x80}}},
        {.name = "LSR abs,X", .code = {0x5E, 0x00, 0x02}, .in = {.x = 1}, .memory = {{0x201, 0x01}},
         .out = {.p = U | Z | C}, .cycles = 7, .expect = {{0x201, 0x00}}},
    });
}

class CpuBranches : public test::MachineTest {};

// The target is the address after the branch plus the offset, $0602 + $10 = $0612. A branch not
// taken costs 2; BNE and BPL stay at 2 when taken, the others go to 3. From $06F0 the target is
// $06F2 + $20 = $0712, in another page and still 3 cycles. The console's rules count differently
// and have their own cases below.
TEST_F(CpuBranches, TakenCostsOneMoreExceptBneAndBpl) {
    RunCases(m, {
        {.name = "BNE taken", .code = {0xD0, 0x10}, .pc = 0x612, .cycles = 2},
        {.name = "BPL taken", .code = {0x10, 0x10}, .pc = 0x612, .cycles = 2},
        {.name = "BEQ taken", .code = {0xF0, 0x10}, .in = {.p = U | Z}, .pc = 0x612, .cycles = 3},
        {.name = "BMI taken", .code = {0x30, 0x10}, .in = {.p = U | N}, .pc = 0x612, .cycles = 3},
        {.name = "BCC taken", .code = {0x90, 0x10}, .pc = 0x612, .cycles = 3},
        {.name = "BCS taken", .code = {0xB0, 0x10}, .in = {.p = U | C}, .pc = 0x612, .cycles = 3},
        {.name = "BVC taken", .code = {0x50, 0x10}, .pc = 0x612, .cycles = 3},
        {.name = "BVS taken", .code = {0x70, 0x10}, .in = {.p = U | V}, .pc = 0x612, .cycles = 3},
        {.name = "BRA", .code = {0x80, 0x10}, .in = {.p = 0xFF}, .pc = 0x612, .cycles = 3},
        {.name = "BEQ not taken", .code = {0xF0, 0x10}, .pc = 0x602, .cycles = 2},
        {.name = "BNE not taken", .code = {0xD0, 0x10}, .in = {.p = U | Z}, .pc = 0x602, .cycles = 2},
        {.name = "no page-crossing cycle", .code = {0xF0, 0x20}, .in = {.p = U | Z}, .pc = 0x712, .cycles = 3,
         .at = 0x6F0},
    });
}

class CpuStack : public test::MachineTest {};

// JSR pushes the address of its own last byte, high byte first: from $C000 that is $C002, and RTS
// adds 1 to reach $C003. RTI adds nothing, so $1234 on the stack is where it goes. BRK also pushes
// $C002, skipping the byte after its opcode.
TEST_F(CpuStack, SubroutinesAndTheBBit) {
    // The BRK vector, low byte first: $D000.
    const Cells vector = {{0xFFFE, 0x00}, {0xFFFF, 0xD0}};
    Cells brkThenPhp = vector;
    brkThenPhp.push_back({0xD000, 0x08});
    // A push writes at $0100 + S and then lowers S; a pull raises S first. S wraps within its 8
    // bits, so a push at S = 0 leaves $FF, and a pull at $FF reads $0100. Pulling P forces bit 5
    // on, which is why $00 comes back as U, and B alone as U | B.
    RunCases(m, {
        {.name = "JSR at $C000 pushes $C0 then $02",
         .code = {0x20, 0x00, 0xC1}, .out = {.s = 0xFB}, .pc = 0xC100, .cycles = 6,
         .expect = {{0x1FD, 0xC0}, {0x1FC, 0x02}}, .at = 0xC000},
        {.name = "RTS continues at $C003",
         .code = {0x20, 0x00, 0xC1}, .memory = {{0xC100, 0x60}}, .out = {.s = 0xFD}, .pc = 0xC003, .cycles = 12,
         .at = 0xC000, .steps = 2},
        {.name = "BRK pushes $C0, $02 and P without B, then sets I and B",
         .code = {0x00, 0xFF}, .in = {.p = U | C}, .memory = vector, .out = {.p = U | C | I | B, .s = 0xFA},
         .pc = 0xD000, .cycles = 7, .expect = {{0x1FD, 0xC0}, {0x1FC, 0x02}, {0x1FB, U | C}}, .at = 0xC000},
        {.name = "PHP after BRK pushes B set",
         .code = {0x00, 0xFF}, .memory = brkThenPhp, .out = {.s = 0xF9}, .cycles = 10,
         .expect = {{0x1FA, U | I | B}}, .at = 0xC000, .steps = 2},
        {.name = "PHP pushes P as it stands", .code = {0x08}, .in = {.p = U | C}, .out = {.s = 0xFC}, .cycles = 3,
         .expect = {{0x1FD, U | C}}},
        {.name = "PLP of $00 leaves bit 5 only", .code = {0x28}, .in = {.p = 0xFF, .s = 0xFC},
         .memory = {{0x1FD, 0x00}}, .out = {.p = U, .s = 0xFD}, .cycles = 4},
        {.name = "PLP keeps B", .code = {0x28}, .in = {.s = 0xFC}, .memory = {{0x1FD, 0xFF}}, .out = {.p = 0xFF}},
        {.name = "RTI pulls P and the exact return address",
         .code = {0x40}, .in = {.s = 0xFA}, .memory = {{0x1FB, B}, {0x1FC, 0x34}, {0x1FD, 0x12}},
         .out = {.p = U | B, .s = 0xFD}, .pc = 0x1234, .cycles = 6},
        {.name = "a push at S = 0 writes $0100", .code = {0x48}, .in = {.a = 0x42, .s = 0x00}, .out = {.s = 0xFF},
         .expect = {{0x100, 0x42}}},
        {.name = "a pull at S = $FF reads $0100", .code = {0x68}, .in = {.s = 0xFF}, .memory = {{0x100, 0x80}},
         .out = {.a = 0x80, .p = U | N, .s = 0x00}, .cycles = 4},
    });
}

class CpuTransfers : public test::MachineTest {};

// The values are chosen so that a changed flag would show: TXS moves a 0, and Z must still stay
// clear, while the other transfers move 0 or a value with bit 7 set and must set Z or N.
TEST_F(CpuTransfers, OnlyTxsLeavesTheFlags) {
    RunCases(m, {
        {.name = "TXS", .code = {0x9A}, .in = {.x = 0x00}, .out = {.p = U, .s = 0x00}},
        {.name = "TSX", .code = {0xBA}, .in = {.s = 0x80}, .out = {.x = 0x80, .p = U | N}},
        {.name = "TAY", .code = {0xA8}, .in = {.a = 0x00, .y = 5}, .out = {.y = 0, .p = U | Z}},
        {.name = "TXA", .code = {0x8A}, .in = {.x = 0x90}, .out = {.a = 0x90, .p = U | N}},
    });
}

class Cpu65C02 : public test::MachineTest {};

// Pairs such as PHX and PLY use different registers, so the value can only have arrived through
// the stack, and the pull sets Z or N from it. The (zp) mode reads its pointer without an index:
// $80 and $81 hold $0234.
TEST_F(Cpu65C02, AdditionsAreExecuted) {
    RunCases(m, {
        {.name = "INC A", .code = {0x1A}, .in = {.a = 0xFF}, .out = {.a = 0x00, .p = U | Z}, .pc = 0x601, .cycles = 2},
        {.name = "DEC A", .code = {0x3A}, .in = {.a = 0x00}, .out = {.a = 0xFF, .p = U | N}, .cycles = 2},
        {.name = "PHX then PLY", .code = {0xDA, 0x7A}, .in = {.x = 0x80}, .out = {.y = 0x80, .p = U | N, .s = 0xFD},
         .cycles = 3 + 4, .expect = {{0x1FD, 0x80}}, .steps = 2},
        {.name = "PHY then PLX", .code = {0x5A, 0xFA}, .in = {.x = 0x55, .y = 0x00},
         .out = {.x = 0x00, .p = U | Z, .s = 0xFD}, .cycles = 3 + 4, .steps = 2},
        {.name = "ORA (zp)", .code = {0x12, 0x80}, .in = {.a = 0xF0},
         .memory = {{0x80, 0x34}, {0x81, 0x02}, {0x234, 0x0F}}, .out = {.a = 0xFF, .p = U | N}, .pc = 0x602,
         .cycles = 3},
        {.name = "STA (zp)", .code = {0x92, 0x80}, .in = {.a = 0x5A}, .memory = {{0x80, 0x34}, {0x81, 0x02}},
         .cycles = 3, .expect = {{0x234, 0x5A}}},
        {.name = "BIT zp,X", .code = {0x34, 0x10}, .in = {.a = 0x40, .x = 1}, .memory = {{0x11, 0x40}},
         .out = {.p = U | V}, .cycles = 4},
        {.name = "BRA", .code = {0x80, 0xFE}, .pc = 0x600, .cycles = 3},
        {.name = "JMP (abs,X)", .code = {0x7C, 0x00, 0x12}, .in = {.x = 2}, .memory = {{0x1202, 0x00}, {0x1203, 0x90}},
         .pc = 0x9000},
    });
}

class CpuInterrupts : public test::MachineTest {
protected:
    void SetUp() override {
        // Has to come first, because it clears the PRG window and would wipe out the vectors
        // written below.
        Prepare(m);
        Cell(m, 0xFFFA) = 0x00;
        Cell(m, 0xFFFB) = 0x90;  // NMI at $9000
        Cell(m, 0xFFFE) = 0x00;
        Cell(m, 0xFFFF) = 0xA0;  // IRQ at $A000
        // High and low byte differ, so the pushed bytes also show their order: $06 at $01FD, $02
        // at $01FC.
        m.cpu.pc = 0x0602;
        m.cpu.s = 0xFD;
    }
};

TEST_F(CpuInterrupts, IrqWithISetChangesNothing) {
    m.cpu.p = U | I | C;
    m.cpu.a = 1, m.cpu.x = 2, m.cpu.y = 3;
    // A copy of all of RAM, so that a push anywhere would be noticed, not only one at the current
    // stack position.
    uint8_t ramBefore[sizeof m.cpu.ram];
    std::memcpy(ramBefore, m.cpu.ram, sizeof m.cpu.ram);
    TakeIrq(m);
    EXPECT_EQ(m.cpu.pc, 0x0602);
    EXPECT_EQ(m.cpu.p, U | I | C);
    EXPECT_EQ(m.cpu.s, 0xFD);
    EXPECT_EQ(m.cpu.cycles, 0);
    EXPECT_EQ(std::memcmp(ramBefore, m.cpu.ram, sizeof m.cpu.ram), 0);
}

TEST_F(CpuInterrupts, IrqWithIClearPushesAndVectors) {
    m.cpu.p = U | B | C;
    TakeIrq(m);
    EXPECT_EQ(m.cpu.pc, 0xA000);
    EXPECT_EQ(m.cpu.p, U | B | C | I) << "B is left as it was";
    EXPECT_EQ(m.cpu.s, 0xFA);
    EXPECT_EQ(m.cpu.ram[0x1FD], 0x06);
    EXPECT_EQ(m.cpu.ram[0x1FC], 0x02);
    EXPECT_EQ(m.cpu.ram[0x1FB], U | B | C);
    EXPECT_EQ(m.cpu.cycles, 7);
}

// Goes the whole way round: an instruction, the NMI, the handler's RTI, and the instruction the
// NMI held up.
TEST_F(CpuInterrupts, NmiIsTakenWithISetAndReturnsToTheNextInstruction) {
    Place(m, 0x0600, {0xA9, 0x01, 0xE8});  // LDA #1, then INX where the NMI returns
    Place(m, 0x9000, {0x40});               // RTI
    m.cpu.pc = 0x0600;
    m.cpu.p = U | I;
    ExecuteOneInstruction(m);
    // Drops the cost of the LDA, so that the 7 checked below belongs to the NMI alone.
    m.cpu.cycles = 0;
    TakeNmi(m);
    EXPECT_EQ(m.cpu.pc, 0x9000);
    EXPECT_EQ(m.cpu.s, 0xFA);
    EXPECT_EQ(m.cpu.ram[0x1FD], 0x06);
    EXPECT_EQ(m.cpu.ram[0x1FC], 0x02);
    EXPECT_EQ(m.cpu.ram[0x1FB], U | I);
    EXPECT_EQ(m.cpu.cycles, 7);
    ExecuteOneInstruction(m);  // RTI
    EXPECT_EQ(m.cpu.pc, 0x0602);
    EXPECT_EQ(m.cpu.p, U | I);
    // Only the INX at $0602 can make X 1, so this proves that execution goes on exactly where it
    // was interrupted.
    ExecuteOneInstruction(m);
    EXPECT_EQ(m.cpu.x, 1);
}

}  // namespace
}  // namespace tp

namespace tp {
namespace {

// The console's rules where nestest does not reach: its unstable opcodes,
// JAM, branches into another page, the status pushed and pulled, binary
// mode under D and addresses past $FFFF.
class CpuConsoleRules : public test::MachineTest {};

// The unstable stores AND their value with the base's high byte + 1: $FF AND $F3 AND $05 = $01.
// When the index crosses a page, that value also becomes the high byte of the address, so $04F0 +
// $20 writes to $0110 and $0510 stays 0. TAS sets S to $F7 AND $3F = $37 and stores $37 AND $05 =
// $05; LAS loads $3C AND $F5 = $34. JAM leaves PC in place and costs 2 at each of its three steps.
TEST_F(CpuConsoleRules, WhatNestestDoesNotCover) {
    // Branches into another page cost 4: $06F2 + $10 = $0702, and $0602 - $80 = $0582. Addresses
    // wrap at 16 bits, so $FFFF + 2 reads $0001; a pointer at $FF takes its high byte from $00. A
    // store whose final address is $4014 adds 513 cycles, also when indexing leads there, as $4000
    // + $14 does. The cases for $4015, $0014 and the plain rules mark the limits of that charge;
    // the last of these leaves console unset on purpose.
    RunCases(m, {
        {.name = "SHA abs,Y stores A AND X AND the base's high byte + 1",
         .code = {0x9F, 0x00, 0x04}, .in = {.a = 0xFF, .x = 0xF3, .y = 0x10}, .cycles = 5,
         .expect = {{0x0410, 0x01}}, .console = true},
        {.name = "SHA abs,Y across a page writes into the page of the value",
         .code = {0x9F, 0xF0, 0x04}, .in = {.a = 0xFF, .x = 0x03, .y = 0x20}, .cycles = 5,
         .expect = {{0x0110, 0x01}, {0x0510, 0x00}}, .console = true},
        {.name = "SHA (zp),Y", .code = {0x93, 0x40}, .in = {.a = 0x0F, .x = 0xFF, .y = 0x01},
         .memory = {{0x40, 0x00}, {0x41, 0x04}}, .cycles = 6, .expect = {{0x0401, 0x05}}, .console = true},
        {.name = "SHX abs,Y", .code = {0x9E, 0x00, 0x04}, .in = {.x = 0xFF, .y = 0x05}, .cycles = 5,
         .expect = {{0x0405, 0x05}}, .console = true},
        {.name = "SHY abs,X", .code = {0x9C, 0x00, 0x04}, .in = {.x = 0x05, .y = 0xFF}, .cycles = 5,
         .expect = {{0x0405, 0x05}}, .console = true},
        {.name = "TAS abs,Y: S = A AND X, stored AND the high byte + 1",
         .code = {0x9B, 0x00, 0x04}, .in = {.a = 0xF7, .x = 0x3F, .y = 0x05}, .out = {.s = 0x37}, .cycles = 5,
         .expect = {{0x0405, 0x05}}, .console = true},
        {.name = "LAS abs,Y across a page: A = X = S = M AND S",
         .code = {0xBB, 0xF0, 0x04}, .in = {.y = 0x20, .s = 0xF5}, .memory = {{0x0510, 0x3C}},
         .out = {.a = 0x34, .x = 0x34, .p = U, .s = 0x34}, .cycles = 5, .console = true},
        {.name = "ANE #: (A OR $EE) AND X AND M", .code = {0x8B, 0x0F}, .in = {.a = 0x00, .x = 0xFF},
         .out = {.a = 0x0E, .p = U}, .cycles = 2, .console = true},
        {.name = "LXA #: A = X = M", .code = {0xAB, 0x5A}, .in = {.a = 0x00}, .out = {.a = 0x5A, .x = 0x5A, .p = U},
         .cycles = 2, .console = true},
        {.name = "JAM stays on its opcode", .code = {0x02, 0xE8}, .out = {.x = 0}, .pc = 0x600, .cycles = 6,
         .steps = 3, .console = true},
        {.name = "a taken BNE costs 3", .code = {0xD0, 0x10}, .pc = 0x612, .cycles = 3, .console = true},
        {.name = "a taken BPL into the next page costs 4", .code = {0x10, 0x10}, .pc = 0x0702, .cycles = 4,
         .at = 0x06F0, .console = true},
        {.name = "a taken BEQ back into the page before costs 4", .code = {0xF0, 0x80}, .in = {.p = U | Z},
         .pc = 0x0582, .cycles = 4, .console = true},
        {.name = "a branch not taken costs 2", .code = {0xF0, 0x10}, .pc = 0x602, .cycles = 2, .console = true},
        {.name = "PHP pushes B and bit 5; PLP loads neither B", .code = {0x08, 0x28}, .in = {.p = C | U},
         .out = {.p = C | U}, .expect = {{0x01FD, C | B | U}}, .steps = 2, .console = true},
        {.name = "PLP of $FF leaves B out", .code = {0x28}, .in = {.s = 0xFC}, .memory = {{0x01FD, 0xFF}},
         .out = {.p = 0xEF}, .console = true},
        {.name = "BRK pushes B and bit 5, sets only I",
         .code = {0x00}, .in = {.p = U}, .memory = {{0xFFFE, 0x00}, {0xFFFF, 0x90}}, .out = {.p = U | I, .s = 0xFA},
         .pc = 0x9000, .cycles = 7, .expect = {{0x01FB, B | U}}, .console = true},
        {.name = "ADC with D set adds in binary, at the table's cost",
         .code = {0x69, 0x01}, .in = {.a = 0x09, .p = U | D}, .out = {.a = 0x0A, .p = U | D}, .cycles = 2,
         .console = true},
        {.name = "SBC with D set subtracts in binary", .code = {0xE9, 0x01}, .in = {.a = 0x00, .p = U | D | C},
         .out = {.a = 0xFF, .p = U | D | N}, .cycles = 2, .console = true},
        {.name = "LDA $FFFF,X wraps to the zero page", .code = {0xBD, 0xFF, 0xFF}, .in = {.x = 2},
         .memory = {{0x0001, 0x77}}, .out = {.a = 0x77}, .cycles = 5, .console = true},
        {.name = "LDA ($FF),Y with the pointer and the index wrapping", .code = {0xB1, 0xFF}, .in = {.y = 0x02},
         .memory = {{0x00FF, 0xFF}, {0x0000, 0xFF}, {0x0001, 0x66}}, .out = {.a = 0x66}, .cycles = 6,
         .console = true},
        {.name = "STA $4014 waits out the sprite DMA", .code = {0x8D, 0x14, 0x40}, .in = {.a = 0x02},
         .cycles = 4 + 513, .console = true},
        {.name = "STA $4000,X reaching $4014 waits it out too", .code = {0x9D, 0x00, 0x40},
         .in = {.a = 0x02, .x = 0x14}, .cycles = 5 + 513, .console = true},
        {.name = "STY $4014 waits it out", .code = {0x8C, 0x14, 0x40}, .in = {.y = 0x02}, .cycles = 4 + 513,
         .console = true},
        {.name = "without the console's rules STA $4014 costs what any store does", .code = {0x8D, 0x14, 0x40},
         .in = {.a = 0x02}, .cycles = 4},
        {.name = "STA $4015 beside it does not", .code = {0x8D, 0x15, 0x40}, .cycles = 4, .console = true},
        {.name = "STA $0014 (a RAM mirror's $14, not the port) does not", .code = {0x8D, 0x14, 0x00},
         .in = {.a = 0x02}, .cycles = 4, .expect = {{0x0014, 0x02}}, .console = true},
        {.name = "NOP abs,X reads across a page at a cycle more", .code = {0x1C, 0xF0, 0x12}, .in = {.x = 0x20},
         .pc = 0x603, .cycles = 5, .console = true},
    });
}

}  // namespace
}  // namespace tp
