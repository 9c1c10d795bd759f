// Running instructions: one at a time from the opcode tables, or a whole
// scanline's worth compiled per opcode; and the two interrupt entries.
#include "cpu/m6502Instruct.h"

#include <climits>
#include <cstring>
#include <utility>

#include "cpu/CpuCore.h"
#include "cpu/M6502AddrModes.h"
#include "cpu/m6502Commands.h"
#include "hardware/NESHardware.h"

namespace tp {

namespace {

using cpu_internal::CompiledAccess;
using cpu_internal::Core;
using cpu_internal::kOpcodeGrid;
using cpu_internal::TableAccess;
using cpu_internal::WindowOperands;

// ---- Table-driven ----

template <std::size_t I>
void RunFromTables(Core& core, uint8_t op) {
    core.Execute<static_cast<Instr>(I)>(TableAccess{op, {}});
}

template <std::size_t... I>
constexpr auto MakeRoutines(std::index_sequence<I...>) {
    return std::array<void (*)(Core&, uint8_t), sizeof...(I)>{&RunFromTables<I>...};
}

// One routine per instruction number.
constexpr auto kRoutines = MakeRoutines(std::make_index_sequence<kInstructionCount>{});

void RunInstructionNumber(Core& core, uint8_t instructionNumber) {
    if (instructionNumber < kInstructionCount) kRoutines[instructionNumber](core, core.op);
}

// Fetch, idle step, base cycles, routine: one instruction as the tables say.
[[gnu::noinline]] void StepFromTables(Core& core, int32_t line) {
    core.op = Core::Read(core.pc);
    core.pc += 1;
    if (idleDetect) core.IdleStep(core.pc, line);
    core.cycles += opCycles[core.op];
    RunInstructionNumber(core, opInstr[core.op]);
}

[[gnu::noinline]] void StepFromTablesOutOfLine(int32_t line) {
    Core core = Core::Load();
    StepFromTables(core, line);
    core.Store();
}

// ---- Compiled ----

// The tables as BuildOpcodeTables leaves them, for the compiled cases.
struct GridTables {
    uint8_t cycles[256], instr[256], mode[256];
};
constexpr GridTables kGridTables = [] {
    GridTables tables{};
    for (int op = 0; op < 256; ++op) {
        tables.cycles[op] = kOpcodeGrid[op].cycles;
        tables.instr[op] = kOpcodeGrid[op].instr;
        tables.mode[op] = kOpcodeGrid[op].mode;
    }
    return tables;
}();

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
// one marked.
//
// The machine as it was at the last backward jump or branch (LoopMark).
LoopMark& loopMark = transitionalMachine.cpu.loopMark;

// A new line: its effects count starts again.
void ForgetLoops() { loopMark.pc = kNoLoopMark; }

template <uint8_t Op, bool kSkipLoops>
[[gnu::always_inline]] inline void StepCompiled(Core& core, const uint8_t* opcodeByte, int32_t at, int32_t budget) {
    core.cycles += kOpcodeGrid[Op].cycles;
    core.Execute<kOpcodeGrid[Op].instr>(CompiledAccess<Op>{WindowOperands{opcodeByte}});
    if constexpr (kSkipLoops && ClosesLoops(kOpcodeGrid[Op].instr)) {
        if (core.pc > at) return;
        LoopMark& mark = loopMark;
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
template <bool kIdle>
[[gnu::flatten]] void RunCompiled(int32_t budget) {
    Core core = Core::Load();
    const int32_t line = scanline;
    ForgetLoops();  // the effects count starts again
    do {
        uint32_t offset = static_cast<uint32_t>(core.pc) - core.codeStart;
        if (offset >= core.codeSize) [[unlikely]] {
            if (!core.MapCodeWindow()) {
                // Through the module-wide registers, so that the loop's core
                // never has its address taken and stays in registers.
                core.Store();
                StepFromTablesOutOfLine(line);
                core.Reload();
                ++core.executed;
                ++core.effects;  // its reads went through the bus
                continue;
            }
            offset = static_cast<uint32_t>(core.pc) - core.codeStart;
        }
        const uint8_t* opcodeByte = core.codeWindow + offset;
        const int32_t at = core.pc;
        core.op = *opcodeByte;
        core.pc += 1;
        if constexpr (kIdle) core.IdleStep(core.pc, line);
        ++core.executed;

        // One case per opcode; each is its grid entry compiled.
#define TP_OPCODE(n) \
    case n: StepCompiled<n, !kIdle>(core, opcodeByte, at, budget); break;
#define TP_OPCODE_ROW(h)                                                                                    \
    TP_OPCODE(h + 0x0) TP_OPCODE(h + 0x1) TP_OPCODE(h + 0x2) TP_OPCODE(h + 0x3) TP_OPCODE(h + 0x4)          \
    TP_OPCODE(h + 0x5) TP_OPCODE(h + 0x6) TP_OPCODE(h + 0x7) TP_OPCODE(h + 0x8) TP_OPCODE(h + 0x9)          \
    TP_OPCODE(h + 0xA) TP_OPCODE(h + 0xB) TP_OPCODE(h + 0xC) TP_OPCODE(h + 0xD) TP_OPCODE(h + 0xE)          \
    TP_OPCODE(h + 0xF)
        switch (core.op) {
            TP_OPCODE_ROW(0x00) TP_OPCODE_ROW(0x10) TP_OPCODE_ROW(0x20) TP_OPCODE_ROW(0x30)
            TP_OPCODE_ROW(0x40) TP_OPCODE_ROW(0x50) TP_OPCODE_ROW(0x60) TP_OPCODE_ROW(0x70)
            TP_OPCODE_ROW(0x80) TP_OPCODE_ROW(0x90) TP_OPCODE_ROW(0xA0) TP_OPCODE_ROW(0xB0)
            TP_OPCODE_ROW(0xC0) TP_OPCODE_ROW(0xD0) TP_OPCODE_ROW(0xE0) TP_OPCODE_ROW(0xF0)
        }
#undef TP_OPCODE_ROW
#undef TP_OPCODE
    } while (core.cycles <= budget);
    core.Store();
    instructionsExecuted += core.executed;
}

}  // namespace

void ExecuteInstruction(uint8_t instructionNumber) {
    Core core = Core::Load();
    RunInstructionNumber(core, instructionNumber);
    core.Store();
}

void ExecuteOneInstruction() {
    if (instructionTraceHook) instructionTraceHook();
    Core core = Core::Load();
    StepFromTables(core, scanline);
    core.Store();
    ++instructionsExecuted;
}

bool OpcodeTablesHoldTheGrid() {
    return std::memcmp(opCycles, kGridTables.cycles, 256) == 0 && std::memcmp(opInstr, kGridTables.instr, 256) == 0 &&
           std::memcmp(opMode, kGridTables.mode, 256) == 0;
}

void RunScanlineInstructions(bool compiled) {
    if (!compiled || instructionTraceHook) {
        do ExecuteOneInstruction();
        while (cycleCount <= lineBudget);
    } else if (idleDetect) {
        RunCompiled<true>(lineBudget);
    } else {
        RunCompiled<false>(lineBudget);
    }
}

void TakeNmi() {
    Core core = Core::Load();
    core.Interrupt(0xFFFA);
    core.Store();
}

void TakeIrq() {
    // No interrupt line is modelled: a request while I is set is lost.
    if (regP & kFlagI) return;
    Core core = Core::Load();
    core.Interrupt(0xFFFE);
    core.Store();
}

}  // namespace tp
