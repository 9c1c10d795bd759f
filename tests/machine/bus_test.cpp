// The CPU address decoding of the bus.
#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

class Bus : public test::MachineTest {};

TEST_F(Bus, RamIsMirroredFourTimes) {
    CpuWrite(m, 0x0801, 0x77);
    for (int32_t address : {0x0001, 0x0801, 0x1001, 0x1801}) EXPECT_EQ(CpuRead(m, address), 0x77) << address;
    EXPECT_EQ(m.cpu.ram[1], 0x77);
}

TEST_F(Bus, UnmappedAndWriteOnlyAddressesReadZero) {
    std::memset(m.cpu.ram, 0xAA, sizeof m.cpu.ram);
    m.ppu.ctrl = 0x80;
    // The program counter is never wrapped: past $FFFF, or below $0000 after
    // a branch back from the start of RAM.
    for (int32_t address : {0x2000, 0x2001, 0x2003, 0x2005, 0x2006, 0x2008, 0x3FFF, 0x4014, 0x4017, 0x4018,
                            0x5FFF, 0x10000, 0x1FFFF, -1, -0x80})
        EXPECT_EQ(CpuRead(m, address), 0) << std::hex << address;
    CpuWrite(m, 0x2008, 0x12);
    CpuWrite(m, 0x10000, 0x12);
    CpuWrite(m, -0x800, 0x12);
    EXPECT_EQ(m.ppu.ctrl, 0x80);
    EXPECT_EQ(m.cpu.ram[0], 0xAA) << "a write outside the map does not wrap into RAM";
}

TEST_F(Bus, SoundRegistersStoreAndMarkTheirChannel) {
    struct Case {
        int32_t address;
        int channel;  // -1: no mark
    } cases[] = {{0x4000, 0}, {0x4003, 0}, {0x4007, 1}, {0x4008, 2}, {0x400F, 3}, {0x4011, -1}, {0x4013, -1}};
    for (const Case& c : cases) {
        std::memset(m.sound.channelWritten, 0, sizeof m.sound.channelWritten);
        CpuWrite(m, c.address, 0x5C);
        EXPECT_EQ(CpuRead(m, c.address), 0x5C) << std::hex << c.address;
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(m.sound.channelWritten[channel], channel == c.channel ? -1 : 0) << std::hex << c.address;
    }
}

TEST_F(Bus, SoundStatusIsNotEmulated) {
    CpuWrite(m, 0x4015, 0x0F);
    EXPECT_EQ(m.sound.enabledChannels, 0x0F);
    EXPECT_EQ(CpuRead(m, 0x4015), 0);
    EXPECT_EQ(m.sound.registers[0x15], 0);
}

TEST_F(Bus, JoypadReturnsWholeBytesInOrderAndWraps) {
    const uint8_t buttons[8] = {0x41, 0x40, 0x41, 0x40, 0x40, 0x41, 0x40, 0x41};
    std::memcpy(m.joypad.buttons, buttons, 8);
    CpuRead(m, 0x4016);
    CpuRead(m, 0x4016);
    CpuWrite(m, 0x4016, 0x00);  // any value rewinds
    for (int i = 0; i < 9; ++i) EXPECT_EQ(CpuRead(m, 0x4016), buttons[i % 8]) << "read " << i;
}

// Joypad 2 follows the strobe: held, every read is A; let go, the eight
// buttons, then 1s. Unplugged, $4017 reads 0 and nothing of it moves.
TEST_F(Bus, JoypadTwoFollowsTheStrobeThenReadsOnes) {
    m.joypad2.pressed = 0b1010'0101;  // A, Select, Down, Right
    EXPECT_EQ(CpuRead(m, 0x4017), 0);
    CpuWrite(m, 0x4016, 1);
    EXPECT_EQ(m.joypad2.shift, 0) << "unplugged, the strobe does not reach it";

    m.joypad2.connected = true;
    CpuWrite(m, 0x4016, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CpuRead(m, 0x4017), 0x41) << "strobe held, read " << i;
    CpuWrite(m, 0x4016, 0);
    const uint8_t expected[12] = {0x41, 0x40, 0x41, 0x40, 0x40, 0x41, 0x40, 0x41, 0x41, 0x41, 0x41, 0x41};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(CpuRead(m, 0x4017), expected[i]) << "read " << i;
    m.joypad2.pressed = 0;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(CpuRead(m, 0x4017), 0x41) << "past the eighth, read " << i;
    CpuWrite(m, 0x4016, 0);
    EXPECT_EQ(CpuRead(m, 0x4017), 0x40);

    // Any shift a state may hold reads: past 8 it is past the eighth button.
    for (uint8_t shift : {0x09, 0x0F, 0x7F}) {
        m.joypad2.shift = shift;
        EXPECT_EQ(CpuRead(m, 0x4017), 0x41) << int{shift};
    }
    // Joypad 1 reads as it always has, around it.
    const uint8_t buttons[8] = {0x41, 0x40, 0x41, 0x40, 0x40, 0x41, 0x40, 0x41};
    std::memcpy(m.joypad.buttons, buttons, 8);
    CpuWrite(m, 0x4016, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(CpuRead(m, 0x4016), buttons[i % 8]) << "joypad 1, read " << i;
}

TEST_F(Bus, CartridgeRam) {
    SelectMapper(m.cartridge, 0);
    m.cartridge.prgRamEnabled = false;
    CpuWrite(m, 0x6000, 0x33);
    EXPECT_EQ(m.cartridge.prgRam[0], 0);
    EXPECT_EQ(CpuRead(m, 0x6000), 0);

    m.cartridge.prgRamEnabled = true;
    CpuWrite(m, 0x7FFF, 0x44);
    EXPECT_EQ(CpuRead(m, 0x7FFF), 0x44);

    SelectMapper(m.cartridge, 69);  // its window holds a PRG bank that writes must not spoil
    CpuWrite(m, 0x7FFF, 0x55);
    EXPECT_EQ(CpuRead(m, 0x7FFF), 0x44);
}

TEST_F(Bus, PrgWindowsAreReadByAddress) {
    for (int w = 0; w < 4; ++w) {
        m.cartridge.prgWindowMemory[w][0] = static_cast<uint8_t>(0x10 + w);
        m.cartridge.prgWindowMemory[w][0x1FFF] = static_cast<uint8_t>(0x20 + w);
    }
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(CpuRead(m, 0x8000 + w * 0x2000), 0x10 + w);
        EXPECT_EQ(CpuRead(m, 0x9FFF + w * 0x2000), 0x20 + w);
    }
    CpuWrite(m, 0x8000, 0x99);  // goes to the mapper, never into PRG memory
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 0x10);
}

TEST_F(Bus, SpriteDmaAlwaysCopiesInternalRam) {
    for (int i = 0; i < 256; ++i) m.cpu.ram[0x200 + i] = static_cast<uint8_t>(i ^ 0x5A);
    m.ppu.spriteAddress = 0x33;
    for (uint8_t page : {0x02, 0x0A, 0x7A}) {
        std::memset(m.ppu.spriteRam, 0, sizeof m.ppu.spriteRam);
        m.ppu.spriteWritten = false;
        CpuWrite(m, 0x4014, page);
        EXPECT_EQ(std::memcmp(m.ppu.spriteRam, m.cpu.ram + 0x200, 256), 0) << "page " << int(page);
        EXPECT_TRUE(m.ppu.spriteWritten);
    }
    EXPECT_EQ(m.ppu.spriteAddress, 0x33);
}

}  // namespace
}  // namespace tp
