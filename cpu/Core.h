// The 6502 as one object: the registers and working values, the addressing
// modes and the instruction routines, over any bus. Whoever runs
// instructions loads a Core from the Cpu state, runs, and stores it back
// wherever anything outside the CPU can look; the frame loop does so once a
// scanline, so that the registers live in host registers while a line runs.
//
// The bus is a small handle that the core keeps by value (a pointer to the
// machine); it gives the Cpu state and everything of the address space the
// core does not reach itself: the read of any address, device reads with
// whether they changed something, writes above RAM, the joypad port, and the
// page table kept current. Its functions take the handle, never the core,
// so the core's address is never taken.
//
// One set of routines serves two ways of running an opcode:
// - table-driven: instruction, mode and cycles from the opcode tables, every
//   byte through the bus's Read; for single steps, traces and opcode tables
//   that are not the grid;
// - compiled: one case per opcode with its grid entry known at compile time,
//   operand bytes from the code window and data through the page table.
// Each way runs either grid: the coarse one, or the console's with its rules
// (accurate emulation: Access::kConsole).
#pragma once

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <cstdint>

#include "cpu/ConsoleOpcodeGrid.h"
#include "cpu/Cpu.h"
#include "cpu/OpcodeGrid.h"
#include "cpu/Opcodes.h"

namespace tp::cpu {

using cpu_internal::kConsoleOpcodeGrid;
using cpu_internal::kOpcodeGrid;
using cpu_internal::OpcodeCell;

// A read of a device register, and whether it changed anything: $2004 (the
// sprite address), $2007 (the video address; and a latch mapper may switch
// banks on it), $4016 (the joypad index), and $2002 where it clears a flag
// or the pair latch; after the first of them a waiting loop's $2002 reads
// change nothing.
struct DeviceRead {
    uint8_t value;
    bool changed;
};

template <class Bus>
struct Core {
    Bus bus;
    uint8_t a, x, y, s, p;
    uint8_t op;  // the opcode byte just fetched
    // A host word, so that the code window is indexed with it as it stands;
    // it holds what the Cpu state's pc holds.
    intptr_t pc;
    // The line's cycles and the instructions run on it, in one word: the
    // cycles above kCountBits, the count below, so that one add charges an
    // instruction and counts it. The count stays inside its bits on a line
    // of at most kLongestCountedLine cycles, as every instruction takes two
    // at least.
    static constexpr int kCountBits = 20;
    static constexpr int64_t kCountMask = (int64_t{1} << kCountBits) - 1;
    static constexpr int64_t kLongestCountedLine = int64_t{1} << 18;
    int64_t clock;
    int32_t effAddr;
    int32_t operandValue;
    int32_t sumValue;
    // The code window: the plain memory around pc from which opcodes and
    // operands are read directly. An instruction at codeStart <= pc <
    // codeEnd lies inside it with all three bytes, at codeBias + pc. Empty
    // until mapped.
    uintptr_t codeBias = 0;
    uint32_t codeStart = 0;
    uint32_t codeEnd = 0;
    // Straight-line code from a jump target at codeStart <= pc < codeStart +
    // landingSpan stays inside the window to the line's end, so that only
    // jumps look at the window.
    uint32_t landingSpan = 0;
    // One test after every instruction: while the clock stays at or below
    // it, the line goes on and, after an instruction that only moved pc on,
    // the next opcode lies in the window. Past the line's budget; sooner
    // where the window ends sooner; below any clock while no window is
    // mapped.
    int64_t checkClock = INT64_MIN;
    // Counts every write, push and device read with an effect: between two
    // moments with the same count nothing outside the registers changed.
    uint32_t effects = 0;

    static Core Load(Bus bus) {
        const Cpu& cpu = bus.cpu();
        if (cpu.readPages[0] == 0 || bus.PagesStale()) bus.MapPages();
        return Core{bus,        cpu.a,      cpu.x,
                    cpu.y,      cpu.s,      cpu.p,
                    cpu.opcode, cpu.pc,     int64_t{cpu.cycles} * (int64_t{1} << kCountBits),
                    cpu.effectiveAddress,   cpu.operandValue, cpu.sumValue};
    }
    // The registers and working values again, after a step made through the
    // Cpu state.
    void Reload() {
        const Cpu& cpu = bus.cpu();
        a = cpu.a;
        x = cpu.x;
        y = cpu.y;
        s = cpu.s;
        p = cpu.p;
        op = cpu.opcode;
        pc = cpu.pc;
        clock = int64_t{cpu.cycles} * (int64_t{1} << kCountBits) + (clock & kCountMask);
        effAddr = cpu.effectiveAddress;
        operandValue = cpu.operandValue;
        sumValue = cpu.sumValue;
    }
    void Store() const {
        Cpu& cpu = bus.cpu();
        cpu.a = a;
        cpu.x = x;
        cpu.y = y;
        cpu.s = s;
        cpu.p = p;
        cpu.opcode = op;
        cpu.pc = static_cast<int32_t>(pc);
        cpu.cycles = Cycles();
        cpu.effectiveAddress = effAddr;
        cpu.operandValue = operandValue;
        cpu.sumValue = sumValue;
    }

    [[gnu::always_inline]] int32_t Cycles() const { return static_cast<int32_t>(clock >> kCountBits); }
    [[gnu::always_inline]] void AddCycles(int32_t n) { clock += int64_t{n} * (int64_t{1} << kCountBits); }
    // Instructions run since the core was loaded, for the count the
    // benchmark reads.
    [[gnu::always_inline]] uint64_t Executed() const { return static_cast<uint64_t>(clock & kCountMask); }
    [[gnu::always_inline]] void CountExecuted(uint64_t n) { clock += static_cast<int64_t>(n); }
    // The clock's value past which cycles have passed the given ones.
    static constexpr int64_t ClockPast(int32_t cycles) { return int64_t{cycles} * (int64_t{1} << kCountBits) + kCountMask; }

    // ---- Memory ----
    uint8_t* Ram() const { return bus.cpu().ram; }
    // Any address, as the bus decodes it.
    uint8_t Read(int32_t address) const {
        bus.cpu().deviceAccessCycles = Cycles();
        return bus.Read(address);
    }
    // An address below $20000, as effective addresses are: one index and one
    // load for RAM, cartridge RAM and PRG.
    [[gnu::always_inline]] uint8_t ReadMapped(int32_t address) {
        const uint32_t a = static_cast<uint32_t>(address);
        if (uintptr_t base = bus.cpu().readPages[a >> kCpuPageShift]) [[likely]]
            return *reinterpret_cast<const uint8_t*>(base + a);
        // The joypad port, which input loops read eight times in a row,
        // without the call and its saved registers.
        if (address == 0x4016) {
            ++effects;
            return bus.ReadJoypadPort();
        }
        bus.cpu().deviceAccessCycles = Cycles();
        const DeviceRead read = bus.ReadDevice(address);
        effects += read.changed;
        return read.value;
    }
    // The console's CPU (kConsole) waits out sprite DMA: a $4014 write costs
    // it 513 cycles more (514 where the write ends on an odd cycle, which the
    // line-granular model does not tell apart). Charged with the device
    // write, off the path of RAM stores.
    static constexpr int32_t kSpriteDmaCycles = 513;
    template <bool kConsole = false>
    [[gnu::always_inline]] void Write(int32_t address, uint8_t value) {
        ++effects;
        if (static_cast<uint32_t>(address) < 0x2000) {
            Ram()[address & 0x7FF] = value;
            return;
        }
        // The joypad strobe, which input loops write twice before every
        // eight reads.
        if (address == 0x4016) {
            bus.WriteJoypadStrobe(value);
            return;
        }
        if constexpr (kConsole) {
            if (address == 0x4014) AddCycles(kSpriteDmaCycles);
        }
        bus.cpu().deviceAccessCycles = Cycles();
        bus.Write(address, value);
        // A mapper may have switched cartridge RAM on or off.
        if (bus.PagesStale()) {
            bus.MapPages();
            ForgetCodeWindow();
        }
    }
    // Bytes of page zero and the stack are internal RAM whatever the mapper.
    uint8_t RamByte(int32_t address) const { return Ram()[address]; }
    [[gnu::always_inline]] void WriteRam(int32_t address, uint8_t value) {
        ++effects;
        Ram()[address] = value;
    }

    // Whether pc is in the code window; after an instruction that only moved
    // pc on, only the end needs looking at.
    [[gnu::always_inline]] bool InCodeWindow() const {
        return static_cast<uint32_t>(pc) - codeStart < codeEnd - codeStart;
    }
    [[gnu::always_inline]] bool StillInCodeWindow() const { return static_cast<uint32_t>(pc) < codeEnd; }
    // Whether a jump landed where the rest of the line can run without
    // looking at the window again.
    [[gnu::always_inline]] bool LandedInCodeWindow() const {
        return static_cast<uint32_t>(pc) - codeStart < landingSpan;
    }
    [[gnu::always_inline]] const uint8_t* CodeAtPc() const {
        return reinterpret_cast<const uint8_t*>(codeBias + static_cast<uintptr_t>(pc));
    }
    void ForgetCodeWindow() {
        codeStart = codeEnd = landingSpan = 0;
        checkClock = INT64_MIN;
    }

    // Maps the code window around pc; false where pc is not in plain memory
    // or an instruction there could reach past the window's end. With
    // kForOneTest, sets landingSpan and checkCycles for a line that ends
    // once cycles pass budget: an instruction takes at least kFewestCycles
    // and moves pc on by at most three bytes.
    template <bool kForOneTest, int32_t kFewestCycles>
    [[gnu::always_inline]] bool MapCodeWindow(int32_t budget) {
        static_assert(kFewestCycles > 0);
        // Lines are far shorter than this; on a longer one every jump maps
        // the window anew.
        constexpr int64_t kLongLineCycles = 256;
        constexpr uint32_t kLongLineBytes = 3 * (kLongLineCycles / kFewestCycles);
        ForgetCodeWindow();
        const uint32_t at = static_cast<uint32_t>(pc);
        if (at > 0xFFFF) return false;
        const uintptr_t base = bus.cpu().readPages[at >> kCpuPageShift];
        if (!base) return false;
        // RAM mirrors are 2 KB apart; cartridge RAM and each of the four PRG
        // windows are 8 KB of their own (a window is wherever its bank is).
        uint32_t start = at & ~0x1FFFu, size = 0x2000;
        if (at < 0x2000) [[unlikely]] {
            start = at & ~0x7FFu;
            size = 0x800;
        }
        static_assert(kLongLineBytes < 0x800 - 2);
        if (at - start >= size - 2) return false;
        codeBias = base;
        codeStart = start;
        codeEnd = start + size - 2;
        if constexpr (!kForOneTest) return true;
        // Every instruction after this one starts with the budget not yet
        // passed, so the rest of a line moves pc on by fewer bytes than
        // kLongLineBytes.
        if (int64_t{budget} - Cycles() <= kLongLineCycles) [[likely]] {
            landingSpan = size - 2 - kLongLineBytes;
            if (at - start < landingSpan) [[likely]] {
                checkClock = ClockPast(budget);
                return true;
            }
        }
        // Near the end: as many cycles as the instructions that surely still
        // start inside take.
        const int64_t limit = Cycles() + int64_t{kFewestCycles} * ((codeEnd - 1 - at) / 3);
        checkClock = ClockPast(limit < budget ? static_cast<int32_t>(limit) : budget);
        return true;
    }

    // ---- Flags and stack ----
    // Z and N from the Cpu state's table (Cpu::zeroNegative).
    [[gnu::always_inline]] uint8_t ZeroNegative(uint8_t r) const { return bus.cpu().zeroNegative[r]; }
    [[gnu::always_inline]] void SetZN(uint8_t r) { p = static_cast<uint8_t>((p & ~(kFlagZ | kFlagN)) | ZeroNegative(r)); }
    [[gnu::always_inline]] void SetFlag(uint8_t flag, bool on) { p = static_cast<uint8_t>(on ? (p | flag) : (p & ~flag)); }
    // C from the bit a shift moves out, 0 or 1.
    [[gnu::always_inline]] void SetCarry(uint8_t bit) { p = static_cast<uint8_t>((p & ~kFlagC) | bit); }
    [[gnu::always_inline]] void Push(uint8_t value) {
        ++effects;
        Ram()[0x100 + s] = value;
        s = static_cast<uint8_t>(s - 1);
    }
    [[gnu::always_inline]] uint8_t Pull() {
        s = static_cast<uint8_t>(s + 1);
        return Ram()[0x100 + s];
    }

    // ---- Addressing ----
    // The addressing step of mode M: effAddr, regPC past the operand, the
    // page-crossing cycle for opcodes of the reading cost. Operand bytes come
    // from operands (a code-window pointer or the bus), pointers from memory.
    // The console (kConsole) keeps addresses to 16 bits, pointers at $FF in
    // the zero page and the pointer of JMP ($xxFF) in its page.
    template <Mode M, bool kConsole, class Operands>
    [[gnu::always_inline]] void Resolve(const Operands& operands, uint8_t opCost) {
        if constexpr (M == kAbs) {
            effAddr = operands.Word();
            pc += 2;
        } else if constexpr (M == kAbsX || M == kAbsY) {
            int32_t base = operands.Word();
            int32_t index = M == kAbsX ? x : y;
            effAddr = base + index;
            if constexpr (kConsole) effAddr &= 0xFFFF;
            pc += 2;
            PageTest(base, index, opCost, 4);
        } else if constexpr (M == kImm) {
            effAddr = pc;
            pc += 1;
        } else if constexpr (M == kAbsXInd) {
            effAddr = ReadWordMapped(operands.Word() + x);  // JMP (abs,X) loads regPC itself
        } else if constexpr (M == kAbsInd) {
            const int32_t pointer = operands.Word();
            if constexpr (kConsole) {
                int32_t low = ReadMapped(pointer);
                effAddr = low + 256 * ReadMapped((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
            } else {
                effAddr = ReadWordMapped(pointer);
            }
            pc += 2;
        } else if constexpr (M == kZpXInd) {
            int32_t z = (operands.Byte() + x) & 0xFF;
            operandValue = z;
            effAddr = ZeroPageWord<kConsole>(z);
            pc += 1;
        } else if constexpr (M == kZpIndY) {
            int32_t z = operands.Byte();
            operandValue = z;
            int32_t base = ZeroPageWord<kConsole>(z);
            effAddr = base + y;
            if constexpr (kConsole) effAddr &= 0xFFFF;
            pc += 1;
            PageTest(base, y, opCost, 5);
        } else if constexpr (M == kZpInd) {
            int32_t z = operands.Byte();
            operandValue = z;
            effAddr = ZeroPageWord<false>(z);
            pc += 1;
        } else if constexpr (M == kRel) {
            effAddr = static_cast<int8_t>(operands.Byte());
            pc += 1;
        } else if constexpr (M == kZp) {
            effAddr = operands.Byte();
            pc += 1;
        } else if constexpr (M == kZpX || M == kZpY) {
            effAddr = (operands.Byte() + (M == kZpX ? x : y)) & 0xFF;
            pc += 1;
        }
    }

    // The page-crossing cycle, only for the reading instructions, which the
    // base cost marks (stores and read-modify-write forms cost more).
    [[gnu::always_inline]] void PageTest(int32_t base, int32_t index, uint8_t opCost, uint8_t readingCost) {
        if (opCost == readingCost && (base >> 8) != ((base + index) >> 8)) AddCycles(1);
    }
    // A pointer at $FF takes its high byte from $0100: nothing wraps; on the
    // console from $0000.
    template <bool kConsole>
    int32_t ZeroPageWord(int32_t z) const { return Ram()[z] + 256 * Ram()[kConsole ? (z + 1) & 0xFF : z + 1]; }
    [[gnu::always_inline]] int32_t ReadWordMapped(int32_t address) {
        int32_t low = ReadMapped(address);
        return low + 256 * ReadMapped(address + 1);
    }

    // ---- Instructions ----
    template <Instr I, class Access>
    [[gnu::always_inline]] void Execute(Access access);
    // The console's undocumented instructions (cpu/UndocumentedInstructions.h).
    template <Instr I, class Access>
    [[gnu::always_inline]] void ExecuteUndocumented(Access& access);

    // M: the byte at the operand's address (the operand itself for #).
    template <class Access>
    [[gnu::always_inline]] uint8_t Operand(Access& access) {
        access.Resolve(*this);
        return access.Read(*this, effAddr);
    }
    template <class Access>
    [[gnu::always_inline]] void StoreOperand(Access& access, uint8_t value) {
        access.Resolve(*this);
        access.Write(*this, effAddr, value);
    }
    // Memory forms of the shifts: one read, one write, the result kept.
    template <Instr Shift>
    [[gnu::always_inline]] uint8_t Shifted(uint8_t v) {
        return Shift == ASL ? ShiftLeft(v) : Shift == LSR ? ShiftRight(v) : Shift == ROL ? RotateLeft(v) : RotateRight(v);
    }
    template <Instr Shift, class Access>
    [[gnu::always_inline]] void ModifyMemory(Access& access) {
        access.Resolve(*this);
        uint8_t result;
        if (uint8_t* cell = access.RamCell(*this, effAddr)) {
            result = Shifted<Shift>(*cell);
            ++effects;
            *cell = result;
        } else {
            result = Shifted<Shift>(access.Read(*this, effAddr));
            access.Write(*this, effAddr, result);
        }
        operandValue = result;
        SetZN(result);
    }
    // INC and DEC take their flags from the value read back, so a ROM or
    // write-only target shows what is really there.
    template <class Access>
    [[gnu::always_inline]] void StepMemory(Access& access, int delta) {
        access.Resolve(*this);
        uint8_t r;
        if (uint8_t* cell = access.RamCell(*this, effAddr)) {
            ++effects;
            r = *cell = static_cast<uint8_t>(*cell + delta);
        } else {
            access.Write(*this, effAddr, static_cast<uint8_t>(access.Read(*this, effAddr) + delta));
            r = access.Read(*this, effAddr);
        }
        operandValue = r;
        SetZN(r);
    }

    // C is set where no borrow was taken, Z and N come from the difference.
    [[gnu::always_inline]] void Compare(uint8_t reg, uint8_t m) {
        const uint8_t r = static_cast<uint8_t>(reg - m);
        operandValue = r;
        p = static_cast<uint8_t>((p & ~(kFlagC | kFlagZ | kFlagN)) | (reg >= m ? kFlagC : 0) | ZeroNegative(r));
    }

    // ADC and SBC share everything but the operand and the decimal pre-step:
    // SBC adds the complement. The decimal adjustment works on the binary
    // result as a whole and drops the binary carry; binary mode costs one
    // extra cycle. The console's CPU has no decimal mode (kConsole): always
    // binary, at the table's cost.
    template <bool kConsole = false>
    [[gnu::always_inline]] void AddWithCarry(uint8_t m, bool subtract) {
        operandValue = m;
        int32_t sum = a + m + (p & kFlagC);
        sumValue = sum;
        SetFlag(kFlagV, ((a ^ sum) & (m ^ sum) & 0x80) != 0);
        SetFlag(kFlagC, sum > 255);
        uint8_t result = static_cast<uint8_t>(sum);
        if constexpr (!kConsole) {
            if (p & kFlagD) {
                if (subtract) result = static_cast<uint8_t>(result - 0x66);
                p &= static_cast<uint8_t>(~kFlagC);
                if ((result & 0x0F) > 9) result = static_cast<uint8_t>(result + 6);
                if ((result & 0xF0) > 0x90) {
                    result = static_cast<uint8_t>(result + 0x60);
                    p |= kFlagC;
                }
            } else {
                AddCycles(1);
            }
        }
        a = result;
        SetZN(result);
    }

    [[gnu::always_inline]] uint8_t ShiftLeft(uint8_t v) {
        SetCarry(v >> 7);
        return static_cast<uint8_t>(v << 1);
    }
    [[gnu::always_inline]] uint8_t ShiftRight(uint8_t v) {
        SetCarry(v & 0x01);
        return static_cast<uint8_t>(v >> 1);
    }
    [[gnu::always_inline]] uint8_t RotateLeft(uint8_t v) {
        uint8_t carryIn = p & kFlagC;
        SetCarry(v >> 7);
        return static_cast<uint8_t>((v << 1) | carryIn);
    }
    [[gnu::always_inline]] uint8_t RotateRight(uint8_t v) {
        uint8_t carryIn = (p & kFlagC) ? 0x80 : 0;
        SetCarry(v & 0x01);
        return static_cast<uint8_t>((v >> 1) | carryIn);
    }

    // The offset byte is read only when the branch is taken. On the console
    // every taken branch costs one cycle, and one more into another page.
    template <class Access>
    [[gnu::always_inline]] void Branch(Access& access, bool taken, int extraCycles) {
        access.PrepareBranch(*this);
        if (taken) {
            const int8_t offset = static_cast<int8_t>(access.operands.Byte());
            effAddr = offset;
            if constexpr (Access::kConsole) {
                const intptr_t next = pc + 1;
                pc = (next + offset) & 0xFFFF;
                AddCycles(1 + (((next ^ pc) & 0xFF00) != 0));
            } else {
                pc += intptr_t{offset} + 1;  // in the host word: no widening of a 32-bit sum
                AddCycles(extraCycles);
            }
        } else {
            pc += 1;
        }
    }

    // PLP and RTI: bit 5 always reads set; the console has no B bit to load.
    template <bool kConsole>
    [[gnu::always_inline]] uint8_t PulledStatus() {
        const uint8_t pulled = Pull();
        return static_cast<uint8_t>((kConsole ? pulled & ~kFlagB : pulled) | kFlag5);
    }
    [[gnu::always_inline]] void PushReturnAndStatus() {
        Push(static_cast<uint8_t>(pc / 256));
        Push(static_cast<uint8_t>(pc & 0xFF));
        Push(p);
    }
    void Interrupt(int32_t vector) {
        PushReturnAndStatus();
        p |= kFlagI;
        int32_t low = Read(vector);
        pc = low + 256 * Read(vector + 1);
        AddCycles(7);
    }

    // Idle detection. An instruction executed on the lines where games wait
    // for vertical blank counts up, to a cap; counted past the threshold it
    // is taken for a waiting loop, and from then on it is charged half the
    // line number in extra cycles on the lines from idleStartLine to vertical
    // blank, and counted down anywhere else.
    static constexpr int32_t kIdleWatchFirst = 231;
    static constexpr int32_t kIdleWatchLast = 237;
    static constexpr int32_t kIdleWindowEnd = 240;
    static constexpr uint8_t kIdleThreshold = 8;  // also the step down
    static constexpr uint8_t kIdleCountCap = 240;
    void IdleStep(int32_t at, int32_t line) {
        Cpu& cpu = bus.cpu();
        uint8_t& counter = cpu.idleCounts[at & 0xFFFF];
        if (counter > kIdleThreshold) {
            if (line > kIdleWindowEnd || line < cpu.idleStartLine) {
                counter = static_cast<uint8_t>(counter - kIdleThreshold);
            } else {
                AddCycles(line / 2);
                // The speed display zeroes the sum; without it (a headless
                // run) it wraps instead of overflowing.
                cpu.executedCycles = static_cast<int32_t>(static_cast<uint32_t>(cpu.executedCycles) -
                                                          static_cast<uint32_t>(line / 2));
            }
        }
        if (counter < kIdleCountCap && line >= kIdleWatchFirst && line <= kIdleWatchLast) ++counter;
    }
};

// ---- The two ways of reaching operands ----

// Table-driven: the mode from the opcode tables, every byte through the bus.
template <class Bus>
struct BusOperands {
    Bus bus;
    int32_t pc;
    uint8_t Byte() const { return bus.Read(pc); }
    int32_t Word() const {
        int32_t low = bus.Read(pc);
        return low + 256 * bus.Read(pc + 1);
    }
};

template <class Bus, bool kConsoleRules = false>
struct TableAccess {
    static constexpr bool kConsole = kConsoleRules;
    uint8_t op;
    BusOperands<Bus> operands;

    void Resolve(Core<Bus>& core) {
        operands.pc = core.pc;
        const OpcodeTables& tables = core.bus.cpu().opcodes;
        const uint8_t cost = tables.cycles[op];
        switch (tables.mode[op]) {
            case kAbs: core.template Resolve<kAbs, kConsole>(operands, cost); break;
            case kAbsX: core.template Resolve<kAbsX, kConsole>(operands, cost); break;
            case kAbsY: core.template Resolve<kAbsY, kConsole>(operands, cost); break;
            case kImm: core.template Resolve<kImm, kConsole>(operands, cost); break;
            case kAbsXInd: core.template Resolve<kAbsXInd, kConsole>(operands, cost); break;
            case kAbsInd: core.template Resolve<kAbsInd, kConsole>(operands, cost); break;
            case kZpXInd: core.template Resolve<kZpXInd, kConsole>(operands, cost); break;
            case kZpIndY: core.template Resolve<kZpIndY, kConsole>(operands, cost); break;
            case kZpInd: core.template Resolve<kZpInd, kConsole>(operands, cost); break;
            case kRel: core.template Resolve<kRel, kConsole>(operands, cost); break;
            case kZp: core.template Resolve<kZp, kConsole>(operands, cost); break;
            case kZpX: core.template Resolve<kZpX, kConsole>(operands, cost); break;
            case kZpY: core.template Resolve<kZpY, kConsole>(operands, cost); break;
            default: break;  // implied: nothing is read
        }
    }
    void PrepareBranch(Core<Bus>& core) { operands.pc = core.pc; }
    // Every byte through the bus: no internal RAM cell read and written in place.
    static uint8_t* RamCell(Core<Bus>&, int32_t) { return nullptr; }
    static uint8_t Read(Core<Bus>& core, int32_t address) { return core.Read(address); }
    static void Write(Core<Bus>& core, int32_t address, uint8_t value) {
        core.template Write<kConsole>(address, value);
    }
};

// Compiled: the opcode's grid entry at compile time, operand bytes from the
// code window at the opcode byte.
struct WindowOperands {
    const uint8_t* opcodeByte;
    uint8_t Byte() const { return opcodeByte[1]; }
    int32_t Word() const {
        if constexpr (std::endian::native == std::endian::little) {
            uint16_t word;
            std::memcpy(&word, opcodeByte + 1, 2);  // one load where the host is little-endian too
            return word;
        } else {
            return opcodeByte[1] + 256 * opcodeByte[2];
        }
    }
};

template <uint8_t Op, bool kConsoleRules = false>
struct CompiledAccess {
    static constexpr bool kConsole = kConsoleRules;
    static constexpr OpcodeCell kCell = kConsole ? kConsoleOpcodeGrid[Op] : kOpcodeGrid[Op];
    // Zero-page modes never leave internal RAM.
    static constexpr bool kZeroPage = kCell.mode == kZp || kCell.mode == kZpX || kCell.mode == kZpY;
    WindowOperands operands;

    template <class Bus>
    [[gnu::always_inline]] void Resolve(Core<Bus>& core) const {
        core.template Resolve<kCell.mode, kConsole>(operands, kCell.cycles);
    }
    template <class Bus>
    static void PrepareBranch(Core<Bus>&) {}
    // A read-modify-write of internal RAM (a mirror included) reads and
    // writes the cell in place, with one address test for both; elsewhere
    // null, for the read and the write as they come.
    template <class Bus>
    [[gnu::always_inline]] static uint8_t* RamCell(Core<Bus>& core, int32_t address) {
        if constexpr (kZeroPage) return core.Ram() + address;
        else if (static_cast<uint32_t>(address) < 0x2000) [[likely]] return core.Ram() + (address & 0x7FF);
        else return nullptr;
    }
    template <class Bus>
    [[gnu::always_inline]] uint8_t Read(Core<Bus>& core, int32_t address) const {
        if constexpr (kCell.mode == kImm) return operands.Byte();
        else if constexpr (kZeroPage) return core.RamByte(address);
        else return core.ReadMapped(address);
    }
    template <class Bus>
    [[gnu::always_inline]] static void Write(Core<Bus>& core, int32_t address, uint8_t value) {
        if constexpr (kZeroPage) core.WriteRam(address, value);
        else core.template Write<kConsole>(address, value);
    }
};

template <class Bus>
template <Instr I, class Access>
[[gnu::always_inline]] inline void Core<Bus>::Execute(Access access) {
    // Loads, stores, transfers.
    if constexpr (I == LDA) { a = Operand(access); SetZN(a); }
    else if constexpr (I == LDX) { x = Operand(access); SetZN(x); }
    else if constexpr (I == LDY) { y = Operand(access); SetZN(y); }
    else if constexpr (I == STA) StoreOperand(access, a);
    else if constexpr (I == STX) StoreOperand(access, x);
    else if constexpr (I == STY) StoreOperand(access, y);
    else if constexpr (I == TAX) { x = a; SetZN(x); }
    else if constexpr (I == TAY) { y = a; SetZN(y); }
    else if constexpr (I == TXA) { a = x; SetZN(a); }
    else if constexpr (I == TYA) { a = y; SetZN(a); }
    else if constexpr (I == TSX) { x = s; SetZN(x); }
    else if constexpr (I == TXS) s = x;
    // Logic.
    else if constexpr (I == AND) { operandValue = Operand(access); a &= static_cast<uint8_t>(operandValue); SetZN(a); }
    else if constexpr (I == ORA) { a |= Operand(access); SetZN(a); }
    else if constexpr (I == EOR) { a ^= Operand(access); SetZN(a); }
    else if constexpr (I == BIT) {
        uint8_t m = Operand(access);
        operandValue = m;
        p = static_cast<uint8_t>((p & ~(kFlagZ | kFlagV | kFlagN)) | ((a & m) == 0 ? kFlagZ : 0) | (m & (kFlagV | kFlagN)));
    }
    // Arithmetic and compares.
    else if constexpr (I == ADC) AddWithCarry<Access::kConsole>(Operand(access), false);
    else if constexpr (I == SBC) AddWithCarry<Access::kConsole>(static_cast<uint8_t>(Operand(access) ^ 0xFF), true);
    else if constexpr (I == CMP) Compare(a, Operand(access));
    else if constexpr (I == CPX) Compare(x, Operand(access));
    else if constexpr (I == CPY) Compare(y, Operand(access));
    // Increments and decrements.
    else if constexpr (I == INC) StepMemory(access, 1);
    else if constexpr (I == DEC) StepMemory(access, -1);
    else if constexpr (I == INX) { ++x; SetZN(x); }
    else if constexpr (I == INY) { ++y; SetZN(y); }
    else if constexpr (I == INC_A) { ++a; SetZN(a); }
    else if constexpr (I == DEX) { --x; SetZN(x); }
    else if constexpr (I == DEY) { --y; SetZN(y); }
    else if constexpr (I == DEC_A) { --a; SetZN(a); }
    // Shifts and rotates.
    else if constexpr (I == ASL) ModifyMemory<I>(access);
    else if constexpr (I == LSR) ModifyMemory<I>(access);
    else if constexpr (I == ROL) ModifyMemory<I>(access);
    else if constexpr (I == ROR) ModifyMemory<I>(access);
    else if constexpr (I == ASL_A) { a = ShiftLeft(a); SetZN(a); }
    else if constexpr (I == LSR_A) { a = ShiftRight(a); SetZN(a); }
    else if constexpr (I == ROL_A) { a = RotateLeft(a); SetZN(a); }
    else if constexpr (I == ROR_A) { a = RotateRight(a); SetZN(a); }
    // Branches; BNE and BPL charge nothing when taken.
    else if constexpr (I == BCC) Branch(access, !(p & kFlagC), 1);
    else if constexpr (I == BCS) Branch(access, p & kFlagC, 1);
    else if constexpr (I == BEQ) Branch(access, p & kFlagZ, 1);
    else if constexpr (I == BNE) Branch(access, !(p & kFlagZ), 0);
    else if constexpr (I == BMI) Branch(access, p & kFlagN, 1);
    else if constexpr (I == BPL) Branch(access, !(p & kFlagN), 0);
    else if constexpr (I == BVC) Branch(access, !(p & kFlagV), 1);
    else if constexpr (I == BVS) Branch(access, p & kFlagV, 1);
    else if constexpr (I == BRA) Branch(access, true, 1);
    // Jumps and subroutines.
    else if constexpr (I == JMP) {
        access.Resolve(*this);
        pc = effAddr;
    } else if constexpr (I == JSR) {
        // The pushed address is that of the instruction's last byte.
        pc += 1;
        Push(static_cast<uint8_t>(pc / 256));
        Push(static_cast<uint8_t>(pc & 0xFF));
        pc -= 1;
        access.Resolve(*this);
        pc = effAddr;
    } else if constexpr (I == RTS) {
        int32_t low = Pull();
        pc = Pull() * 256 + low + 1;
    } else if constexpr (I == RTI) {
        p = PulledStatus<Access::kConsole>();
        int32_t low = Pull();
        pc = Pull() * 256 + low;
    } else if constexpr (I == BRK) {
        // The status is pushed before B is set; B then stays set in regP. On
        // the console B and bit 5 exist only in the pushed byte.
        pc += 1;
        if constexpr (Access::kConsole) {
            Push(static_cast<uint8_t>(pc / 256));
            Push(static_cast<uint8_t>(pc & 0xFF));
            Push(p | kFlagB | kFlag5);
            p |= kFlagI;
        } else {
            PushReturnAndStatus();
            p |= kFlagI | kFlagB;
        }
        int32_t low = Read(0xFFFE);
        pc = low + 256 * Read(0xFFFF);
    }
    // Stack.
    else if constexpr (I == PHA) Push(a);
    else if constexpr (I == PHX) Push(x);
    else if constexpr (I == PHY) Push(y);
    else if constexpr (I == PHP) Push(Access::kConsole ? p | kFlagB | kFlag5 : p);
    else if constexpr (I == PLA) { a = Pull(); SetZN(a); }
    else if constexpr (I == PLX) { x = Pull(); SetZN(x); }
    else if constexpr (I == PLY) { y = Pull(); SetZN(y); }
    else if constexpr (I == PLP) p = PulledStatus<Access::kConsole>();
    // Flags.
    else if constexpr (I == CLC) p &= static_cast<uint8_t>(~kFlagC);
    else if constexpr (I == CLD) p &= static_cast<uint8_t>(~kFlagD);
    else if constexpr (I == CLI) p &= static_cast<uint8_t>(~kFlagI);
    else if constexpr (I == CLV) p &= static_cast<uint8_t>(~kFlagV);
    else if constexpr (I == SEC) p |= kFlagC;
    else if constexpr (I == SED) p |= kFlagD;
    else if constexpr (I == SEI) p |= kFlagI;
    else if constexpr (I >= kInstructionCount) ExecuteUndocumented<I>(access);
    // A NOP reads no operand, whatever mode its table entry shows.
    else static_assert(I == NOP);
}

}  // namespace tp::cpu
