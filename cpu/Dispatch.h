// Running instructions over a bus: one at a time from the opcode tables, or a
// whole scanline's worth compiled per opcode; and the reset and the two
// interrupt entries. Templates over the bus, instantiated by the machine,
// which gives the CPU its memory.
#pragma once

#include <climits>
#include <cstring>
#include <utility>

#include "cpu/Cpu.h"
#include "cpu/Core.h"
#include "cpu/Opcodes.h"
#include "cpu/UndocumentedInstructions.h"

namespace tp::cpu {

// ---- Table-driven ----

template <class Bus, bool kConsole, std::size_t I>
void RunFromTables(Core<Bus>& core, uint8_t op) {
    core.template Execute<static_cast<Instr>(I)>(TableAccess<Bus, kConsole>{op, {core.bus, 0}});
}

template <class Bus, bool kConsole, std::size_t... I>
constexpr auto MakeRoutines(std::index_sequence<I...>) {
    return std::array<void (*)(Core<Bus>&, uint8_t), sizeof...(I)>{&RunFromTables<Bus, kConsole, I>...};
}

// One routine per instruction number: the coarse model's, and the console's
// with its rules and its undocumented instructions (accurate emulation).
template <class Bus>
inline constexpr auto kRoutines = MakeRoutines<Bus, false>(std::make_index_sequence<kInstructionCount>{});
template <class Bus>
inline constexpr auto kConsoleRoutines =
    MakeRoutines<Bus, true>(std::make_index_sequence<kConsoleInstructionCount>{});

template <class Bus>
void RunInstructionNumber(Core<Bus>& core, uint8_t instructionNumber) {
    if (core.bus.cpu().consoleRules) {
        if (instructionNumber < kConsoleInstructionCount) kConsoleRoutines<Bus>[instructionNumber](core, core.op);
    } else if (instructionNumber < kInstructionCount) {
        kRoutines<Bus>[instructionNumber](core, core.op);
    }
}

// Fetch, idle step, base cycles, routine: one instruction as the tables say.
template <class Bus>
[[gnu::noinline]] void StepFromTables(Core<Bus>& core, int32_t line) {
    core.op = core.Read(core.pc);
    core.pc += 1;
    const Cpu& cpu = core.bus.cpu();
    if (cpu.idleDetection) core.IdleStep(core.pc, line);
    core.AddCycles(cpu.opcodes.cycles[core.op]);
    RunInstructionNumber(core, cpu.opcodes.instruction[core.op]);
}

template <class Bus>
[[gnu::noinline]] void StepFromTablesOutOfLine(Bus bus, int32_t line) {
    Core<Bus> core = Core<Bus>::Load(bus);
    StepFromTables(core, line);
    core.Store();
}

// The routine and cycles of a fetched opcode of the console's grid, on the
// Cpu state; for the undocumented instructions, which games hardly use:
// compiled into the line's loop they would cost every other case registers.
template <class Bus>
[[gnu::noinline]] void RunConsoleOpcodeOutOfLine(Bus bus) {
    Core<Bus> core = Core<Bus>::Load(bus);
    core.AddCycles(kConsoleOpcodeGrid[core.op].cycles);
    kConsoleRoutines<Bus>[kConsoleOpcodeGrid[core.op].instr](core, core.op);
    core.Store();
}

// ---- Compiled ----

template <class Bus>
void RunLineFromTables(Bus bus, int32_t budget, int32_t line);

// Where a loop can close: a branch or a jump.
constexpr bool ClosesLoops(Instr instr) {
    switch (instr) {
        case BCC: case BCS: case BEQ: case BNE: case BMI: case BPL: case BVC: case BVS: case BRA: case JMP: return true;
        default: return false;
    }
}

// A countdown delay loop: DEX, DEY, INX or INY and a BNE back to it, the
// way games wait a fixed time. Its iterations differ only in the register
// and N, so those that leave the register off zero and end within the
// line's budget are counted at once, each at the cycles of the one just
// run. branchByte: the BNE's opcode in the code window, taken back to the
// byte before it; branchCycles: what it charged.
template <class Bus, bool kConsole>
[[gnu::always_inline]] inline void CountDelayLoop(Core<Bus>& core, const uint8_t* branchByte, int32_t branchCycles,
                                                  int32_t budget) {
    const uint8_t body = branchByte[-1];
    const bool onX = body == 0xCA || body == 0xE8;
    const bool down = body == 0xCA || body == 0x88;
    if (!onX && !down && body != 0xC8) return;
    // No address taken: the core's registers stay in host registers.
    const int32_t value = onX ? core.x : core.y;
    const int32_t period = (kConsole ? kConsoleOpcodeGrid : kOpcodeGrid)[body].cycles + branchCycles;
    const int32_t beforeZero = down ? value - 1 : 255 - value;
    const int32_t fitting = (budget - core.Cycles()) / period;
    const int32_t repeats = beforeZero < fitting ? beforeZero : fitting;
    if (repeats <= 0) return;
    const uint8_t result = static_cast<uint8_t>(down ? value - repeats : value + repeats);
    if (onX) core.x = result;
    else core.y = result;
    core.SetZN(result);
    core.AddCycles(repeats * period);
    core.CountExecuted(2 * static_cast<uint64_t>(repeats));
    core.bus.cpu().loopRest.counted += 2 * static_cast<uint32_t>(repeats);
}

// Loops that repeat exactly. When a jump or branch goes back: an iteration
// that left every register and working value as the iteration before, with
// no write, push or device read with an effect between (Core::effects),
// repeats exactly, so the whole iterations that still fit in the line's
// budget are counted instead of run. Idle detection, which counts every
// execution, rules it out.
//
// Counting whole iterations ends where running them would, so a repeat
// found one iteration late changes nothing but the time taken. An iteration
// with an effect cannot repeat: it leaves only its effects count and no
// registers to compare with, and the next iteration without effects is the
// one marked (Cpu::loopMark).
//
// A branch whose loop keeps failing to repeat is no longer checked
// (Cpu::loopMisses), so that loops which count down or poll a port pay
// nothing for it; the countdown that only steps X or Y is counted at once
// (CountDelayLoop).
//
// kConsole: the console's grid and rules (accurate emulation).
template <class Bus, uint8_t Op, bool kSkipLoops, bool kConsole>
[[gnu::always_inline]] inline void StepCompiled(Core<Bus>& core, const uint8_t* opcodeByte, int32_t budget,
                                                int64_t budgetClock) {
    using Access = CompiledAccess<Op, kConsole>;
    static_assert(Access::kCell.instr < kInstructionCount, "the undocumented instructions run out of line");
    const int32_t at = static_cast<int32_t>(core.pc - 1);
    const int64_t before = core.clock;
    // Charged and counted in one add.
    core.clock += int64_t{Access::kCell.cycles} * (int64_t{1} << Core<Bus>::kCountBits) + 1;
    core.template Execute<Access::kCell.instr>(Access{WindowOperands{opcodeByte}});
    if constexpr (kSkipLoops && ClosesLoops(Access::kCell.instr)) {
        // Past the budget the line ends here, and the next one marks anew.
        if (core.pc > at || core.clock > budgetClock) return;
        if constexpr (Op == 0xD0) {
            if (core.pc == at - 1 && static_cast<uint32_t>(core.pc) >= core.codeStart) {
                CountDelayLoop<Bus, kConsole>(core, opcodeByte, static_cast<int32_t>((core.clock - before - 1) >> Core<Bus>::kCountBits), budget);
                return;
            }
        }
        Cpu& cpu = core.bus.cpu();
        const int32_t to = static_cast<int32_t>(core.pc);  // where the jump went
        uint8_t& misses = cpu.loopMisses[at];
        if (misses >= kMostLoopMisses) return;
        ++cpu.loopRest.checked;
        LoopMark& mark = cpu.loopMark;
        if (mark.effects != core.effects) {
            mark.effects = core.effects;
            // Marked as here, but not to compare with.
            if (mark.pc == to || mark.pc == ~to) CountLoopMiss(cpu, at);
            mark.pc = ~to;
            return;
        }
        if (mark.pc == to && mark.a == core.a && mark.x == core.x &&
            mark.y == core.y && mark.p == core.p && mark.s == core.s && mark.effAddr == core.effAddr &&
            mark.operandValue == core.operandValue && mark.sumValue == core.sumValue &&
            core.clock < budgetClock - Core<Bus>::kCountMask) {
            // An iteration's cycles and instructions, in the clock's form:
            // the repeats add them at once.
            const int64_t period = core.clock - mark.clock;
            const int32_t repeats = (budget - core.Cycles()) / static_cast<int32_t>(period >> Core<Bus>::kCountBits);
            core.clock += repeats * period;
            misses = 0;
            cpu.loopRest.counted += static_cast<uint32_t>(repeats * (period & Core<Bus>::kCountMask));
        } else if (mark.pc == to || mark.pc == ~to) {
            CountLoopMiss(cpu, at);
        }
        mark.pc = to;
        mark.a = core.a;
        mark.x = core.x;
        mark.y = core.y;
        mark.p = core.p;
        mark.s = core.s;
        mark.effAddr = core.effAddr;
        mark.operandValue = core.operandValue;
        mark.sumValue = core.sumValue;
        mark.clock = core.clock;
    }
}

// Where pc may go anywhere after the instruction, so that the next opcode
// must be looked for in the code window from both ends; after any other,
// pc only moved on.
constexpr bool MayJump(Instr instr) {
    switch (instr) {
        case BCC: case BCS: case BEQ: case BNE: case BMI: case BPL: case BVC: case BVS: case BRA:
        case JMP: case JSR: case RTS: case RTI: case BRK: return true;
        default: return false;
    }
}

// The cheapest instruction that runs compiled.
constexpr int32_t FewestCompiledCycles(const OpcodeCell (&grid)[256]) {
    int32_t fewest = INT32_MAX;
    for (const OpcodeCell& cell : grid)
        if (cell.instr < kInstructionCount && cell.cycles < fewest) fewest = cell.cycles;
    return fewest;
}
static_assert(FewestCompiledCycles(kOpcodeGrid) == 2 && FewestCompiledCycles(kConsoleOpcodeGrid) == 2);

// Every opcode byte, for the dispatch to generate one case or one handler
// each: X(high nibble, low nibble).
#define TP_OPCODE_ROW(X, h) \
    X(h, 0) X(h, 1) X(h, 2) X(h, 3) X(h, 4) X(h, 5) X(h, 6) X(h, 7) X(h, 8) X(h, 9) X(h, A) X(h, B) X(h, C) \
    X(h, D) X(h, E) X(h, F)
#define TP_EVERY_OPCODE(X)                                                                                     \
    TP_OPCODE_ROW(X, 0) TP_OPCODE_ROW(X, 1) TP_OPCODE_ROW(X, 2) TP_OPCODE_ROW(X, 3) TP_OPCODE_ROW(X, 4)        \
    TP_OPCODE_ROW(X, 5) TP_OPCODE_ROW(X, 6) TP_OPCODE_ROW(X, 7) TP_OPCODE_ROW(X, 8) TP_OPCODE_ROW(X, 9)        \
    TP_OPCODE_ROW(X, A) TP_OPCODE_ROW(X, B) TP_OPCODE_ROW(X, C) TP_OPCODE_ROW(X, D) TP_OPCODE_ROW(X, E)        \
    TP_OPCODE_ROW(X, F)

// GCC and Clang take the address of a label: each handler then ends in a
// jump of its own to the next one (threaded dispatch), which the processor
// predicts per opcode, with no return to a loop head.
#if defined(__GNUC__)
#define TP_THREADED_DISPATCH 1
#define TP_UNUSED_LABEL __attribute__((unused))
#else
#define TP_THREADED_DISPATCH 0
#define TP_UNUSED_LABEL
#endif

// Instructions until the line's budget is used up, at least one. The
// registers stay in the local core, opcodes and operands come straight from
// the code window, and a pc outside plain memory (or where an instruction
// could run past its window) takes the table-driven step. Without idle
// detection and with kSkipLoops, loops that provably repeat are counted
// instead of run.
//
// After each instruction one test, of the cycles against Core::checkCycles,
// says whether the line goes on and the window still holds the next opcode;
// after a jump the window is looked at too (kOneTest). With the loop check,
// the budget, then the window (after a jump from both ends, else only the
// end). The next opcode then comes straight from the window.
// The opcode of the last instruction goes to the Cpu state only as the line
// ends, from the handler that ran it.
//
// kConsole: the console's grid and rules (accurate emulation).
template <class Bus, bool kIdle, bool kSkipLoops, bool kConsole>
[[gnu::flatten]] void RunCompiled(Bus bus, int32_t budget, int32_t line) {
    static constexpr const auto& kGrid = kConsole ? kConsoleOpcodeGrid : kOpcodeGrid;
    static constexpr int32_t kFewestCycles = FewestCompiledCycles(kGrid);
    // The loop check's branches hold more values in registers than the one
    // test saves: with it, the budget and the window are tested apart.
    static constexpr bool kOneTest = !kSkipLoops;
    if constexpr (kSkipLoops) {
        if (const uint8_t switched = bus.TakeSwitchedPrgWindows()) ForgetLoopsInWindows(bus.cpu(), switched);
    }
    Core<Bus> core = Core<Bus>::Load(bus);
    const int64_t budgetClock = Core<Bus>::ClockPast(budget);
    // Past what the clock counts (cycles far below the budget), the tables
    // run the line.
    if (budgetClock - core.clock > Core<Bus>::kLongestCountedLine << Core<Bus>::kCountBits) [[unlikely]] {
        RunLineFromTables(bus, budget, line);
        return;
    }
    core.bus.cpu().loopMark.pc = kNoLoopMark;  // a new line: its effects count starts again
    // The opcode byte of the instruction just fetched: pc has moved past it.
#define TP_OPCODE_BYTE() (core.CodeAtPc() - 1)
#define TP_FETCH()                                              \
    do {                                                        \
        core.pc += 1;                                           \
        if constexpr (kIdle) core.IdleStep(core.pc, line);      \
    } while (false)
#define TP_AFTER(n)                                                                            \
    do {                                                                                       \
        if constexpr (kOneTest) {                                                              \
            if (core.clock > core.checkClock) [[unlikely]] {                                   \
                core.op = n;                                                                   \
                goto checked;                                                                  \
            }                                                                                  \
            if (MayJump(kGrid[n].instr) && !core.LandedInCodeWindow()) [[unlikely]]            \
                goto outside;                                                                  \
        } else {                                                                               \
            if (core.clock > budgetClock) [[unlikely]] {                                       \
                core.op = n;                                                                   \
                goto finished;                                                                 \
            }                                                                                  \
            if (MayJump(kGrid[n].instr) ? !core.InCodeWindow() : !core.StillInCodeWindow())     \
                [[unlikely]] goto outside;                                                     \
        }                                                                                      \
        TP_FETCH();                                                                            \
    } while (false)

#if TP_THREADED_DISPATCH
    // The undocumented opcodes share one entry: as handlers of their own they
    // would weigh as much as the rest in the compiler's estimate of where the
    // loop goes, and make its way out through the Cpu state look common.
#define TP_HANDLER_ADDRESS(h, l) kGrid[0x##h##l].instr >= kInstructionCount ? &&undocumented : &&opcode_##h##l,
    static constexpr const void* kHandlers[256] = {TP_EVERY_OPCODE(TP_HANDLER_ADDRESS)};
#undef TP_HANDLER_ADDRESS
#define TP_DISPATCH() goto* kHandlers[*TP_OPCODE_BYTE()]
#else
#define TP_DISPATCH() goto dispatch
#endif

    // The first instruction runs whatever the budget; the window is mapped
    // anew on every line.
    goto outside;

    // Past the budget, or where the window ends or was forgotten.
checked: TP_UNUSED_LABEL;
    if (core.clock > budgetClock) goto finished;

outside:
    if (!core.template MapCodeWindow<kOneTest, kFewestCycles>(budget)) {
        // Through the Cpu state, so that the loop's core never has its
        // address taken and stays in registers.
        core.Store();
        StepFromTablesOutOfLine(bus, line);
        core.Reload();
        core.ForgetCodeWindow();  // the step may have mapped the pages anew
        core.CountExecuted(1);
        ++core.effects;  // its reads went through the bus
        if (core.clock > budgetClock) goto finished;
        goto outside;
    }
    TP_FETCH();
    TP_DISPATCH();

    // The console's undocumented instructions, which games hardly use:
    // through the Cpu state, from this one place, so that the handlers keep
    // the host registers (unused with the coarse grid).
undocumented: TP_UNUSED_LABEL;
    core.CountExecuted(1);
    core.op = *TP_OPCODE_BYTE();
    core.Store();
    RunConsoleOpcodeOutOfLine(core.bus);
    core.Reload();
    core.ForgetCodeWindow();  // a write may have switched cartridge RAM
    ++core.effects;           // its reads went through the bus
    if (core.clock > budgetClock) goto finished;
    goto outside;

#if TP_THREADED_DISPATCH
#define TP_HANDLER(h, l)                                                          \
    opcode_##h##l: TP_UNUSED_LABEL;                                               \
    if constexpr (kGrid[0x##h##l].instr >= kInstructionCount) {                   \
        goto undocumented;                                                        \
    } else {                                                                      \
        StepCompiled<Bus, 0x##h##l, kSkipLoops, kConsole>(core, TP_OPCODE_BYTE(), budget, budgetClock); \
        TP_AFTER(0x##h##l);                                                       \
        TP_DISPATCH();                                                            \
    }
    TP_EVERY_OPCODE(TP_HANDLER)
#undef TP_HANDLER
#else
dispatch:
    switch (*TP_OPCODE_BYTE()) {
#define TP_CASE(h, l)                                                             \
    case 0x##h##l:                                                                \
        if constexpr (kGrid[0x##h##l].instr >= kInstructionCount) {               \
            goto undocumented;                                                    \
        } else {                                                                  \
            StepCompiled<Bus, 0x##h##l, kSkipLoops, kConsole>(core, TP_OPCODE_BYTE(), budget, budgetClock); \
            TP_AFTER(0x##h##l);                                                   \
            goto dispatch;                                                        \
        }
        TP_EVERY_OPCODE(TP_CASE)
#undef TP_CASE
    }
#endif
#undef TP_DISPATCH
#undef TP_AFTER
#undef TP_FETCH
#undef TP_OPCODE_BYTE

finished:
    core.Store();
    core.bus.cpu().instructionsExecuted += core.Executed();
}

#undef TP_EVERY_OPCODE
#undef TP_OPCODE_ROW
#undef TP_UNUSED_LABEL

// ---- What the machine runs ----

// The reset: registers to their power-on values, pc from the reset vector.
// The console's CPU (accurate emulation) starts with I set and S at $FD, as
// after the three pushes its reset sequence makes without writing; its reset
// button repeats that sequence on the registers as they are: S three lower,
// I set, A, X and Y kept.
template <class Bus>
void Reset(Bus bus, bool powerOn) {
    Cpu& cpu = bus.cpu();
    std::memset(cpu.idleCounts, 0, sizeof cpu.idleCounts);
    ForgetLoops(cpu);
    if (!cpu.consoleRules) {
        cpu.a = cpu.x = cpu.y = 0;
        cpu.p = 0x22;
        cpu.s = 0xFF;
    } else if (powerOn) {
        cpu.a = cpu.x = cpu.y = 0;
        cpu.p = kFlag5 | kFlagI;
        cpu.s = 0xFD;
    } else {
        cpu.p |= kFlagI;
        cpu.s = static_cast<uint8_t>(cpu.s - 3);
    }
    int32_t low = bus.Read(0xFFFC);
    cpu.pc = bus.Read(0xFFFD) * 256 + low;
}

// The routine of one instruction number on the current registers.
template <class Bus>
void RunInstruction(Bus bus, uint8_t instructionNumber) {
    Core<Bus> core = Core<Bus>::Load(bus);
    RunInstructionNumber(core, instructionNumber);
    core.Store();
}

// One instruction as the tables say: fetch, idle step, base cycles, routine.
template <class Bus>
void Step(Bus bus, int32_t line) {
    Cpu& cpu = bus.cpu();
    if (cpu.traceHook) cpu.traceHook(cpu.traceContext);
    Core<Bus> core = Core<Bus>::Load(bus);
    StepFromTables(core, line);
    core.Store();
    ++cpu.instructionsExecuted;
}

// Instructions until the line's budget is used up, at least one (with the
// console's rules none where it is used up already), as Step would run
// them. compiled: the tables hold the grid
// (OpcodeTablesHoldTheGrid), so each opcode may run as its grid entry
// compiled; a trace hook always takes the tables' way.
template <class Bus>
[[gnu::noinline]] void RunLineFromTables(Bus bus, int32_t budget, int32_t line) {
    const Cpu& cpu = bus.cpu();
    do Step(bus, line);
    while (cpu.cycles <= budget);
}

// The compiled loop for the grid: with idle detection, with the loop check,
// or without either.
template <class Bus, bool kConsole>
void RunCompiledLine(Bus bus, int32_t budget, int32_t line) {
    const Cpu& cpu = bus.cpu();
    if (cpu.idleDetection) RunCompiled<Bus, true, false, kConsole>(bus, budget, line);
    else if (cpu.loopCheckRuns) RunCompiled<Bus, false, true, kConsole>(bus, budget, line);
    else RunCompiled<Bus, false, false, kConsole>(bus, budget, line);
}

template <class Bus>
void RunLine(Bus bus, bool compiled, int32_t budget, int32_t line) {
    const Cpu& cpu = bus.cpu();
    // The console's CPU runs nothing on a line that its last instruction (a
    // sprite DMA, say) already took up.
    if (cpu.consoleRules && cpu.cycles > budget) return;
    if (!compiled || cpu.traceHook) RunLineFromTables(bus, budget, line);
    else if (cpu.consoleRules) RunCompiledLine<Bus, true>(bus, budget, line);
    else RunCompiledLine<Bus, false>(bus, budget, line);
}

template <class Bus>
void Nmi(Bus bus) {
    Core<Bus> core = Core<Bus>::Load(bus);
    core.Interrupt(0xFFFA);
    core.Store();
}

template <class Bus>
void Irq(Bus bus) {
    // No interrupt line is modelled: a request while I is set is lost.
    if (bus.cpu().p & kFlagI) return;
    Core<Bus> core = Core<Bus>::Load(bus);
    core.Interrupt(0xFFFE);
    core.Store();
}

}  // namespace tp::cpu
