// The 6502's state: registers, the working values of the instruction being
// run, the opcode tables, internal RAM and the CPU's view of the address
// space, idle detection and the counters the speed display and the
// benchmark read.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "cpu/Opcodes.h"

namespace tp {

// Z and N of every 8-bit result.
inline constexpr std::array<uint8_t, 256> kZeroNegative = [] {
    std::array<uint8_t, 256> flags{};
    for (int r = 0; r < 256; ++r) flags[r] = static_cast<uint8_t>((r == 0 ? kFlagZ : 0) | (r & kFlagN));
    return flags;
}();

// Instruction, addressing mode and base cycles of every opcode byte; all zero
// until BuildOpcodeTables copies the grid in. Tests change single entries.
struct OpcodeTables {
    uint8_t cycles[256] = {};
    uint8_t instruction[256] = {};
    uint8_t mode[256] = {};
};

// The machine as it was at the last backward jump or branch of the compiled
// dispatch, for finding loops that repeat exactly. A branch back past $0000
// leaves pc at -1 to -128, so no mark has a pc below those.
constexpr int32_t kNoLoopMark = INT32_MIN;
struct LoopMark {
    int32_t pc = kNoLoopMark;
    uint32_t effects = 0;
    // Registers a word each: bytes side by side would be stored and compared
    // as one, and the compiler would keep the registers packed for it.
    int32_t a = 0, x = 0, y = 0, s = 0, p = 0;
    int32_t effAddr = 0, operandValue = 0, sumValue = 0;
    int64_t clock = 0;  // the line's cycles and instructions so far (cpu::Core::clock)
};

// How many times in a row the loop closed by the backward branch at each
// address failed to repeat exactly. From kMostLoopMisses on the branch is
// no longer checked, until its count is forgotten: at a reset, a state load,
// or a switch of the PRG window it lies in. Counting or running iterations
// ends the same, so this only decides what is paid.
//
// A switch clears only the windows that hold a count: games that switch
// data banks every few lines pay nothing for it.
constexpr uint8_t kMostLoopMisses = 16;

// A loop check that did not pay on a whole frame rests: lines run as with
// it off, for kFirstLoopRest frames and kLoopRestGrowth times as long after
// each frame that again does not pay, up to kLongestLoopRest (about a
// minute); a frame where it pays ends the rests, and a reset, a new game or
// a state load start them afresh (ForgetLoops). Each frame that looks costs
// what running the check costs over running without it, so a game it never
// pays on looks three times in its first 20 seconds, then once a minute.
// It pays where the instructions it counts instead of running are more than
// kCountedPerCheck times the iterations it compares, each comparison costing
// about as much as that many instructions run.
constexpr int32_t kFirstLoopRest = 16;
constexpr int32_t kLoopRestGrowth = 8;
constexpr int32_t kLongestLoopRest = 4096;
constexpr uint32_t kCountedPerCheck = 4;
struct LoopRest {
    uint32_t counted = 0;  // instructions counted instead of run on the frame so far
    uint32_t checked = 0;  // iterations compared
    int32_t framesLeft = 0;
    int32_t length = kFirstLoopRest;
};

// The interpreter's view of the address space in 2 KB pages. A page whose
// reads have no side effects (internal RAM and its mirrors, cartridge RAM
// while it is enabled, the PRG windows) holds a base such that base +
// address is the byte; 0 sends the read to the bus. Pages 32-63 lie past
// $FFFF, where indexed addresses can reach, and read 0.
constexpr int kCpuPageShift = 11;
constexpr int kCpuPageCount = 64;

struct Cpu {
    // Registers; pc is never reduced to 16 bits.
    uint8_t a = 0, x = 0, y = 0, s = 0, p = 0;
    int32_t pc = 0;

    // Working state of the instruction being executed.
    uint8_t opcode = 0;
    int32_t effectiveAddress = 0;
    int32_t operandValue = 0;  // the last operand an instruction looked at
    int32_t sumValue = 0;      // A + M + C of the last ADC or SBC
    // Cycles run on the current scanline (and what the last one ran past
    // its budget).
    int32_t cycles = 0;
    // The cycles of the scanline at the last access outside RAM, instruction
    // included: the sound chip dates its register accesses by it.
    int32_t deviceAccessCycles = 0;

    OpcodeTables opcodes;
    // The console's grid and rules instead of the coarse model's (accurate
    // emulation); the tables follow it (SetConsoleRules).
    bool consoleRules = false;
    uint8_t ram[2048] = {};
    // kZeroNegative, reached through the machine's address, which the
    // compiled loop holds in a register anyway, instead of through the
    // table's own address, which a position-independent build forms anew
    // in every handler.
    std::array<uint8_t, 256> zeroNegative = kZeroNegative;

    uintptr_t readPages[kCpuPageCount] = {};
    bool readPagesMapCartridgeRam = false;  // made while cartridge RAM was enabled

    // Idle detection: how often each address ran on the lines where games
    // wait for vertical blank, and the first line waiting loops are charged on.
    bool idleDetection = false;
    // Loops that repeat exactly are counted instead of run (the compiled
    // dispatch without idle detection); off, every iteration runs, which
    // the benchmark compares against.
    bool loopCheck = true;
    // Whether the check runs now: on, and not resting (LoopRest); one flag,
    // so that a line costs the same as with the check off.
    bool loopCheckRuns = true;
    uint8_t idleCounts[65536] = {};
    int32_t idleStartLine = 0;

    // The cycles charged and the cycles a scanline nominally has, summed
    // until the speed display reads and zeroes them.
    int32_t executedCycles = 0;
    int32_t nominalCycles = 0;
    // Instructions executed since the machine was made; read by the benchmark.
    uint64_t instructionsExecuted = 0;

    // Called before every instruction when set (the headless runner's trace).
    void (*traceHook)(void* context) = nullptr;
    void* traceContext = nullptr;

    LoopMark loopMark;
    uint8_t loopMisses[65536] = {};
    // Bit k: the 8 KB from k x $2000 may hold a count above zero (the PRG
    // windows are bits 4 to 7).
    uint8_t loopMissAreas = 0;
    LoopRest loopRest;
};

// What the loop check learnt goes: the code it was about may be gone.
inline void ForgetLoops(Cpu& cpu) {
    std::memset(cpu.loopMisses, 0, sizeof cpu.loopMisses);
    cpu.loopMissAreas = 0;
    cpu.loopRest = {};
    cpu.loopCheckRuns = cpu.loopCheck;
}

// The same for the PRG windows ($8000, $A000, $C000, $E000) whose bits are
// set in windows.
inline void ForgetLoopsInWindows(Cpu& cpu, uint8_t windows) {
    const uint8_t counted = windows & (cpu.loopMissAreas >> 4);
    if (!counted) return;
    for (int w = 0; w < 4; ++w)
        if (counted & (1 << w)) std::memset(cpu.loopMisses + 0x8000 + w * 0x2000, 0, 0x2000);
    cpu.loopMissAreas &= static_cast<uint8_t>(~(counted << 4));
}
// One more miss for the branch at an address in $0000-$FFFF.
inline void CountLoopMiss(Cpu& cpu, int32_t address) {
    ++cpu.loopMisses[address];
    cpu.loopMissAreas |= static_cast<uint8_t>(1 << (address >> 13));
}

// Once a frame: whether the loop check rests on the next.
inline bool LoopCheckRests(LoopRest& rest) {
    if (rest.framesLeft > 0) {
        --rest.framesLeft;
        return rest.framesLeft > 0;
    }
    if (rest.counted <= kCountedPerCheck * rest.checked) {
        rest.framesLeft = rest.length;
        rest.length = rest.length < kLongestLoopRest / kLoopRestGrowth ? kLoopRestGrowth * rest.length : kLongestLoopRest;
    } else {
        rest.length = kFirstLoopRest;
    }
    rest.counted = rest.checked = 0;
    return rest.framesLeft > 0;
}
inline void EndLoopCheckFrame(Cpu& cpu) {
    // Inside a rest only its count moves: the check already stands off.
    if (cpu.loopRest.framesLeft > 1) {
        --cpu.loopRest.framesLeft;
        return;
    }
    cpu.loopCheckRuns = cpu.loopCheck && !LoopCheckRests(cpu.loopRest);
}
inline void SetLoopCheck(Cpu& cpu, bool on) {
    cpu.loopCheck = on;
    cpu.loopCheckRuns = on;
}

// Copies the opcode grid into the opcode tables: the console's with its
// rules on, else the coarse one.
void BuildOpcodeTables(Cpu& cpu);
// Whether the tables hold what BuildOpcodeTables stores, so that each opcode
// may run as its grid entry compiled.
bool OpcodeTablesHoldTheGrid(const Cpu& cpu);
// The console's rules on or off; tables that hold one grid take the other.
void SetConsoleRules(Cpu& cpu, bool on);

}  // namespace tp
