// CPU state, opcode tables, addressing modes and the frame loop.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/m6502Commands.h"
#include "machine/CpuSteps.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"

namespace tp {

// Registers.
inline uint8_t& regA = transitionalMachine.cpu.a;
inline uint8_t& regX = transitionalMachine.cpu.x;
inline uint8_t& regY = transitionalMachine.cpu.y;
inline uint8_t& regS = transitionalMachine.cpu.s;
inline uint8_t& regP = transitionalMachine.cpu.p;
inline int32_t& regPC = transitionalMachine.cpu.pc;  // never reduced to 16 bits

// Working state of the instruction being executed.
inline uint8_t& opcode = transitionalMachine.cpu.opcode;
inline int32_t& effAddr = transitionalMachine.cpu.effectiveAddress;
inline int32_t& cycleCount = transitionalMachine.cpu.cycles;
inline int32_t& operandValue = transitionalMachine.cpu.operandValue;
inline int32_t& sumValue = transitionalMachine.cpu.sumValue;

// Opcode tables; all zero until the first BuildOpcodeTables.
inline uint8_t (&opCycles)[256] = transitionalMachine.cpu.opcodes.cycles;
inline uint8_t (&opInstr)[256] = transitionalMachine.cpu.opcodes.instruction;
inline uint8_t (&opMode)[256] = transitionalMachine.cpu.opcodes.mode;

// Frame loop state.
inline int32_t& scanline = transitionalMachine.ppu.scanline;
inline int32_t& frameCount = transitionalMachine.frameLoop.frameCount;
inline int32_t& renderedFrames = transitionalMachine.frameLoop.renderedFrames;
inline bool& renderFrame = transitionalMachine.frameLoop.renderFrame;
inline int32_t& frameSkip = transitionalMachine.speed.frameSkip;
inline bool& autoSpeed = transitionalMachine.speed.autoSpeed;
inline int32_t& cyclesPerLine = transitionalMachine.frameLoop.cyclesPerLine;
inline int32_t& lineBudget = transitionalMachine.frameLoop.lineBudget;
inline bool& execAutoAdjust = transitionalMachine.frameLoop.keepLineBudget;
inline bool& romRunning = transitionalMachine.frameLoop.running;
inline bool& cpuPaused = transitionalMachine.frameLoop.paused;
inline bool& idleDetect = transitionalMachine.cpu.idleDetection;
inline uint8_t (&idleCount)[65536] = transitionalMachine.cpu.idleCounts;
inline int32_t& idleStartLine = transitionalMachine.cpu.idleStartLine;
inline int32_t& executedCycles = transitionalMachine.cpu.executedCycles;
inline int32_t& nominalCycles = transitionalMachine.cpu.nominalCycles;

// Auto-speed state, kept from call to call and never reset.
inline double& timeBalance = transitionalMachine.speed.timeBalance;
inline double& lastTimer = transitionalMachine.speed.lastTimer;
inline double& skipCredit = transitionalMachine.speed.skipCredit;
inline int32_t& lastRenderedFrame = transitionalMachine.speed.lastRenderedFrame;

// Instructions executed since program start; read by the benchmark.
inline uint64_t& instructionsExecuted = transitionalMachine.cpu.instructionsExecuted;
inline void ResetCpu() { ResetCpu(transitionalMachine); }
inline void BuildOpcodeTables() { BuildOpcodeTables(transitionalMachine.cpu); }
inline void RunFrame() { RunFrame(transitionalMachine); }
inline void SelectAutoSpeed() { SelectAutoSpeed(transitionalMachine); }
inline bool StartGame(const std::string& path) { return StartGame(transitionalMachine, path); }

// The pieces of RunFrame, for tests that drive them one at a time.
inline void ExecuteOneInstruction() { ExecuteOneInstruction(transitionalMachine); }
inline void RunScanlineInstructions(bool compiled) { RunScanlineInstructions(transitionalMachine, compiled); }
inline bool OpcodeTablesHoldTheGrid() { return OpcodeTablesHoldTheGrid(transitionalMachine.cpu); }
inline void FinishScanline() { FinishScanline(transitionalMachine); }
inline void DecideAutoSpeedFrame() { DecideAutoSpeedFrame(transitionalMachine); }

}  // namespace tp
