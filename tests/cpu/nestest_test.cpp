// nestest from $C000 against its reference log, line by line over the
// official-opcode part (the first 5003 lines), on PC, A, X, Y, P and SP.
//
// The reference CPU and ours differ on purpose in a few places: B is an
// ordinary bit of P here (so bit 4 of P, and bit 4 of what PHP pushes,
// differ), ADC/SBC honour D, and neither JMP ($xxFF), nor a zero-page pointer
// at $FF, nor an indexed address past $FFFF wraps (past $FFFF reads 0 and
// writes go nowhere). The comparer below accepts exactly those and their
// consequences, which it follows by data flow:
//
// - every register and flag is visible on every line, so a register may
//   differ only in bits that the instruction before could have made differ:
//   from one of the listed causes, or from inputs that already differed;
// - memory is not visible, so the comparer keeps, per cell, the bits that may
//   differ (written from a differing register, through an address that
//   differs for a listed reason, or by only one of the two flows);
// - the program counters may part only after an instruction whose control
//   flow depends on something that may differ (a branch on a differing flag,
//   JMP ($xxFF), a return through differing stack bytes). Then the comparer
//   looks ahead for the first point where the flows meet again; everything
//   either flow wrote on its own way there may differ afterwards.
//
// Anything else fails with the line number of the reference log.
//
// With accurate emulation the CPU is the console's, and every line of the
// log, undocumented opcodes included, matches exactly, cycles too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/Opcodes.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

constexpr size_t kOfficialLines = 5003;
constexpr int kMeetingWindow = 400;  // lines either flow may run alone

enum Reg { kRegA, kRegX, kRegY, kRegP, kRegS, kRegCount };
constexpr const char* kRegNames[kRegCount] = {"A", "X", "Y", "P", "SP"};

struct TraceLine {
    int32_t pc = 0;
    int byteCount = 0;
    uint8_t bytes[3] = {};
    uint8_t reg[kRegCount] = {};
    long long cycles = -1;  // CYC:, where the line has it
    std::string text;  // the whole line, for messages and the reference's operand notes
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `digits` hex digits at text[at]; -1 when they are not there.
int32_t HexAt(const std::string& text, size_t at, int digits) {
    if (at + static_cast<size_t>(digits) > text.size()) return -1;
    int32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigit(text[at + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// "PC  bytes ... A:xx X:xx Y:xx P:xx SP:xx ...", the common part of the
// reference log and of our trace.
bool ParseTraceLine(const std::string& text, TraceLine& line) {
    line = TraceLine{};
    line.text = text;
    line.pc = HexAt(text, 0, 4);
    if (line.pc < 0) return false;
    for (int i = 0; i < 3; ++i) {
        int32_t b = HexAt(text, 6 + 3 * i, 2);
        if (b < 0 || (text.size() > static_cast<size_t>(8 + 3 * i) && text[8 + 3 * i] != ' ')) break;
        line.bytes[i] = static_cast<uint8_t>(b);
        line.byteCount = i + 1;
    }
    if (line.byteCount == 0) return false;
    static const char* keys[kRegCount] = {"A:", "X:", "Y:", "P:", "SP:"};
    size_t from = text.find(" A:");
    if (from == std::string::npos) return false;
    for (int r = 0; r < kRegCount; ++r) {
        size_t at = text.find(keys[r], from);
        if (at == std::string::npos) return false;
        int32_t v = HexAt(text, at + std::string(keys[r]).size(), 2);
        if (v < 0) return false;
        line.reg[r] = static_cast<uint8_t>(v);
        from = at;
    }
    const size_t cycles = text.find(" CYC:", from);
    if (cycles != std::string::npos) line.cycles = std::atoll(text.c_str() + cycles + 5);
    return true;
}

std::vector<TraceLine> ReadTrace(const std::string& path, size_t limit = SIZE_MAX) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string text;
    while (lines.size() < limit && std::getline(in, text)) {
        TraceLine line;
        if (!ParseTraceLine(text, line)) break;
        lines.push_back(line);
    }
    return lines;
}

struct Verdict {
    bool passed = true;
    size_t failedLine = 0;  // 1-based line of the reference log
    std::string reason;
    int exactLines = 0;      // paired lines with all six values equal
    int explainedLines = 0;  // paired lines whose differences are explained
    int aloneLines = 0;      // reference lines run while the flows had parted
    int partings = 0;
    std::map<std::string, int> causes;  // listed causes met, by name
};

// Which CPU executes an instruction: both in step, or one flow on its own.
enum class Side { kBoth, kReference, kOurs };

class NestestComparer {
public:
    // The opcodes are decoded with the tables as BuildOpcodeTables leaves them.
    NestestComparer(const std::vector<TraceLine>& reference, size_t compareCount, const std::vector<TraceLine>& ours)
        : ref_(reference), count_(std::min(compareCount, reference.size())), ours_(ours) {
        BuildOpcodeTables(cpu_);
    }

    Verdict Run() {
        size_t i = 0, j = 0;
        uint8_t predicted[kRegCount] = {};
        while (i < count_) {
            if (j >= ours_.size()) return Fail(i, "our trace ends here");
            const TraceLine& r = ref_[i];
            const TraceLine& o = ours_[j];
            if (r.pc != o.pc || r.byteCount != o.byteCount || !SameBytes(r, o))
                return Fail(i, "program counter or instruction bytes differ: ours is \"" + o.text + "\"");
            bool exact = true;
            for (int k = 0; k < kRegCount; ++k) {
                uint8_t diff = r.reg[k] ^ o.reg[k];
                uint8_t allowed = predicted[k] | (k == kRegP ? kBBit : 0);
                if (diff & ~allowed)
                    return Fail(i, std::string(kRegNames[k]) + " differs without a listed reason: ours is \"" +
                                       o.text + "\"");
                if (diff) exact = false;
                diff_[k] = diff;  // registers are visible: what differs now is exactly known
            }
            exact ? ++verdict_.exactLines : ++verdict_.explainedLines;

            for (int k = 0; k < kRegCount; ++k) predicted[k] = diff_[k];
            bool controlMayDiffer = false;
            std::string why;
            if (!Step(r, Side::kBoth, predicted, controlMayDiffer, why)) return Fail(i, why);

            size_t nextI = i + 1, nextJ = j + 1;
            if (nextI >= count_) break;
            if (nextJ < ours_.size() && ref_[nextI].pc == ours_[nextJ].pc) {
                i = nextI;
                j = nextJ;
                continue;
            }
            if (!controlMayDiffer)
                return Fail(nextI, "the flows part after an instruction whose target cannot differ: ours is \"" +
                                       (nextJ < ours_.size() ? ours_[nextJ].text : std::string("<end>")) + "\"");
            size_t meetI = 0, meetJ = 0;
            if (!FindMeeting(nextI, nextJ, meetI, meetJ))
                return Fail(nextI, "the flows part and do not meet again within " + std::to_string(kMeetingWindow) +
                                       " lines");
            ++verdict_.partings;
            for (size_t k = nextI; k < meetI; ++k) {
                if (!Step(ref_[k], Side::kReference, predicted, controlMayDiffer, why)) return Fail(k, why);
                if (k < count_) ++verdict_.aloneLines;
            }
            for (size_t k = nextJ; k < meetJ; ++k)
                if (!Step(ours_[k], Side::kOurs, predicted, controlMayDiffer, why))
                    return Fail(meetI, "on our own way (\"" + ours_[k].text + "\"): " + why);
            i = meetI;
            j = meetJ;
        }
        return verdict_;
    }

private:
    static constexpr uint8_t kC = 0x01, kZ = 0x02, kI = 0x04, kD = 0x08, kBBit = 0x10, kV = 0x40, kN = 0x80;

    // How an operand address of ours relates to the reference's.
    enum class Where { kNone, kSame, kUnknown, kPastTop, kPageOne };

    struct Operand {
        Where where = Where::kNone;
        int32_t address = 0;  // the reference's address (kSame, kPastTop, kPageOne) or ours (kOurs side)
    };

    static bool SameBytes(const TraceLine& a, const TraceLine& b) {
        for (int k = 0; k < a.byteCount; ++k)
            if (a.bytes[k] != b.bytes[k]) return false;
        return true;
    }

    Verdict Fail(size_t index, const std::string& why) {
        verdict_.passed = false;
        verdict_.failedLine = index + 1;
        verdict_.reason = why + (index < ref_.size() ? "\n  reference: \"" + ref_[index].text + "\"" : "");
        return verdict_;
    }

    void Cause(const char* name) { ++verdict_.causes[name]; }

    // The first point where the two flows run the same address again, the
    // fewest lines away in total.
    bool FindMeeting(size_t fromI, size_t fromJ, size_t& meetI, size_t& meetJ) const {
        for (int total = 0; total <= 2 * kMeetingWindow; ++total) {
            for (int k = std::max(0, total - kMeetingWindow); k <= std::min(total, kMeetingWindow); ++k) {
                size_t a = fromI + k, b = fromJ + (total - k);
                if (a < ref_.size() && b < ours_.size() && ref_[a].pc == ours_[b].pc) {
                    meetI = a;
                    meetJ = b;
                    return true;
                }
            }
        }
        return false;
    }

    static size_t Cell(int32_t address) {
        if (address < 0x2000) return static_cast<size_t>(address & 0x7FF);
        return static_cast<size_t>(address & 0xFFFF);
    }

    // The reference's operand notes: "@ hh = hhhh" for (zp,X) and
    // "),Y = hhhh @ hhhh" for (zp),Y.
    static bool NoteAddress(const TraceLine& line, const char* marker, int32_t& value) {
        size_t at = line.text.find(marker, 16);
        if (at == std::string::npos || at > 48) return false;
        value = HexAt(line.text, at + std::string(marker).size(), 4);
        return value >= 0;
    }

    // Finds the operand address and how ours relates to the reference's.
    bool Locate(const TraceLine& line, Side side, const uint8_t mask[kRegCount], Operand& operand, std::string& why) {
        const uint8_t op = line.bytes[0];
        const int32_t zp = line.bytes[1];
        const int32_t word = line.bytes[1] | line.bytes[2] << 8;
        const int32_t x = line.reg[kRegX], y = line.reg[kRegY];
        const bool both = side == Side::kBoth;
        // Past $FFFF ours reads 0 and writes nowhere; the reference wraps.
        auto indexed = [&](int32_t base, int32_t index, uint8_t indexMask) {
            if (both && indexMask) {
                operand.where = Where::kUnknown;
            } else if (base + index > 0xFFFF) {
                if (both) Cause("indexed address past $FFFF");
                operand.where = side == Side::kOurs ? Where::kNone : Where::kPastTop;
                operand.address = (base + index) & 0xFFFF;
            } else {
                operand.where = Where::kSame;
                operand.address = base + index;
            }
        };
        switch (cpu_.opcodes.mode[op]) {
            case kZp: operand = {Where::kSame, zp}; break;
            case kZpX: operand = {both && mask[kRegX] ? Where::kUnknown : Where::kSame, (zp + x) & 0xFF}; break;
            case kZpY: operand = {both && mask[kRegY] ? Where::kUnknown : Where::kSame, (zp + y) & 0xFF}; break;
            case kAbs: operand = {Where::kSame, word}; break;
            case kAbsX: indexed(word, x, mask[kRegX]); break;
            case kAbsY: indexed(word, y, mask[kRegY]); break;
            case kZpXInd: {
                if (side == Side::kOurs) {
                    operand.where = Where::kUnknown;  // our pointer bytes are not in the trace
                    break;
                }
                int32_t z = (zp + x) & 0xFF, address = 0;
                if (!NoteAddress(line, " = ", address)) {
                    why = "cannot read the address note of the reference";
                    return false;
                }
                operand.address = address;
                if (both && z == 0xFF) Cause("zero-page pointer at $FF");
                if (both && (mask[kRegX] || mem_[z] || mem_[(z + 1) & 0xFF] || mem_[Cell(z + 1)])) {
                    operand.where = Where::kUnknown;
                } else if (z == 0xFF) {
                    operand.where = both ? Where::kPageOne : Where::kSame;
                } else {
                    operand.where = Where::kSame;
                }
                break;
            }
            case kZpIndY: {
                if (side == Side::kOurs) {
                    operand.where = Where::kUnknown;
                    break;
                }
                int32_t base = 0, address = 0;
                size_t at = line.text.find(" @ ", 16);
                if (!NoteAddress(line, "),Y = ", base) || at == std::string::npos ||
                    (address = HexAt(line.text, at + 3, 4)) < 0) {
                    why = "cannot read the address note of the reference";
                    return false;
                }
                operand.address = address;
                if (both && zp == 0xFF) Cause("zero-page pointer at $FF");
                if (both && (mask[kRegY] || mem_[zp] || mem_[(zp + 1) & 0xFF] || mem_[Cell(zp + 1)])) {
                    operand.where = Where::kUnknown;
                } else if (zp == 0xFF) {
                    operand.where = both ? Where::kPageOne : Where::kSame;
                } else if (base + y > 0xFFFF) {
                    if (both) Cause("indexed address past $FFFF");
                    operand.where = both ? Where::kPastTop : Where::kSame;
                } else {
                    operand.where = Where::kSame;
                }
                break;
            }
            default: operand.where = Where::kNone; break;  // immediate, implied, relative, jumps
        }
        return true;
    }

    // Bits of the operand byte that may differ.
    uint8_t ReadMask(const Operand& operand) const {
        switch (operand.where) {
            case Where::kSame: return mem_[Cell(operand.address)];
            case Where::kNone: return 0;  // immediate
            default: return 0xFF;         // read from another cell, or 0 past $FFFF
        }
    }

    bool WriteMask(const Operand& operand, Side side, uint8_t mask, std::string& why) {
        if (side != Side::kBoth) mask = 0xFF;
        switch (operand.where) {
            case Where::kSame: mem_[Cell(operand.address)] = mask; return true;
            case Where::kNone: return true;  // ours past $FFFF: the write goes nowhere
            case Where::kPastTop:            // only the reference wrote its wrapped cell
                mem_[Cell(operand.address)] = 0xFF;
                return true;
            case Where::kPageOne:
                // Ours took the high byte from $0100 (not in the trace): the
                // cell in whatever page has the same low byte.
                mem_[Cell(operand.address)] = 0xFF;
                for (int32_t page = 0; page < 0x100; ++page) mem_[Cell(page * 256 + (operand.address & 0xFF))] = 0xFF;
                return true;
            case Where::kUnknown: why = "a store through an address that cannot be followed"; return false;
        }
        return false;
    }

    // One instruction's effect on what may differ: `mask` holds the bits of
    // each register that may differ and is updated to those after the
    // instruction. With one side alone, everything it writes may differ.
    bool Step(const TraceLine& line, Side side, uint8_t mask[kRegCount], bool& controlMayDiffer, std::string& why) {
        const bool alone = side != Side::kBoth;
        const uint8_t op = line.bytes[0];
        controlMayDiffer = false;
        Operand operand;
        if (!Locate(line, side, mask, operand, why)) return false;

        auto zn = [](uint8_t m) -> uint8_t { return static_cast<uint8_t>((m ? kZ : 0) | (m & kN)); };
        auto full = [](bool tainted) -> uint8_t { return tainted ? 0xFF : 0; };
        auto setReg = [&](Reg r, uint8_t m) { mask[r] = alone ? 0xFF : m; };
        auto setFlags = [&](uint8_t flags, uint8_t m) {
            mask[kRegP] = static_cast<uint8_t>((mask[kRegP] & ~flags) | ((alone ? 0xFF : m) & flags));
        };
        auto load = [&](Reg r, uint8_t m) {
            setReg(r, m);
            setFlags(kZ | kN, zn(m));
        };
        // The stack: S is visible, so while it agrees its cells are known.
        int32_t s = line.reg[kRegS];
        auto push = [&](uint8_t m) {
            if (!alone && mask[kRegS]) {
                why = "a push with a stack pointer that differs";
                return false;
            }
            mem_[0x100 + s] = alone ? 0xFF : m;
            s = (s - 1) & 0xFF;
            return true;
        };
        auto pull = [&]() -> uint8_t {
            s = (s + 1) & 0xFF;
            return (!alone && mask[kRegS]) ? 0xFF : mem_[0x100 + s];
        };
        const uint8_t immediate = line.bytes[1];
        const bool isImmediate = cpu_.opcodes.mode[op] == kImm;
        const uint8_t carry = mask[kRegP] & kC;
        if (alone) {
            switch (cpu_.opcodes.instruction[op]) {  // S itself, on one side alone
                case PHA: case PHP: case PHX: case PHY: case PLA: case PLP: case PLX: case PLY:
                case JSR: case RTS: case RTI: case BRK: case TXS: mask[kRegS] = 0xFF; break;
                default: break;
            }
        }

        switch (cpu_.opcodes.instruction[op]) {
            case LDA: load(kRegA, ReadMask(operand)); break;
            case LDX: load(kRegX, ReadMask(operand)); break;
            case LDY: load(kRegY, ReadMask(operand)); break;
            case STA: return WriteMask(operand, side, mask[kRegA], why);
            case STX: return WriteMask(operand, side, mask[kRegX], why);
            case STY: return WriteMask(operand, side, mask[kRegY], why);
            case TAX: load(kRegX, mask[kRegA]); break;
            case TAY: load(kRegY, mask[kRegA]); break;
            case TXA: load(kRegA, mask[kRegX]); break;
            case TYA: load(kRegA, mask[kRegY]); break;
            case TSX: load(kRegX, mask[kRegS]); break;
            case TXS: setReg(kRegS, mask[kRegX]); break;
            // With a constant operand, the bits it forces are equal in both.
            case AND: load(kRegA, isImmediate ? mask[kRegA] & immediate : mask[kRegA] | ReadMask(operand)); break;
            case ORA: load(kRegA, isImmediate ? mask[kRegA] & ~immediate : mask[kRegA] | ReadMask(operand)); break;
            case EOR: load(kRegA, mask[kRegA] | ReadMask(operand)); break;
            case BIT: {
                uint8_t m = ReadMask(operand);
                setFlags(kN | kV | kZ, static_cast<uint8_t>((m & (kN | kV)) | ((m | mask[kRegA]) ? kZ : 0)));
                break;
            }
            case ADC:
            case SBC: {
                bool decimal = !alone && (line.reg[kRegP] & kD);
                if (decimal) Cause("ADC/SBC with D set");
                bool tainted = decimal || mask[kRegA] || ReadMask(operand) || carry || (mask[kRegP] & kD);
                setReg(kRegA, full(tainted));
                setFlags(kC | kZ | kN | kV, full(tainted));
                break;
            }
            case CMP: setFlags(kC | kZ | kN, full(mask[kRegA] | ReadMask(operand))); break;
            case CPX: setFlags(kC | kZ | kN, full(mask[kRegX] | ReadMask(operand))); break;
            case CPY: setFlags(kC | kZ | kN, full(mask[kRegY] | ReadMask(operand))); break;
            case INC:
            case DEC: {
                uint8_t m = full(ReadMask(operand));
                setFlags(kZ | kN, zn(m));
                return WriteMask(operand, side, m, why);
            }
            case INX: case DEX: case INC_A: case DEC_A: case INY: case DEY: {
                Reg r = (cpu_.opcodes.instruction[op] == INX || cpu_.opcodes.instruction[op] == DEX) ? kRegX
                        : (cpu_.opcodes.instruction[op] == INY || cpu_.opcodes.instruction[op] == DEY) ? kRegY : kRegA;
                load(r, full(mask[r]));
                break;
            }
            case ASL_A: case LSR_A: load(kRegA, full(mask[kRegA])); setFlags(kC, full(mask[kRegA])); break;
            case ROL_A: case ROR_A: {
                uint8_t m = full(mask[kRegA] | carry);
                load(kRegA, m);
                setFlags(kC, m);
                break;
            }
            case ASL: case LSR: case ROL: case ROR: {
                bool rotate = cpu_.opcodes.instruction[op] == ROL || cpu_.opcodes.instruction[op] == ROR;
                uint8_t m = full(ReadMask(operand) | (rotate ? carry : 0));
                setFlags(kC | kZ | kN, m ? (kC | kZ | kN) : 0);
                return WriteMask(operand, side, m, why);
            }
            case BCC: case BCS: controlMayDiffer = mask[kRegP] & kC; break;
            case BEQ: case BNE: controlMayDiffer = mask[kRegP] & kZ; break;
            case BMI: case BPL: controlMayDiffer = mask[kRegP] & kN; break;
            case BVC: case BVS: controlMayDiffer = mask[kRegP] & kV; break;
            case JMP:
                if (cpu_.opcodes.mode[op] == kAbsInd) {
                    int32_t pointer = line.bytes[1] | line.bytes[2] << 8;
                    if ((pointer & 0xFF) == 0xFF && !alone) {
                        Cause("JMP ($xxFF)");
                        controlMayDiffer = true;
                    }
                    if (mem_[Cell(pointer)] || mem_[Cell(pointer + 1)] || mem_[Cell((pointer & 0xFF00) | ((pointer + 1) & 0xFF))])
                        controlMayDiffer = true;
                }
                break;
            case JSR: return push(0) && push(0);
            case RTS: {
                uint8_t low = pull();
                controlMayDiffer = (low | pull()) != 0;
                break;
            }
            case RTI: {
                mask[kRegP] = alone ? 0xFF : static_cast<uint8_t>(pull() & ~0x20);
                uint8_t low = pull();
                controlMayDiffer = (low | pull()) != 0;
                break;
            }
            case BRK:
                // The reference pushes B set; ours pushes P as it stands.
                if (!push(0) || !push(0) || !push(mask[kRegP] | kBBit)) return false;
                setFlags(kI, 0);
                break;
            case PHA: return push(mask[kRegA]);
            case PHX: return push(mask[kRegX]);
            case PHY: return push(mask[kRegY]);
            case PHP:
                if (!alone) Cause("B pushed by PHP");
                return push(mask[kRegP] | kBBit);
            case PLA: load(kRegA, pull()); break;
            case PLX: load(kRegX, pull()); break;
            case PLY: load(kRegY, pull()); break;
            case PLP: mask[kRegP] = alone ? 0xFF : static_cast<uint8_t>(pull() & ~0x20); break;
            case CLC: case SEC: setFlags(kC, 0); break;
            case CLI: case SEI: setFlags(kI, 0); break;
            case CLD: case SED: setFlags(kD, 0); break;
            case CLV: setFlags(kV, 0); break;
            default: break;  // NOP, BRA
        }
        return true;
    }

    const std::vector<TraceLine>& ref_;
    size_t count_;
    const std::vector<TraceLine>& ours_;
    Cpu cpu_;
    uint8_t diff_[kRegCount] = {};
    uint8_t mem_[0x10000] = {};  // per cell, the bits that may differ
    Verdict verdict_;
};

std::string Summary(const Verdict& v) {
    std::string text = std::to_string(v.exactLines) + " of " + std::to_string(kOfficialLines) +
                       " lines agree exactly, " + std::to_string(v.explainedLines) +
                       " differ only as explained, " + std::to_string(v.aloneLines) +
                       " ran in the reference alone while the flows had parted (" + std::to_string(v.partings) +
                       " partings); causes met:";
    for (const auto& [name, count] : v.causes) text += " " + name + " x" + std::to_string(count) + ";";
    return text;
}

class NestestTest : public ::testing::Test {
protected:
    // Our trace of nestest from $C000, run through the headless runner.
    bool Trace(std::vector<TraceLine>& ours, const std::string& options = "") {
        std::string path = dir_.File("nestest.trace");
        std::string output;
        int status = test::RunHeadless(
            test::SharedRomPath("nestest.nes") + " --pc C000 --trace " + path + " --frames 3" + options, &output);
        EXPECT_EQ(status, 0) << output;
        ours = ReadTrace(path);
        return status == 0 && !ours.empty();
    }

    test::TempDir dir_;
};

TEST_F(NestestTest, TraceMatchesReferenceLogExceptListedDifferences) {
    TP_REQUIRE_SHARED_ROM("nestest.nes");
    TP_REQUIRE_SHARED_ROM("nestest.log");
    std::vector<TraceLine> reference = ReadTrace(test::SharedRomPath("nestest.log"));
    ASSERT_GE(reference.size(), kOfficialLines);
    std::vector<TraceLine> ours;
    ASSERT_TRUE(Trace(ours));

    Verdict verdict = NestestComparer(reference, kOfficialLines, ours).Run();
    std::printf("nestest: %s\n", Summary(verdict).c_str());
    ASSERT_TRUE(verdict.passed) << "nestest.log line " << verdict.failedLine << ": " << verdict.reason;
    EXPECT_EQ(verdict.exactLines + verdict.explainedLines + verdict.aloneLines, static_cast<int>(kOfficialLines));
    // A comparer that explained everything away would show here.
    EXPECT_GT(verdict.exactLines, 4600);
}

// The console's CPU: every line of the log, on PC, the instruction bytes, A,
// X, Y, P, SP and the cycles each instruction took.
TEST_F(NestestTest, WithAccurateEmulationEveryLineMatchesCyclesIncluded) {
    TP_REQUIRE_SHARED_ROM("nestest.nes");
    TP_REQUIRE_SHARED_ROM("nestest.log");
    std::vector<TraceLine> reference = ReadTrace(test::SharedRomPath("nestest.log"));
    ASSERT_GT(reference.size(), kOfficialLines) << "the undocumented part of the log";
    std::vector<TraceLine> ours;
    ASSERT_TRUE(Trace(ours, " --accurate"));
    ASSERT_GE(ours.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        const TraceLine& r = reference[i];
        const TraceLine& o = ours[i];
        bool same = r.pc == o.pc && r.byteCount == o.byteCount &&
                    std::equal(r.bytes, r.bytes + r.byteCount, o.bytes) &&
                    std::equal(r.reg, r.reg + kRegCount, o.reg) &&
                    r.cycles - reference[0].cycles == o.cycles - ours[0].cycles;
        ASSERT_TRUE(same) << "nestest.log line " << i + 1 << ": \"" << r.text << "\"; ours \"" << o.text << "\"";
    }
}

// The comparer itself must catch a fault the listed differences do not cover.
TEST_F(NestestTest, ComparerRejectsUnlistedDifferences) {
    TP_REQUIRE_SHARED_ROM("nestest.nes");
    TP_REQUIRE_SHARED_ROM("nestest.log");
    std::vector<TraceLine> reference = ReadTrace(test::SharedRomPath("nestest.log"));
    std::vector<TraceLine> ours;
    ASSERT_TRUE(Trace(ours));

    struct Fault {
        const char* what;
        size_t line;  // 1-based, in our trace; before any parting, so the same in the log
        Reg reg;
        uint8_t flip;
    };
    const Fault faults[] = {
        {"Y off by one", 40, kRegY, 0x01},
        {"carry wrong", 70, kRegP, 0x01},
        {"stack pointer wrong", 60, kRegS, 0x02},
        {"A bit 4 outside a PHP/PLA pair", 50, kRegA, 0x10},
    };
    for (const Fault& fault : faults) {
        std::vector<TraceLine> broken = ours;
        for (size_t k = fault.line - 1; k < broken.size(); ++k) broken[k].reg[fault.reg] ^= fault.flip;
        Verdict verdict = NestestComparer(reference, kOfficialLines, broken).Run();
        EXPECT_FALSE(verdict.passed) << fault.what;
        EXPECT_EQ(verdict.failedLine, fault.line) << fault.what;
    }

    // A program counter that jumps away where nothing can make it.
    std::vector<TraceLine> jumped = ours;
    jumped[30].pc += 2;
    Verdict verdict = NestestComparer(reference, kOfficialLines, jumped).Run();
    EXPECT_FALSE(verdict.passed);
    EXPECT_EQ(verdict.failedLine, 31u);
}

}  // namespace
}  // namespace tp
