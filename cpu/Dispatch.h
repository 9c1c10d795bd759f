// Running instructions over a bus: one at a time from the opcode tables, or a
// whole scanline's worth compiled per opcode; and the reset and the two
// interrupt entries. Templates over the bus, instantiated by the machine,
// which gives the CPU its memory.
#pragma once

#include <cstring>
#include <utility>

#include "cpu/Cpu.h"
#include "cpu/Core.h"
#include "cpu/Opcodes.h"

namespace tp::cpu {

// ---- Table-driven ----

template <class Bus, std::size_t I>
void RunFromTables(Core<Bus>& core, uint8_t op) {
    core.template Execute<static_cast<Instr>(I)>(TableAccess<Bus>{op, {core.bus, 0}});
}

template <class Bus, std::size_t... I>
constexpr auto MakeRoutines(std::index_sequence<I...>) {
    return std::array<void (*)(Core<Bus>&, uint8_t), sizeof...(I)>{&RunFromTables<Bus, I>...};
}

// One routine per instruction number.
template <class Bus>
inline constexpr auto kRoutines = MakeRoutines<Bus>(std::make_index_sequence<kInstructionCount>{});

template <class Bus>
void RunInstructionNumber(Core<Bus>& core, uint8_t instructionNumber) {
    if (instructionNumber < kInstructionCount) kRoutines<Bus>[instructionNumber](core, core.op);
}

// Fetch, idle step, base cycles, routine: one instruction as the tables say.
template <class Bus>
[[gnu::noinline]] void StepFromTables(Core<Bus>& core, int32_t line) {
    core.op = core.Read(core.pc);
    core.pc += 1;
    const Cpu& cpu = core.bus.cpu();
    if (cpu.idleDetection) core.IdleStep(core.pc, line);
    core.cycles += cpu.opcodes.cycles[core.op];
    RunInstructionNumber(core, cpu.opcodes.instruction[core.op]);
}

template <class Bus>
[[gnu::noinline]] void StepFromTablesOutOfLine(Bus bus, int32_t line) {
    Core<Bus> core = Core<Bus>::Load(bus);
    StepFromTables(core, line);
    core.Store();
}

// ---- Compiled ----

// Where a loop can close: a branch or a jump.
constexpr bool ClosesLoops(Instr instr) {
    switch (instr) {
        case BCC: case BCS: case BEQ: case BNE: case BMI: case BPL: case BVC: case BVS: case BRA: case JMP: return true;
        default: return false;
    }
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
template <class Bus, uint8_t Op, bool kSkipLoops>
[[gnu::always_inline]] inline void StepCompiled(Core<Bus>& core, const uint8_t* opcodeByte, int32_t at,
                                                int32_t budget) {
    core.cycles += kOpcodeGrid[Op].cycles;
    core.template Execute<kOpcodeGrid[Op].instr>(CompiledAccess<Op>{WindowOperands{opcodeByte}});
    if constexpr (kSkipLoops && ClosesLoops(kOpcodeGrid[Op].instr)) {
        if (core.pc > at) return;
        LoopMark& mark = core.bus.cpu().loopMark;
        if (mark.effects != core.effects) {
            mark.effects = core.effects;
            mark.pc = kNoLoopMark;
            return;
        }
        if (mark.pc == core.pc && mark.a == core.a && mark.x == core.x &&
            mark.y == core.y && mark.p == core.p && mark.s == core.s && mark.effAddr == core.effAddr &&
            mark.operandValue == core.operandValue && mark.sumValue == core.sumValue && core.cycles < budget) {
            const int32_t period = core.cycles - mark.cycles;
            const int32_t repeats = (budget - core.cycles) / period;
            core.executed += static_cast<uint64_t>(repeats) * (core.executed - mark.executed);
            core.cycles += repeats * period;
        }
        mark.pc = core.pc;
        mark.a = core.a;
        mark.x = core.x;
        mark.y = core.y;
        mark.p = core.p;
        mark.s = core.s;
        mark.effAddr = core.effAddr;
        mark.operandValue = core.operandValue;
        mark.sumValue = core.sumValue;
        mark.cycles = core.cycles;
        mark.executed = core.executed;
    }
}

// Instructions until the line's budget is used up, at least one. The
// registers stay in the local core, opcodes and operands come straight from
// the code window, and a pc outside plain memory (or where an instruction
// could run past its window) takes the table-driven step. Without idle
// detection, loops that provably repeat are counted instead of run.
template <class Bus, bool kIdle>
[[gnu::flatten]] void RunCompiled(Bus bus, int32_t budget, int32_t line) {
    Core<Bus> core = Core<Bus>::Load(bus);
    core.bus.cpu().loopMark.pc = kNoLoopMark;  // a new line: its effects count starts again
    do {
        uint32_t offset = static_cast<uint32_t>(core.pc) - core.codeStart;
        if (offset >= core.codeSize) [[unlikely]] {
            if (!core.MapCodeWindow()) {
                // Through the Cpu state, so that the loop's core never has
                // its address taken and stays in registers.
                core.op = core.bus.cpu().opcode;
                core.Store();
                StepFromTablesOutOfLine(bus, line);
                core.Reload();
                ++core.executed;
                ++core.effects;  // its reads went through the bus
                continue;
            }
            offset = static_cast<uint32_t>(core.pc) - core.codeStart;
        }
        const uint8_t* opcodeByte = core.codeWindow + offset;
        const int32_t at = core.pc;
        // The opcode goes straight to the Cpu state, where only a stored
        // state looks at it: kept in the loop, it would take the register
        // the code window needs.
        const uint8_t op = *opcodeByte;
        core.bus.cpu().opcode = op;
        core.pc += 1;
        if constexpr (kIdle) core.IdleStep(core.pc, line);
        ++core.executed;

        // One case per opcode; each is its grid entry compiled.
#define TP_OPCODE(n) \
    case n: StepCompiled<Bus, n, !kIdle>(core, opcodeByte, at, budget); break;
#define TP_OPCODE_ROW(h)                                                                                    \
    TP_OPCODE(h + 0x0) TP_OPCODE(h + 0x1) TP_OPCODE(h + 0x2) TP_OPCODE(h + 0x3) TP_OPCODE(h + 0x4)          \
    TP_OPCODE(h + 0x5) TP_OPCODE(h + 0x6) TP_OPCODE(h + 0x7) TP_OPCODE(h + 0x8) TP_OPCODE(h + 0x9)          \
    TP_OPCODE(h + 0xA) TP_OPCODE(h + 0xB) TP_OPCODE(h + 0xC) TP_OPCODE(h + 0xD) TP_OPCODE(h + 0xE)          \
    TP_OPCODE(h + 0xF)
        switch (op) {
            TP_OPCODE_ROW(0x00) TP_OPCODE_ROW(0x10) TP_OPCODE_ROW(0x20) TP_OPCODE_ROW(0x30)
            TP_OPCODE_ROW(0x40) TP_OPCODE_ROW(0x50) TP_OPCODE_ROW(0x60) TP_OPCODE_ROW(0x70)
            TP_OPCODE_ROW(0x80) TP_OPCODE_ROW(0x90) TP_OPCODE_ROW(0xA0) TP_OPCODE_ROW(0xB0)
            TP_OPCODE_ROW(0xC0) TP_OPCODE_ROW(0xD0) TP_OPCODE_ROW(0xE0) TP_OPCODE_ROW(0xF0)
        }
#undef TP_OPCODE_ROW
#undef TP_OPCODE
    } while (core.cycles <= budget);
    core.op = core.bus.cpu().opcode;
    core.Store();
    core.bus.cpu().instructionsExecuted += core.executed;
}

// ---- What the machine runs ----

// The reset: registers to their power-on values, pc from the reset vector.
template <class Bus>
void Reset(Bus bus) {
    Cpu& cpu = bus.cpu();
    std::memset(cpu.idleCounts, 0, sizeof cpu.idleCounts);
    cpu.a = cpu.x = cpu.y = 0;
    cpu.p = 0x22;
    cpu.s = 0xFF;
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

// Instructions until the line's budget is used up, at least one, as Step
// would run them. compiled: the tables hold the grid
// (OpcodeTablesHoldTheGrid), so each opcode may run as its grid entry
// compiled; a trace hook always takes the tables' way.
template <class Bus>
[[gnu::noinline]] void RunLineFromTables(Bus bus, int32_t budget, int32_t line) {
    const Cpu& cpu = bus.cpu();
    do Step(bus, line);
    while (cpu.cycles <= budget);
}

template <class Bus>
void RunLine(Bus bus, bool compiled, int32_t budget, int32_t line) {
    const Cpu& cpu = bus.cpu();
    if (!compiled || cpu.traceHook) RunLineFromTables(bus, budget, line);
    else if (cpu.idleDetection) RunCompiled<Bus, true>(bus, budget, line);
    else RunCompiled<Bus, false>(bus, budget, line);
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
