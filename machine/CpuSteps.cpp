// The CPU's templates over the machine's bus: the one place its dispatch is
// compiled.
#include "machine/CpuSteps.h"

#include "cpu/Dispatch.h"
#include "machine/Bus.h"

namespace tp {

void ResetCpu(Machine& m, bool powerOn) { cpu::Reset(CpuBus{&m}, powerOn); }

void ExecuteOneInstruction(Machine& m) { cpu::Step(CpuBus{&m}, m.ppu.scanline); }

void RunScanlineInstructions(Machine& m, bool compiled) {
    cpu::RunLine(CpuBus{&m}, compiled, m.frameLoop.lineBudget, m.ppu.scanline);
}

void ExecuteInstruction(Machine& m, uint8_t instructionNumber) {
    cpu::RunInstruction(CpuBus{&m}, instructionNumber);
}

void TakeNmi(Machine& m) { cpu::Nmi(CpuBus{&m}); }

void TakeIrq(Machine& m) { cpu::Irq(CpuBus{&m}); }

}  // namespace tp
