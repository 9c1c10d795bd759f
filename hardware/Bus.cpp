// The CPU address space outside RAM and PRG ROM (those two are inline in the
// header): PPU registers, sound registers, sprite DMA, the joypad port,
// cartridge RAM and the mapper registers.
#include "hardware/NESHardware.h"

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cartridge/MapperDispatch.h"
#include "platform/Platform.h"

namespace tp {

void MapCpuPages() {
    auto base = [](const uint8_t* bytes, uint32_t firstAddress) {
        return reinterpret_cast<uintptr_t>(bytes) - firstAddress;
    };
    for (uint32_t page = 0; page < 64; ++page) {
        const uint32_t address = page << kCpuPageShift;
        uintptr_t entry = 0;
        if (address < 0x2000) entry = base(cpuRam, address);
        else if (address >= 0x6000 && address < 0x8000 && sramEnabled) entry = base(sramWindow, 0x6000);
        else if (address >= 0x8000 && address <= 0xFFFF) entry = base(&prgWindows[0][0], 0x8000);
        cpuReadPages[page] = entry;
    }
    cpuPagesSram = sramEnabled;
}

uint8_t CpuReadDevice(int32_t address) {
    // RAM and PRG ROM were served by CpuRead; below $2000 only a negative
    // address arrives here (a branch back past $0000: the program counter
    // is not wrapped), and it reads 0 like any address outside the map.
    if (address < 0x2000) return 0;
    if (address < 0x4000) {
        if (address == 0x2002 || address == 0x2004 || address == 0x2007) return PpuReadRegister(address);
        return 0;  // write-only registers, and no mirrors above $2007
    }
    if (address <= 0x4013) return apuRegs[address - 0x4000];
    if (address == 0x4015) return apuRegs[0x15];  // never written: the sound status is not emulated
    if (address == 0x4016) return ReadJoypadPort();
    if (address >= 0x6000 && address < 0x8000) return sramEnabled ? sramWindow[address & 0x1FFF] : 0;
    return 0;  // $4014, $4017, $4018-$5FFF and anything past $FFFF
}

void CpuWrite(int32_t address, uint8_t value) {
    if (address < 0) return;  // outside the map, like anything past $FFFF
    if (address < 0x2000) {
        cpuRam[address & 0x7FF] = value;
        return;
    }
    if (address < 0x4000) {
        if (address <= 0x2007 && address != 0x2002) PpuWriteRegister(address, value);
        return;
    }
    if (address <= 0x4013) {
        apuRegs[address - 0x4000] = value;
        int channel = (address - 0x4000) / 4;
        if (channel < 4) channelWritten[channel] = -1;
        return;
    }
    if (address == 0x4014) {
        // Sprite DMA always reads internal RAM, whatever page is named.
        CopyBytes(spriteRam, cpuRam + (value & 7) * 256, 256);
        spriteWritten = true;
        return;
    }
    if (address == 0x4015) {
        apuEnable = value;
        return;
    }
    if (address == 0x4016) {
        joypadIndex = 0;
        return;
    }
    if (address < 0x6000) {
        if (address >= 0x4018 && loadedMapper->lowRegisters) DispatchMapperWrite(address, value);
        return;
    }
    if (address < 0x8000) {
        if (mapperAt6000) DispatchMapperWrite(address, value);
        else if (sramEnabled && loadedMapper->writes6000 == Writes6000::ToRam) sramWindow[address & 0x1FFF] = value;
        return;
    }
    if (address <= 0xFFFF) DispatchMapperWrite(address, value);
}

}  // namespace tp
