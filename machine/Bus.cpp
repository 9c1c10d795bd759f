// The CPU address space outside RAM and PRG ROM (those two are inline in the
// header): PPU registers, sound registers, sprite DMA, the joypad port,
// cartridge RAM and the mapper registers.
#include "machine/Bus.h"

#include "cartridge/Mapper.h"
#include "machine/ConsoleSound.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"
#include "sound/SoundChip.h"

namespace tp {

namespace {

// With "Console sound", where the access falls on the sound chip's clock.
int64_t AccessCycle(const Machine& m) { return SoundCycleAt(m, m.cpu.deviceAccessCycles); }

void WriteSoundChip(Machine& m, int32_t address, uint8_t value) {
    if (m.sound.consoleSound)
        WriteSoundRegister(m.sound.chip, AccessCycle(m), static_cast<uint16_t>(address), value);
}

// A bank switch changes what the sample channel reads from then on: the
// chip reads what it has to before it.
void RunSoundBeforeMapperWrite(Machine& m) {
    if (m.sound.consoleSound && SoundReadsMemory(m.sound.chip)) RunSoundChip(m.sound.chip, AccessCycle(m));
}

void DispatchMapperWriteAfterSound(Machine& m, int32_t address, uint8_t value) {
    RunSoundBeforeMapperWrite(m);
    DispatchMapperWrite(m.cartridge, address, value);
}

// A write to $8000-$FFFF, straight to the mapper's register handler. A
// mapper may switch pattern or name tables.
[[gnu::always_inline]] inline void WriteMapperRegister(Machine& m, int32_t address, uint8_t value) {
    ++m.ppu.pictureInputs;
    if (m.sound.consoleSound) [[unlikely]]
        RunSoundBeforeMapperWrite(m);
    if (MapperWrite write = m.cartridge.mapper->write) write(m.cartridge, address, value);
}

// The rest of $8000 and up: the mapper's registers with the sound chip
// run first, or outside the map, like anything past $FFFF (negative too).
[[gnu::noinline]] void WriteMapperRegisterOrOutside(Machine& m, int32_t address, uint8_t value) {
    if (address < 0) return;
    if (address <= 0xFFFF) WriteMapperRegister(m, address, value);
    else ++m.ppu.pictureInputs;
}

uintptr_t PageBase(const uint8_t* bytes, uint32_t firstAddress) {
    return reinterpret_cast<uintptr_t>(bytes) - firstAddress;
}

}  // namespace

void MapCpuPages(Machine& m) {
    const bool ramEnabled = m.cartridge.prgRamEnabled;
    if (m.cpu.readPages[0] != 0 && m.cpu.readPagesMapCartridgeRam == ramEnabled) {
        // Only PRG windows moved (games that switch banks every few lines
        // do so all the time): their pages alone.
        constexpr uint32_t kPagesPerWindow = 0x2000 >> kCpuPageShift;
        for (uint32_t w = 0; w < 4; ++w) {
            if (!(m.cartridge.prgWindowsMoved & (1 << w))) continue;
            const uint32_t first = 0x8000 + w * 0x2000;
            const uintptr_t entry = PageBase(m.cartridge.prgWindows[w], first);
            for (uint32_t i = 0; i < kPagesPerWindow; ++i) m.cpu.readPages[(first >> kCpuPageShift) + i] = entry;
        }
        m.cartridge.prgWindowsMoved = 0;
        return;
    }
    for (uint32_t page = 0; page < kCpuPageCount; ++page) {
        const uint32_t address = page << kCpuPageShift;
        uintptr_t entry = 0;
        if (address < 0x2000) entry = PageBase(m.cpu.ram, address);
        else if (address >= 0x6000 && address < 0x8000 && ramEnabled) entry = PageBase(m.cartridge.prgRam, 0x6000);
        else if (address >= 0x8000 && address <= 0xFFFF)
            entry = PageBase(m.cartridge.prgWindows[(address >> 13) & 3], address & ~0x1FFFu);
        m.cpu.readPages[page] = entry;
    }
    m.cpu.readPagesMapCartridgeRam = ramEnabled;
    m.cartridge.prgWindowsMoved = 0;
}

namespace {

// With accurate emulation $2008-$3FFF repeat the eight PPU registers, as on
// the console; address is one of $2000-$3FFF.
int32_t PpuRegister(const Machine& m, int32_t address) {
    return address > 0x2007 && m.ppu.accurate ? 0x2000 | (address & 7) : address;
}

}  // namespace

uint8_t CpuReadDevice(Machine& m, int32_t address) {
    // RAM and PRG ROM were served by CpuRead; below $2000 only a negative
    // address arrives here (a branch back past $0000: the program counter
    // is not wrapped), and it reads 0 like any address outside the map.
    if (address < 0x2000) return 0;
    if (address < 0x4000) {
        address = PpuRegister(m, address);
        if (address == 0x2002 || address == 0x2004 || address == 0x2007) return PpuReadRegister(m.ppu, address);
        return 0;  // write-only registers, and (without accurate emulation) no mirrors above $2007
    }
    if (address <= 0x4013) return m.sound.registers[address - 0x4000];
    if (address == 0x4015) {
        if (m.sound.consoleSound) return ReadSoundStatus(m.sound.chip, AccessCycle(m));
        return m.sound.registers[0x15];  // never written: without the chip there is no status
    }
    if (address == 0x4016) return ReadJoypadPort(m.joypad);
    if (address == 0x4017) return m.joypad2.connected ? ReadSecondJoypadPort(m.joypad2) : 0;
    if (address >= 0x6000 && address < 0x8000)
        return m.cartridge.prgRamEnabled ? m.cartridge.prgRam[address & 0x1FFF] : 0;
    return 0;  // $4014, $4018-$5FFF and anything past $FFFF
}

cpu::DeviceRead CpuReadDeviceNoting(Machine& m, int32_t address) {
    // The registers' mirrors are rare; $2002 itself is what waiting loops read.
    if (address > 0x2007 && address < 0x4000) address = PpuRegister(m, address);
    if (address == 0x2002) {
        const uint8_t status = m.ppu.status;
        const int16_t latch = m.ppu.firstWrite;
        const uint8_t value = ReadStatusRegister(m.ppu);
        return {value, m.ppu.status != status || m.ppu.firstWrite != latch};
    }
    const bool changes = address == 0x2004 || address == 0x2007 || address == 0x4016 ||
                         (address == 0x4017 && m.joypad2.connected) ||
                         (address == 0x4015 && m.sound.consoleSound);  // acknowledges the frame interrupt
    return {CpuReadDevice(m, address), changes};
}

void CpuWrite(Machine& m, int32_t address, uint8_t value) {
    // One test for the mapper's registers, which the bank-switching games
    // write every few lines, and for what lies outside the map.
    if (static_cast<uint32_t>(address) >= 0x8000) {
        if (address <= 0xFFFF && !m.sound.consoleSound) [[likely]] {
            // A mapper may switch pattern or name tables.
            ++m.ppu.pictureInputs;
            if (MapperWrite write = m.cartridge.mapper->write) write(m.cartridge, address, value);
            return;
        }
        WriteMapperRegisterOrOutside(m, address, value);
        return;
    }
    if (address < 0x2000) {
        m.cpu.ram[address & 0x7FF] = value;
        return;
    }
    if (address < 0x4000) {
        address = PpuRegister(m, address);
        if (address <= 0x2007 && address != 0x2002) PpuWriteRegister(m.ppu, address, value);
        return;
    }
    if (address <= 0x4013) {
        m.sound.registers[address - 0x4000] = value;
        int channel = (address - 0x4000) / 4;
        if (channel < 4) m.sound.channelWritten[channel] = -1;
        WriteSoundChip(m, address, value);
        return;
    }
    if (address == 0x4014) {
        // Sprite DMA always reads internal RAM, whatever page is named.
        CopyBytes(m.ppu.spriteRam, m.cpu.ram + (value & 7) * 256, 256);
        NoteSpriteWrite(m.ppu);
        return;
    }
    if (address == 0x4015) {
        m.sound.enabledChannels = value;
        WriteSoundChip(m, address, value);
        return;
    }
    if (address == 0x4016) {
        WriteJoypadStrobe(m.joypad, m.joypad2, value);
        return;
    }
    if (address == 0x4017) {
        m.sound.frameCounterWritten = value;
        WriteSoundChip(m, address, value);
        return;
    }
    // A mapper may switch pattern or name tables.
    ++m.ppu.pictureInputs;
    Cartridge& cartridge = m.cartridge;
    if (address < 0x6000) {
        if (address >= 0x4018 && cartridge.mapper->lowRegisters) DispatchMapperWriteAfterSound(m, address, value);
        return;
    }
    if (cartridge.mapperAt6000) DispatchMapperWriteAfterSound(m, address, value);
    else if (cartridge.prgRamEnabled && cartridge.mapper->writes6000 == Writes6000::ToRam) {
        cartridge.prgRam[address & 0x1FFF] = value;
        m.battery.ramWritten = true;
    }
}

}  // namespace tp
