// The three opcode tables against the reference grid, the NOP rules and the
// reset; the console's grid against its cycle and length tables, and its
// reset values.
#include <cstring>
#include <sstream>
#include <string>

#include "cpu/Opcodes.h"
#include "machine/Bus.h"
#include "machine/CpuSteps.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// One row per high nibble, columns x0 to xF: instruction, addressing mode
// (left out for implied), base cycles.
constexpr const char* kReferenceGrid = R"(
| BRK 7 | ORA (zp,X) 6 | NOP 2 | NOP 2 | NOP zp 3 | ORA zp 3 | ASL zp 5 | NOP 2 | PHP 3 | ORA # 3 | ASL A 2 | NOP 2 | NOP abs 4 | ORA abs 4 | ASL abs 6 | NOP 2 |
| BPL rel 2 | ORA (zp),Y 5 | ORA (zp) 3 | NOP 2 | NOP zp 3 | ORA zp,X 4 | ASL zp,X 6 | NOP 2 | CLC 2 | ORA abs,Y 4 | INC A 2 | NOP 2 | NOP abs 4 | ORA abs,X 4 | ASL abs,X 7 | NOP 2 |
| JSR abs 6 | AND (zp,X) 6 | NOP 2 | NOP 2 | BIT zp 3 | AND zp 3 | ROL zp 5 | NOP 2 | PLP 4 | AND # 3 | ROL A 2 | NOP 2 | BIT abs 4 | AND abs 4 | ROL abs 6 | NOP 2 |
| BMI rel 2 | AND (zp),Y 5 | AND (zp) 3 | NOP 2 | BIT zp,X 4 | AND zp,X 4 | ROL zp,X 6 | NOP 2 | SEC 2 | AND abs,Y 4 | DEC A 2 | NOP 2 | BIT abs,X 4 | AND abs,X 4 | ROL abs,X 7 | NOP 2 |
| RTI 6 | EOR (zp,X) 6 | NOP 2 | NOP 2 | NOP 2 | EOR zp 3 | LSR zp 5 | NOP 2 | PHA 3 | EOR # 3 | LSR A 2 | NOP 2 | JMP abs 3 | EOR abs 4 | LSR abs 6 | NOP 2 |
| BVC rel 2 | EOR (zp),Y 5 | EOR (zp) 3 | NOP 2 | NOP 2 | EOR zp,X 4 | LSR zp,X 6 | NOP 2 | CLI 2 | EOR abs,Y 4 | PHY 3 | NOP 2 | NOP 2 | EOR abs,X 4 | LSR abs,X 7 | NOP 2 |
| RTS 6 | ADC (zp,X) 6 | NOP 2 | NOP 2 | NOP zp 3 | ADC zp 3 | ROR zp 5 | NOP 2 | PLA 4 | ADC # 3 | ROR A 2 | NOP 2 | JMP (abs) 5 | ADC abs 4 | ROR abs 6 | NOP 2 |
| BVS rel 2 | ADC (zp),Y 5 | ADC (zp) 3 | NOP 2 | NOP zp,X 4 | ADC zp,X 4 | ROR zp,X 6 | NOP 2 | SEI 2 | ADC abs,Y 4 | PLY 4 | NOP 2 | JMP (abs,X) 6 | ADC abs,X 4 | ROR abs,X 7 | NOP 2 |
| BRA rel 2 | STA (zp,X) 6 | NOP 2 | NOP 2 | STY zp 2 | STA zp 2 | STX zp 2 | NOP 2 | DEY 2 | BIT # 2 | TXA 2 | NOP 2 | STY abs 4 | STA abs 4 | STX abs 4 | NOP 2 |
| BCC rel 2 | STA (zp),Y 6 | STA (zp) 3 | NOP 2 | STY zp,X 4 | STA zp,X 4 | STX zp,Y 4 | NOP 2 | TYA 2 | STA abs,Y 5 | TXS 2 | NOP 2 | NOP abs 4 | STA abs,X 5 | NOP abs,X 5 | NOP 2 |
| LDY # 3 | LDA (zp,X) 6 | LDX # 3 | NOP 2 | LDY zp 3 | LDA zp 3 | LDX zp 3 | NOP 2 | TAY 2 | LDA # 3 | TAX 2 | NOP 2 | LDY abs 4 | LDA abs 4 | LDX abs 4 | NOP 2 |
| BCS rel 2 | LDA (zp),Y 5 | LDA (zp) 3 | NOP 2 | LDY zp,X 4 | LDA zp,X 4 | LDX zp,Y 4 | NOP 2 | CLV 2 | LDA abs,Y 4 | TSX 2 | NOP 2 | LDY abs,X 4 | LDA abs,X 4 | LDX abs,Y 4 | NOP 2 |
| CPY # 3 | CMP (zp,X) 6 | NOP 2 | NOP 2 | CPY zp 3 | CMP zp 3 | DEC zp 5 | NOP 2 | INY 2 | CMP # 3 | DEX 2 | NOP 2 | CPY abs 4 | CMP abs 4 | DEC abs 6 | NOP 2 |
| BNE rel 2 | CMP (zp),Y 5 | CMP (zp) 3 | NOP 2 | NOP 2 | CMP zp,X 4 | DEC zp,X 6 | NOP 2 | CLD 2 | CMP abs,Y 4 | PHX 3 | NOP 2 | NOP 2 | CMP abs,X 4 | DEC abs,X 7 | NOP 2 |
| CPX # 3 | SBC (zp,X) 6 | NOP 2 | NOP 2 | CPX zp 3 | SBC zp 3 | INC zp 5 | NOP 2 | INX 2 | SBC # 3 | NOP 2 | NOP 2 | CPX abs 4 | SBC abs 4 | INC abs 6 | NOP 2 |
| BEQ rel 2 | SBC (zp),Y 5 | SBC (zp) 3 | NOP 2 | NOP 2 | SBC zp,X 4 | INC zp,X 6 | NOP 2 | SED 2 | SBC abs,Y 4 | PLX 4 | NOP 2 | NOP 2 | SBC abs,X 4 | INC abs,X 7 | NOP 2 |
)";

// The index of a name is its instruction number, so the order must match the numbering that
// BuildOpcodeTables stores in opcodes.instruction. Accumulator forms such as "ASL A" have a number
// of their own, apart from "ASL". A name added or moved on one side only makes the grid test
// compare the wrong numbers.
constexpr const char* kMnemonics[kInstructionCount] = {
    "ADC", "AND", "ASL", "ASL A", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS",
    "CLC", "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEC A", "DEX", "DEY", "EOR", "INC", "INX",
    "INY", "JMP", "JSR", "LDA", "LDX", "LDY", "LSR", "LSR A", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP",
    "ROL", "ROL A", "ROR", "ROR A", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX",
    "TAY", "TSX", "TXA", "TXS", "TYA", "BRA", "INC A", "PHX", "PLX", "PHY", "PLY"};

// Indexed by addressing mode number, in the same way as kMnemonics. "A" is missing here because
// ParseCell counts the accumulator as part of the instruction.
constexpr const char* kModeNotations[kModeCount] = {"abs", "abs,X", "abs,Y", "#", "", "(abs,X)", "(abs)",
                                                    "(zp,X)", "(zp),Y", "(zp)", "rel", "zp", "zp,X", "zp,Y"};

// One parsed grid cell. The -1 defaults for instr and mode survive when a name is found in neither
// list, and the grid test stops on them before comparing.
struct Entry {
    int instr = -1;
    int mode = -1;
    int cycles = -1;
};

// "ORA (zp,X) 6", "ASL A 2", "BRK 7".
Entry ParseCell(std::string cell) {
    // The padding beside the bars has to go first: with a trailing space left in, the search for
    // the last space would find that one, and std::stoi would throw on the nothing behind it.
    Entry entry;
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    while (!cell.empty() && cell.front() == ' ') cell.erase(cell.begin());
    // The cycles follow the last space. In "ORA (zp,X) 6" that is position 10, which leaves "6"
    // for the cycles and "ORA (zp,X)" for the rest.
    size_t lastSpace = cell.rfind(' ');
    entry.cycles = std::stoi(cell.substr(lastSpace + 1));
    std::string rest = cell.substr(0, lastSpace);
    std::string mnemonic = rest.substr(0, 3), notation;
    // For "BRK" the rest is just three characters long, and substr(4) would throw, so the notation
    // is taken only when something follows the mnemonic.
    if (rest.size() > 3) notation = rest.substr(4);
    // "ASL A 2" becomes the instruction "ASL A" with no notation, since the tables list
    // accumulator forms as implied.
    if (notation == "A") {
        mnemonic += " A";
        notation.clear();
    }
    // Whole names are compared, so "ASL" never matches "ASL A". An unknown name leaves instr at
    // -1.
    for (int i = 0; i < kInstructionCount; ++i)
        if (mnemonic == kMnemonics[i]) entry.instr = i;
    for (int m = 0; m < kModeCount; ++m)
        if (notation == kModeNotations[m]) entry.mode = m;
    return entry;
}

class OpcodeTables : public test::MachineTest {};

// Walks the grid text row by row and cell by cell, and checks all three tables at the opcode each
// position stands for.
TEST_F(OpcodeTables, MatchTheReferenceGridInEveryCell) {
    BuildOpcodeTables(m.cpu);
    std::istringstream grid(kReferenceGrid);
    std::string row;
    int high = 0;
    while (std::getline(grid, row)) {
        // The raw string starts with a line break, so the first line read is empty. Counting it as
        // a row would shift every opcode by 16.
        if (row.empty()) continue;
        std::istringstream cells(row);
        std::string cell;
        std::getline(cells, cell, '|');  // before the first bar
        for (int low = 0; low < 16; ++low) {
            // A row with too few cells ends the test here, before an old or empty cell is parsed.
            ASSERT_TRUE(std::getline(cells, cell, '|')) << "row " << high;
            // Row 6, column 12 gives 6 * 16 + 12 = 108, opcode $6C, whose cell is "JMP (abs) 5".
            int op = high * 16 + low;
            Entry want = ParseCell(cell);
            // A misspelt cell is reported as such, and not as a wrong table entry.
            ASSERT_GE(want.instr, 0) << cell;
            ASSERT_GE(want.mode, 0) << cell;
            // The conversion to int makes a failure print numbers; byte values would be printed as
            // characters.
            EXPECT_EQ(int{m.cpu.opcodes.instruction[op]}, want.instr)
                << "opcode $" << std::hex << op << " (" << cell << ")";
            EXPECT_EQ(int{m.cpu.opcodes.mode[op]}, want.mode) << "opcode $" << std::hex << op << " (" << cell << ")";
            EXPECT_EQ(int{m.cpu.opcodes.cycles[op]}, want.cycles)
                << "opcode $" << std::hex << op << " (" << cell << ")";
        }
        ++high;
    }
    // Without this count, a grid that lost its last rows would still pass.
    EXPECT_EQ(high, 16);
}

TEST_F(OpcodeTables, RebuildingOverwritesEveryEntry) {
    // 0xAA is 170, beyond the 67 instructions, the 14 modes and the 7 cycles allowed below, so an
    // entry that the rebuild skips fails its range check.
    std::memset(m.cpu.opcodes.cycles, 0xAA, sizeof m.cpu.opcodes.cycles);
    std::memset(m.cpu.opcodes.instruction, 0xAA, sizeof m.cpu.opcodes.instruction);
    std::memset(m.cpu.opcodes.mode, 0xAA, sizeof m.cpu.opcodes.mode);
    BuildOpcodeTables(m.cpu);
    for (int op = 0; op < 256; ++op) {
        EXPECT_LT(m.cpu.opcodes.instruction[op], kInstructionCount) << op;
        EXPECT_LT(m.cpu.opcodes.mode[op], kModeCount) << op;
        // 2 and 7 are the lowest and highest cycle counts in the reference grid.
        EXPECT_GE(m.cpu.opcodes.cycles[op], 2) << op;
        EXPECT_LE(m.cpu.opcodes.cycles[op], 7) << op;
    }
}

// Every NOP, whatever mode its entry shows, reads no operand: execution goes
// on with the very next byte, and only its cycles tell the NOPs apart.
TEST_F(OpcodeTables, EveryNopSkipsOnlyItsOpcodeByte) {
    BuildOpcodeTables(m.cpu);
    int nops = 0, withMode = 0;
    for (int op = 0; op < 256; ++op) {
        if (m.cpu.opcodes.instruction[op] != NOP) continue;
        ++nops;
        if (m.cpu.opcodes.mode[op] != kImpl) ++withMode;
        std::memset(m.cpu.ram, 0x5A, sizeof m.cpu.ram);
        m.cpu.ram[0x600] = static_cast<uint8_t>(op);
        m.cpu.ram[0x601] = 0xE8;  // INX, which must run next
        // A second INX tells a skipped byte from none: if the NOP took one operand byte, X would
        // still reach $23, but the program counter would end at $603.
        m.cpu.ram[0x602] = 0xE8;
        m.cpu.a = 0x11, m.cpu.x = 0x22, m.cpu.y = 0x33, m.cpu.p = 0x24, m.cpu.s = 0xFD;
        m.cpu.pc = 0x600;
        // Starting from zero, the counter afterwards holds the cost of this one instruction, which
        // can be compared with the table directly.
        m.cpu.cycles = 0;
        ExecuteOneInstruction(m);
        EXPECT_EQ(m.cpu.pc, 0x601) << "opcode $" << std::hex << op;
        EXPECT_EQ(m.cpu.cycles, m.cpu.opcodes.cycles[op]) << "opcode $" << std::hex << op;
        EXPECT_EQ(m.cpu.a, 0x11);
        EXPECT_EQ(m.cpu.x, 0x22);
        EXPECT_EQ(m.cpu.y, 0x33);
        EXPECT_EQ(m.cpu.p, 0x24);
        EXPECT_EQ(m.cpu.s, 0xFD);
        EXPECT_EQ(m.cpu.ram[0x5A], 0x5A);
        ExecuteOneInstruction(m);
        EXPECT_EQ(m.cpu.x, 0x23) << "the byte after opcode $" << std::hex << op << " runs as an opcode";
        EXPECT_EQ(m.cpu.pc, 0x602);
    }
    // The totals prove that the loop met the NOPs at all. The 8 with a mode are $04, $0C, $14,
    // $1C, $64, $74, $9C and $9E.
    EXPECT_EQ(nops, 87);
    EXPECT_EQ(withMode, 8);
}

// The console CPU's published tables: base cycles and instruction lengths,
// row = high nibble. The JAM opcodes ($x2 but $82, $A2, $C2, $E2) are given
// 2 cycles here.
constexpr uint8_t kConsoleCycles[256] = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
};
// Lengths count the opcode byte. Each source line holds two high nibbles, parted by the wider gap:
// $6C is the 13th value of the fourth line, 3.
constexpr uint8_t kConsoleLengths[256] = {
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    3, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
};

// The tables store no length, so it is derived from the mode: one opcode byte plus no operand, a
// two-byte address, or a single byte in the default case. BRK is implied and so counts as 1, as in
// kConsoleLengths.
int LengthOf(uint8_t mode) {
    switch (mode) {
        case kImpl: return 1;
        case kAbs: case kAbsX: case kAbsY: case kAbsInd: return 3;
        default: return 2;
    }
}

TEST_F(OpcodeTables, TheConsoleGridHasTheConsolesCyclesAndLengths) {
    // The rules must be chosen before the tables are built, because they decide which grid is
    // filled in. LDA # ($A9), for example, costs 2 cycles here and 3 in the reference grid.
    SetConsoleRules(m.cpu, true);
    BuildOpcodeTables(m.cpu);
    for (int op = 0; op < 256; ++op) {
        EXPECT_EQ(m.cpu.opcodes.cycles[op], kConsoleCycles[op]) << "opcode $" << std::hex << op;
        EXPECT_EQ(LengthOf(m.cpu.opcodes.mode[op]), kConsoleLengths[op]) << "opcode $" << std::hex << op;
        // Only the range of the instruction number is checked here, against the console's own
        // limit; which instruction an opcode selects is not compared.
        EXPECT_LT(m.cpu.opcodes.instruction[op], kConsoleInstructionCount) << op;
    }
}

class CpuReset : public test::MachineTest {};

TEST_F(CpuReset, ClearsRegistersAndLoadsTheResetVector) {
    // The last 8 KB window starts at $E000, so offset 0x1FFC is the reset vector at $FFFC. It is
    // stored low byte first: $34, $C2 gives $C234.
    m.cartridge.prgWindowMemory[3][0x1FFC] = 0x34;
    m.cartridge.prgWindowMemory[3][0x1FFD] = 0xC2;
    // Every value set from here on differs from what the reset should leave, except the cycle
    // count, which has to survive.
    m.cpu.a = m.cpu.x = m.cpu.y = 0x55;
    m.cpu.p = 0xFF;
    m.cpu.s = 0x10;
    m.cpu.idleCounts[0x1234] = 9;
    m.cpu.cycles = 77;
    ResetCpu(m);
    EXPECT_EQ(m.cpu.a, 0);
    EXPECT_EQ(m.cpu.x, 0);
    EXPECT_EQ(m.cpu.y, 0);
    EXPECT_EQ(m.cpu.s, 0xFF);
    EXPECT_EQ(m.cpu.p, 0x22);
    EXPECT_EQ(m.cpu.pc, 0xC234);
    EXPECT_EQ(m.cpu.idleCounts[0x1234], 0);
    EXPECT_EQ(m.cpu.cycles, 77) << "the reset leaves the cycle count alone";
    m.cpu.a = 0x55;
    // The second argument false means the reset button. S staying at $FF shows that it is not
    // lowered by three, which would give $FC.
    ResetCpu(m, false);
    EXPECT_EQ(m.cpu.a, 0) << "the reset button is a power-on";
    EXPECT_EQ(m.cpu.s, 0xFF);
}

// The console's CPU starts with I set and S at $FD; its reset button keeps
// A, X and Y, sets I and lowers S by three.
TEST_F(CpuReset, WithTheConsolesRulesPowerOnAndResetButtonDiffer) {
    SetConsoleRules(m.cpu, true);
    m.cartridge.prgWindowMemory[3][0x1FFC] = 0x34;
    m.cartridge.prgWindowMemory[3][0x1FFD] = 0xC2;
    m.cpu.a = m.cpu.x = m.cpu.y = 0x55;
    m.cpu.p = 0xC3;
    m.cpu.s = 0x10;
    ResetCpu(m);
    EXPECT_EQ(m.cpu.a, 0);
    EXPECT_EQ(m.cpu.x, 0);
    EXPECT_EQ(m.cpu.y, 0);
    EXPECT_EQ(m.cpu.s, 0xFD);
    EXPECT_EQ(m.cpu.p, 0x24);
    EXPECT_EQ(m.cpu.pc, 0xC234);
    // S starts at 1 to force the wrap: 1 - 3 is -2, which is $FE in a byte.
    m.cpu.a = 0x11, m.cpu.x = 0x22, m.cpu.y = 0x33, m.cpu.p = 0xC3, m.cpu.s = 0x01;
    // Moves the program counter off $C234, so that the last check proves the button loads the
    // vector again.
    m.cpu.pc = 0x8000;
    ResetCpu(m, false);
    EXPECT_EQ(m.cpu.a, 0x11);
    EXPECT_EQ(m.cpu.x, 0x22);
    EXPECT_EQ(m.cpu.y, 0x33);
    EXPECT_EQ(m.cpu.s, 0xFE) << "three lower, wrapping in the stack page";
    // 0xC3 with I (0x04) added is 0xC7: the other flags are kept, and bit 5 stays clear as it was.
    EXPECT_EQ(m.cpu.p, 0xC7);
    EXPECT_EQ(m.cpu.pc, 0xC234);
}

}  // namespace
}  // namespace tp
