// CPU state, opcode tables, addressing modes and the frame loop.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/m6502Commands.h"

namespace tp {

// Registers.
inline uint8_t regA = 0;
inline uint8_t regX = 0;
inline uint8_t regY = 0;
inline uint8_t regS = 0;
inline uint8_t regP = 0;
inline int32_t regPC = 0;  // never reduced to 16 bits

// Working state of the instruction being executed.
inline uint8_t opcode = 0;
inline int32_t effAddr = 0;
inline int32_t cycleCount = 0;
inline int32_t operandValue = 0;
inline int32_t sumValue = 0;

// Opcode tables; all zero until the first BuildOpcodeTables.
inline uint8_t opCycles[256] = {};
inline uint8_t opInstr[256] = {};
inline uint8_t opMode[256] = {};

// The cycles a scanline has at the normal execution setting.
constexpr int32_t kNominalLineCycles = 114;

// Frame loop state.
inline int32_t scanline = 0;
inline int32_t frameCount = 0;
inline int32_t renderedFrames = 0;
inline bool renderFrame = false;
inline int32_t frameSkip = 1;
inline bool autoSpeed = true;
// Without automatic speed: frames still keep to the console's 60 a second
// (the window's frame-skip items). Off, they run as fast as they can (the
// headless runner, tests).
inline bool holdFrameRate = false;
inline int32_t cyclesPerLine = kNominalLineCycles;
inline int32_t lineBudget = 0;
inline bool execAutoAdjust = false;
inline bool romRunning = false;
inline bool cpuPaused = false;
inline bool idleDetect = false;
inline uint8_t idleCount[65536] = {};
inline int32_t idleStartLine = 0;
inline int32_t executedCycles = 0;
inline int32_t nominalCycles = 0;

// Speed regulation state, kept from frame to frame; a game load starts it afresh.
inline double timeBalance = 0.0;
inline double lastTimer = 0.0;
inline double skipCredit = 0.0;
inline int32_t lastRenderedFrame = 0;

// Instructions executed since program start; read by the benchmark.
inline uint64_t instructionsExecuted = 0;
// Called before every instruction when set (the headless runner's trace).
inline void (*instructionTraceHook)() = nullptr;

void ResetCpu();
void BuildOpcodeTables();
void RunFrame();
// "Auto Speed": every frame drawn unless the regulator skips it.
void SelectAutoSpeed();
// What the loading commands ("&Load ROM", the favourite) do before they run
// the game's frames: silence, the end of any movie, the name, the loader, the
// PPU's start state, the opcode tables and automatic speed, with "NAME
// loaded" and "NAME initialized" in the status line. False when the loader
// refused the file (it has shown its message); a game that was running has
// then ended.
bool StartGame(const std::string& path);

// The pieces of RunFrame, for tests that drive them one at a time.
void ExecuteOneInstruction();  // fetch, idle step, base cycles, routine, as the tables say
// Instructions until the scanline's budget is used up, at least one, as
// ExecuteOneInstruction would run them. compiled: the tables hold what
// BuildOpcodeTables stores (OpcodeTablesHoldTheGrid), so each opcode may run
// as its grid entry compiled; a trace hook always takes the tables' way.
void RunScanlineInstructions(bool compiled);
bool OpcodeTablesHoldTheGrid();
// The end of a scanline: the cycle sums, drawing, the mapper's step, the
// frame's end at line 240 (presentation, events, input, movie), vertical
// blank and the NMI, the end of the frame at line 262, the next budget.
void FinishScanline();
void DecideAutoSpeedFrame();   // the auto-speed rule at the end of a frame
// The frame's real time charged against its 1/60 s, and a wait while the
// game is ahead; the part of the auto-speed rule that frame skip uses too.
void RegulateFrameTime();
// Nothing ahead, nothing behind, the time counted from now.
void RestartSpeedRegulation();

}  // namespace tp
