// The CPU's address space as the machine wires it: internal RAM, the PPU
// registers, the sound registers, sprite DMA, the joypad port, cartridge RAM,
// the PRG windows and the mapper registers; and the bus the CPU core runs on.
#pragma once

#include <cstdint>

#include "cpu/Core.h"
#include "machine/Machine.h"

namespace tp {

// A $4016 read: the button at the index, which then moves on.
inline uint8_t ReadJoypadPort(Joypad& joypad) {
    const uint8_t value = joypad.buttons[joypad.index & 7];
    joypad.index = static_cast<uint8_t>((joypad.index + 1) & 7);
    return value;
}

// A $4016 write: both joypads start again from their first button, and the
// second one's strobe follows bit 0.
inline void WriteJoypadStrobe(Joypad& joypad, SecondJoypad& second, uint8_t value) {
    joypad.index = 0;
    if (second.connected) second.shift = (value & 1) ? kStrobeHeld : 0;
}

// A $4017 read of a joypad that is plugged in.
inline uint8_t ReadSecondJoypadPort(SecondJoypad& joypad) {
    if (joypad.shift & kStrobeHeld) return static_cast<uint8_t>(kButtonReleased | (joypad.pressed & 1));
    const int reads = joypad.shift & kShiftReads;
    if (reads >= 8) return kButtonPressed;
    joypad.shift = static_cast<uint8_t>(reads + 1);
    return static_cast<uint8_t>(kButtonReleased | ((joypad.pressed >> reads) & 1));
}

// Everything but RAM and PRG ROM.
uint8_t CpuReadDevice(Machine& m, int32_t address);
// The same, with whether the read changed anything (cpu::DeviceRead).
cpu::DeviceRead CpuReadDeviceNoting(Machine& m, int32_t address);

// The hottest procedure of the program: RAM and the PRG windows resolve with
// one range test and one index; the rest goes to CpuReadDevice.
inline uint8_t CpuRead(Machine& m, int32_t address) {
    if (static_cast<uint32_t>(address) < 0x2000) return m.cpu.ram[address & 0x7FF];
    if (static_cast<uint32_t>(address - 0x8000) < 0x8000)
        return m.cartridge.prgWindows[(address >> 13) & 3][address & 0x1FFF];
    return CpuReadDevice(m, address);
}

void CpuWrite(Machine& m, int32_t address, uint8_t value);

// Fills the CPU's page table for whether cartridge RAM is enabled now.
void MapCpuPages(Machine& m);

// The machine as the CPU core's bus.
struct CpuBus {
    Machine* machine;

    Cpu& cpu() const { return machine->cpu; }
    uint8_t Read(int32_t address) const { return CpuRead(*machine, address); }
    cpu::DeviceRead ReadDevice(int32_t address) const { return CpuReadDeviceNoting(*machine, address); }
    uint8_t ReadJoypadPort() const { return tp::ReadJoypadPort(machine->joypad); }
    void WriteJoypadStrobe(uint8_t value) const { tp::WriteJoypadStrobe(machine->joypad, machine->joypad2, value); }
    void Write(int32_t address, uint8_t value) const { CpuWrite(*machine, address, value); }
    // Cartridge RAM switched on or off, or a PRG window moved to another bank.
    bool PagesStale() const {
        return machine->cpu.readPagesMapCartridgeRam != machine->cartridge.prgRamEnabled ||
               machine->cartridge.prgWindowsMoved != 0;
    }
    void MapPages() const { MapCpuPages(*machine); }
    // The PRG windows switched since the last call, a bit each.
    uint8_t TakeSwitchedPrgWindows() const {
        const uint8_t switched = machine->cartridge.prgWindowsSwitched;
        machine->cartridge.prgWindowsSwitched = 0;
        return switched;
    }
};

}  // namespace tp
