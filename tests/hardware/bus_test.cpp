// The CPU address decoding of the bus.
#include <cstring>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Drives the bus through CpuRead and CpuWrite and compares the outcome with the global memory
// behind it: RAM, sound and joypad registers, cartridge windows and sprite memory. Most tests
// first plant values that a wrong decode would expose, then access an address and check both the
// result and what had to stay untouched. The state is global, so tests set or clear much of what
// they depend on before the access.
TEST(Bus, RamIsMirroredFourTimes) {
    CpuWrite(0x0801, 0x77);
    for (int32_t address : {0x0001, 0x0801, 0x1001, 0x1801}) EXPECT_EQ(CpuRead(address), 0x77) << address;
    EXPECT_EQ(cpuRam[1], 0x77);
}

TEST(Bus, UnmappedAndWriteOnlyAddressesReadZero) {
    // With RAM full of $AA and ppuCtrl nonzero, a read that wrongly wraps into RAM or returns the
    // register cannot pass as zero.
    std::memset(cpuRam, 0xAA, sizeof cpuRam);
    ppuCtrl = 0x80;
    // The program counter is never wrapped: past $FFFF, or below $0000 after
    // a branch back from the start of RAM.
    for (int32_t address : {0x2000, 0x2001, 0x2003, 0x2005, 0x2006, 0x2008, 0x3FFF, 0x4014, 0x4017, 0x4018,
                            0x5FFF, 0x10000, 0x1FFFF, -1, -0x80})
        EXPECT_EQ(CpuRead(address), 0) << std::hex << address;
    // $2008 would reach ppuCtrl if the registers were mirrored every 8 bytes; the $80 set above
    // must survive.
    CpuWrite(0x2008, 0x12);
    CpuWrite(0x10000, 0x12);
    // Masked with $7FF, -$800 gives 0, so a wrapping write would change cpuRam[0].
    CpuWrite(-0x800, 0x12);
    EXPECT_EQ(ppuCtrl, 0x80);
    EXPECT_EQ(cpuRam[0], 0xAA) << "a write outside the map does not wrap into RAM";
}

TEST(Bus, SoundRegistersStoreAndMarkTheirChannel) {
    struct Case {
        int32_t address;
        int channel;  // -1: no mark
    } cases[] = {{0x4000, 0}, {0x4003, 0}, {0x4007, 1}, {0x4008, 2}, {0x400F, 3}, {0x4011, -1}, {0x4013, -1}};
    for (const Case& c : cases) {
        // Marks stay set until cleared, so one left by the previous case would fail this one.
        std::memset(channelWritten, 0, sizeof channelWritten);
        CpuWrite(c.address, 0x5C);
        EXPECT_EQ(CpuRead(c.address), 0x5C) << std::hex << c.address;
        // A mark is -1, not 1. Four registers share a channel: $4007 is offset 7, and 7 / 4 = 1.
        // For a case with channel -1 all four marks must stay 0.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(channelWritten[channel], channel == c.channel ? -1 : 0) << std::hex << c.address;
    }
}

TEST(Bus, SoundStatusIsNotEmulated) {
    CpuWrite(0x4015, 0x0F);
    EXPECT_EQ(apuEnable, 0x0F);
    EXPECT_EQ(CpuRead(0x4015), 0);
    EXPECT_EQ(apuRegs[0x15], 0);
}

TEST(Bus, JoypadReturnsWholeBytesInOrderAndWraps) {
    const uint8_t buttons[8] = {0x41, 0x40, 0x41, 0x40, 0x40, 0x41, 0x40, 0x41};
    std::memcpy(joypad1, buttons, 8);
    // Two reads move the position to 2, so a write that failed to rewind would show in the loop.
    CpuRead(0x4016);
    CpuRead(0x4016);
    CpuWrite(0x4016, 0x00);  // any value rewinds
    for (int i = 0; i < 9; ++i) EXPECT_EQ(CpuRead(0x4016), buttons[i % 8]) << "read " << i;
}

TEST(Bus, CartridgeRam) {
    SelectMapper(0);
    sramEnabled = false;
    CpuWrite(0x6000, 0x33);
    EXPECT_EQ(sramWindow[0], 0);
    EXPECT_EQ(CpuRead(0x6000), 0);

    sramEnabled = true;
    CpuWrite(0x7FFF, 0x44);
    EXPECT_EQ(CpuRead(0x7FFF), 0x44);

    SelectMapper(69);  // its window holds a PRG bank that writes must not spoil
    CpuWrite(0x7FFF, 0x55);
    // The $44 stored under the previous mapper is still readable, and the $55 was dropped.
    EXPECT_EQ(CpuRead(0x7FFF), 0x44);
}

TEST(Bus, PrgWindowsAreReadByAddress) {
    // The first and last byte of each 8 KB window get values of their own, so swapped windows or a
    // wrong offset show.
    for (int w = 0; w < 4; ++w) {
        prgWindows[w][0] = static_cast<uint8_t>(0x10 + w);
        prgWindows[w][0x1FFF] = static_cast<uint8_t>(0x20 + w);
    }
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(CpuRead(0x8000 + w * 0x2000), 0x10 + w);
        EXPECT_EQ(CpuRead(0x9FFF + w * 0x2000), 0x20 + w);
    }
    CpuWrite(0x8000, 0x99);  // goes to the mapper, never into PRG memory
    EXPECT_EQ(prgWindow0[0], 0x10);
}

TEST(Bus, SpriteDmaAlwaysCopiesInternalRam) {
    for (int i = 0; i < 256; ++i) cpuRam[0x200 + i] = static_cast<uint8_t>(i ^ 0x5A);
    spriteAddr = 0x33;
    // All three pages fold to $0200 within 2 KB of RAM: $7A00 & $7FF = $200, although $7A00 itself
    // lies in the cartridge RAM range.
    for (uint8_t page : {0x02, 0x0A, 0x7A}) {
        std::memset(spriteRam, 0, sizeof spriteRam);
        spriteWritten = false;
        CpuWrite(0x4014, page);
        EXPECT_EQ(std::memcmp(spriteRam, cpuRam + 0x200, 256), 0) << "page " << int(page);
        EXPECT_TRUE(spriteWritten);
    }
    EXPECT_EQ(spriteAddr, 0x33);
}

}  // namespace
}  // namespace tp
