// The PPU registers as a game reaches them through the bus.
#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

// Works the video registers through CpuRead and CpuWrite, so address decoding, the write latch and
// the mapper hook all take part. The fixture clears video and sprite memory, resets the registers
// and selects mapper 0; its helpers set an address with two $2006 writes and then move a byte
// through $2007. State carries over between accesses: the latch shared by $2005 and $2006, the
// address that advances, and the phase of the doubled data reads. Tests therefore read $2002 or
// set fields directly where they need a known start.
class PpuRegisters : public test::MachineTest {
protected:
    void SetUp() override {
        std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
        std::memset(m.ppu.spriteRam, 0, sizeof m.ppu.spriteRam);
        ResetPpuRegisters(m.ppu);
        // A name-table write also goes to address ^ mirrorXor, so with 0x800 a byte for 0x23C0
        // lands at 0x2BC0 as well.
        m.cartridge.mirrorXor = 0x800;
        SelectMapper(m.cartridge, 0);
    }

    // The high byte goes first: 0x2108 is sent as 0x21, then 0x08. The $2002 read also clears the
    // status flags, so a test that checks those cannot use this helper in between.
    void SetAddress(int32_t address) {
        CpuRead(m, 0x2002);  // the pair starts afresh
        CpuWrite(m, 0x2006, static_cast<uint8_t>(address >> 8));
        CpuWrite(m, 0x2006, static_cast<uint8_t>(address));
    }
    void Poke(int32_t address, uint8_t value) {
        SetAddress(address);
        CpuWrite(m, 0x2007, value);
    }
    uint8_t Peek(int32_t address) {
        SetAddress(address);
        // Sets the phase of the doubled reads, so that an odd number of earlier reads does not
        // decide whether this one advances the address.
        m.ppu.holdNextRead = -1;
        return CpuRead(m, 0x2007);
    }
};

TEST_F(PpuRegisters, DataReadsReturnEachByteTwice) {
    SetAddress(0x2100);
    for (uint8_t value : {0x11, 0x22, 0x33}) CpuWrite(m, 0x2007, value);
    SetAddress(0x2100);
    uint8_t got[6];
    // Six reads move the address by three, since it advances on the second read of each pair.
    for (uint8_t& value : got) value = CpuRead(m, 0x2007);
    const uint8_t expected[6] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33};
    EXPECT_EQ(0, std::memcmp(got, expected, 6));
    EXPECT_EQ(m.ppu.address, 0x2103);

    // Neither $2002 nor $2006 touches the phase.
    CpuRead(m, 0x2007);  // holds
    SetAddress(0x2100);
    EXPECT_EQ(CpuRead(m, 0x2007), 0x11);
    EXPECT_EQ(m.ppu.address, 0x2101) << "the second read of the pair advanced";
}

TEST_F(PpuRegisters, IncrementOf32FollowsControlBit2) {
    CpuWrite(m, 0x2000, 0x04);
    // The step is 0x20: 0x2005, then 0x2025, and 0x2045 after the second write.
    SetAddress(0x2005);
    CpuWrite(m, 0x2007, 0xA1);
    CpuWrite(m, 0x2007, 0xA2);
    EXPECT_EQ(m.ppu.vram[0x2005], 0xA1);
    EXPECT_EQ(m.ppu.vram[0x2025], 0xA2);
    EXPECT_EQ(m.ppu.address, 0x2045);
}

TEST_F(PpuRegisters, PaletteBytesAreStoredWholeAndSpriteBackdropsAreSeparate) {
    Poke(0x3F00, 0x0F);
    Poke(0x3F10, 0x22);
    Poke(0x3F14, 0xC5);
    EXPECT_EQ(Peek(0x3F00), 0x0F) << "$3F10 is not a mirror of $3F00";
    EXPECT_EQ(Peek(0x3F10), 0x22);
    EXPECT_EQ(Peek(0x3F04), 0x00);
    EXPECT_EQ(Peek(0x3F14), 0xC5) << "all eight bits kept";
    // $3F20-$3FFF fold onto the 32 bytes, for writes and reads.
    Poke(0x3F35, 0x19);
    // 0x3F35 & 0x1F is 0x15, so the byte is kept at 0x3F15 and the addressed cell stays empty. In
    // the same way 0x3FF0 below reads 0x3F10.
    EXPECT_EQ(m.ppu.vram[0x3F15], 0x19);
    EXPECT_EQ(m.ppu.vram[0x3F35], 0x00);
    EXPECT_EQ(Peek(0x3FF0), 0x22);
}

TEST_F(PpuRegisters, AddressWrapsAtTheTopOfVideoMemory) {
    Poke(0x3FFF, 0x2A);
    EXPECT_EQ(m.ppu.vram[0x3F1F], 0x2A);
    // The address is stored unreduced after the increment; it is folded when the next access uses
    // it.
    EXPECT_EQ(m.ppu.address, 0x4000);
    CpuWrite(m, 0x2007, 0x5B);
    EXPECT_EQ(m.ppu.vram[0x0000], 0x5B) << "the next access reduces $4000 to $0000";
    EXPECT_EQ(m.ppu.address, 0x0001);
}

TEST_F(PpuRegisters, NameTableWritesAreMirroredByMirrorXor) {
    struct Case {
        int32_t mirror;
        int32_t address;
        int32_t twin;  // -1: no second copy
    } cases[] = {
        {0x800, 0x23C0, 0x2BC0}, {0x800, 0x2C01, 0x2401},  // vertical
        {0x400, 0x2000, 0x2400}, {0x400, 0x2BFF, 0x2FFF},  // horizontal
        {0, 0x23C0, -1},                                   // four independent tables
        {0x800, 0x3123, -1},                               // $3000-$3EFF is never mirrored
        {0x800, 0x1123, -1},                               // nor are the pattern tables
    };
    for (const Case& c : cases) {
        // Clears everything below the palette, so the count of 0x6D finds just the bytes this case
        // wrote.
        std::memset(m.ppu.vram, 0, 0x3F00);
        m.cartridge.mirrorXor = c.mirror;
        Poke(c.address, 0x6D);
        EXPECT_EQ(m.ppu.vram[c.address], 0x6D) << std::hex << c.address;
        int copies = 0;
        for (int32_t a = 0; a < 0x3F00; ++a) copies += m.ppu.vram[a] == 0x6D;
        EXPECT_EQ(copies, c.twin < 0 ? 1 : 2) << std::hex << c.address;
        if (c.twin >= 0) {
            EXPECT_EQ(m.ppu.vram[c.twin], 0x6D) << std::hex << c.address;
        }
        // Reads use the addressed table only.
        m.ppu.vram[c.address] = 0x01;
        // The twin still holds 0x6D, so a read that went to the wrong table would show.
        EXPECT_EQ(Peek(c.address), 0x01);
    }
}

TEST_F(PpuRegisters, ChangingMirroringCopiesNothing) {
    m.cartridge.mirrorXor = 0x400;
    Poke(0x2010, 0x44);
    m.cartridge.mirrorXor = 0x800;
    // The second copy was made at write time with 0x400, at 0x2010 ^ 0x400. Changing the value
    // later neither moves it nor adds one at 0x2810.
    EXPECT_EQ(m.ppu.vram[0x2410], 0x44);
    EXPECT_EQ(m.ppu.vram[0x2810], 0x00);
}

TEST_F(PpuRegisters, StatusReadClearsBothFlagsAndRestartsThePair) {
    m.ppu.status = 0xC0;
    // Leaves the latch in mid-pair. If the status read did not reset it, the 0x22 below would be
    // taken as the vertical scroll.
    CpuWrite(m, 0x2005, 0x11);  // first of a pair
    EXPECT_EQ(CpuRead(m, 0x2002), 0xC0);
    EXPECT_EQ(CpuRead(m, 0x2002), 0x00);
    CpuWrite(m, 0x2005, 0x22);
    EXPECT_EQ(m.ppu.scrollX, 0x22) << "the write after $2002 is the first of its pair again";
}

TEST_F(PpuRegisters, ScrollPairAndTheScrollFix) {
    struct Case {
        bool fix;
        int32_t line;
        bool verticalTaken;
    } cases[] = {{true, 100, false}, {true, 245, true}, {true, 239, false}, {true, 240, true}, {false, 100, true}};
    for (const Case& c : cases) {
        m.ppu.scrollFix = c.fix;
        m.ppu.scanline = c.line;
        m.ppu.scrollX = 0;
        m.ppu.scrollY = 0;
        CpuRead(m, 0x2002);
        CpuWrite(m, 0x2005, 0x35);
        CpuWrite(m, 0x2005, 0x46);
        EXPECT_EQ(m.ppu.scrollX, 0x35) << c.line;
        EXPECT_EQ(m.ppu.scrollY, c.verticalTaken ? 0x46 : 0) << c.fix << " line " << c.line;
        // Back at -1, the next $2005 write counts as horizontal. Were the latch left in mid-pair,
        // later scroll and address pairs would be swapped.
        EXPECT_EQ(m.ppu.firstWrite, -1) << "a dropped value still completes the pair";
    }
}

TEST_F(PpuRegisters, AddressAndScrollShareOnlyTheLatch) {
    m.ppu.ctrl = 0x03;
    m.ppu.scrollX = 0x10;
    m.ppu.scrollY = 0x20;
    CpuWrite(m, 0x2006, 0x21);
    CpuWrite(m, 0x2006, 0x08);
    EXPECT_EQ(m.ppu.address, 0x2108);
    EXPECT_EQ(m.ppu.scrollX, 0x10);
    EXPECT_EQ(m.ppu.scrollY, 0x20);
    EXPECT_EQ(m.ppu.ctrl, 0x03);

    // $2005 then $2006: the second write ends the pair as an address write.
    CpuWrite(m, 0x2005, 0x77);
    // The latch was moved on by $2005, so this counts as a second write and replaces the low byte
    // alone: 0x2108 becomes 0x2105.
    CpuWrite(m, 0x2006, 0x05);
    EXPECT_EQ(m.ppu.scrollX, 0x77);
    EXPECT_EQ(m.ppu.address, 0x2105) << "the pending high byte is still $21";
}

TEST_F(PpuRegisters, SpriteMemoryAccessAdvancesAndWraps) {
    m.ppu.spriteWritten = false;
    // Four writes from 0xFE fill 0xFE, 0xFF, 0x00 and 0x01, as the sprite address wraps at 256.
    CpuWrite(m, 0x2003, 0xFE);
    for (uint8_t value : {0xA0, 0xA1, 0xA2, 0xA3}) CpuWrite(m, 0x2004, value);
    EXPECT_TRUE(m.ppu.spriteWritten);
    EXPECT_EQ(m.ppu.spriteRam[0xFE], 0xA0);
    EXPECT_EQ(m.ppu.spriteRam[0xFF], 0xA1);
    EXPECT_EQ(m.ppu.spriteRam[0x00], 0xA2);
    EXPECT_EQ(m.ppu.spriteRam[0x01], 0xA3);

    CpuWrite(m, 0x2003, 0x00);
    const uint8_t first[4] = {0xA2, 0xA3, 0x00, 0x00};
    // Reads advance the sprite address as well, so four of them end at 4.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CpuRead(m, 0x2004), first[i]) << i;
    EXPECT_EQ(m.ppu.spriteAddress, 4);
}

TEST_F(PpuRegisters, LatchMapperSwitchesTheBankBeforeTheByteIsRead) {
    TempDir dir;
    // 1 KB CHR pages hold their own numbers.
    ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 2, 2, 9)));
    // Sets which of the two banks is shown, so that the write to $C000 below takes effect at once
    // and the one to $B000 waits for the latch.
    m.cartridge.mmc2.latch0 = 0xFE;
    CpuWrite(m, 0xB000, 2);  // what latch 0 shows on $FD: the 4 KB bank 2 (pages 8-11)
    CpuWrite(m, 0xC000, 1);  // and on $FE, shown now: pages 4-7
    // 0x0FF0 lies in the fourth 1 KB page of the lower half: page 7 with bank 1, page 11 with bank
    // 2.
    ASSERT_EQ(test::PatternByte(m, 0x0FF0), 7);

    // A latch tile in the pattern table, put there directly: CHR ROM ignores
    // data-port writes.
    test::PatternByte(m, 0x0FF0) = 0xFD;
    EXPECT_EQ(Peek(0x0FF0), 11) << "the hook saw $FD in the lower half and switched first";
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD);
    // The first page changed too, so the whole 4 KB half was switched.
    EXPECT_EQ(test::PatternByte(m, 0x0000), 8);
}

}  // namespace
}  // namespace tp
