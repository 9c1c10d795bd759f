// The Reset command's cartridge part: each mapper's arrangement, then the CPU
// reset and mirrorXor from the mirroring byte; RAM and video memory stay.
#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "machine/GameStart.h"
#include "mapper_fixture.h"

namespace tp {
namespace {

using test::Join;
using test::kAny;
using test::Serial;
using test::Writes;

// The first 8 KB of CHR, as one 1 KB page in each pattern slot.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// The four PRG windows are compared in every case, while an empty chr or a kAny leaves that part
// unchecked.
struct ResetCase {
    const char* what;
    int mapper, prgUnits, chrUnits;
    Writes before;         // moves the banks away from the Reset arrangement
    std::vector<int> prg;  // after Reset
    std::vector<int> chr = {};
    int mirrorXorValue = kAny;
};

class MapperReset : public test::MapperTest {
protected:
    // Marks everything Reset must leave: RAM, the name tables and palette.
    void Scribble() {
        // Both formulas step by an odd number, so 256 neighbouring bytes all differ and a cleared
        // or shifted stretch shows. The cast keeps the low byte: index 37 gives 260, stored as 4.
        for (size_t i = 0; i < sizeof m.cpu.ram; ++i) m.cpu.ram[i] = static_cast<uint8_t>(i * 7 + 1);
        // Starts at $2000 because the pattern tables below it are where Reset puts CHR pages back.
        for (size_t i = 0x2000; i < sizeof m.ppu.vram; ++i) m.ppu.vram[i] = static_cast<uint8_t>(i * 3 + 5);
    }
    void ExpectScribbleKept() {
        // One flag for each memory gives a single failure instead of one for every changed byte.
        // The formulas here must stay the same as those in Scribble.
        bool ramKept = true, videoKept = true;
        for (size_t i = 0; i < sizeof m.cpu.ram; ++i) ramKept &= m.cpu.ram[i] == static_cast<uint8_t>(i * 7 + 1);
        for (size_t i = 0x2000; i < sizeof m.ppu.vram; ++i)
            videoKept &= m.ppu.vram[i] == static_cast<uint8_t>(i * 3 + 5);
        EXPECT_TRUE(ramKept);
        EXPECT_TRUE(videoKept);
    }
    void Run(const std::vector<ResetCase>& cases) {
        for (const ResetCase& c : cases) {
            SCOPED_TRACE(c.what);
            Load(c.prgUnits, c.chrUnits, c.mapper);
            Write(c.before);
            // Done after the load and the writes, so that the later comparison is with what stood
            // just before Reset.
            Scribble();
            ResetGame(m);
            EXPECT_EQ(Windows(), c.prg);
            if (!c.chr.empty()) {
                EXPECT_EQ(Slots(), c.chr);
            }
            if (c.mirrorXorValue != kAny) {
                EXPECT_EQ(m.cartridge.mirrorXor, c.mirrorXorValue);
            }
            // CpuRead goes through the windows as Reset left them, so pc has to match the vector
            // in the bank now at $E000, low byte first.
            EXPECT_EQ(m.cpu.pc, CpuRead(m, 0xFFFD) * 256 + CpuRead(m, 0xFFFC)) << "the CPU resets after the banks";
            ExpectScribbleKept();
        }
    }
};

// Bank numbers beyond the image wrap at its size: 8 PRG units are 16 banks of 8 KB, so 252 to 255
// become 12 to 15. In the rows for mappers 24 and 69 the expected banks are the ones the writes
// chose, such as 16 KB bank 3 showing as 6 and 7.
TEST_F(MapperReset, EveryRowOfTheTable) {
    Run({
        {"1: CHR 0, PRG 0, 1, last two", 1, 8, 4,
         Join({Serial(0x8000, 0x00), Serial(0xA000, 5), Serial(0xE000, 1), {{0xE000, 1}}}), {0, 1, 14, 15}, kChr0,
         1024},
        {"4: plain banks whatever the PRG mode and registers", 4, 8, 4,
         {{0x8000, 0x46}, {0x8001, 5}, {0x8000, 0x47}, {0x8001, 6}, {0x8000, 0x42}, {0x8001, 12}}, {0, 1, 14, 15},
         kChr0},
        {"40: PRG 252-255 and CHR 0", 40, 8, 2, {{0xE000, 3}, {0x8000, 0}, {0xA000, 0}}, {12, 13, 14, 15}, kChr0},
        {"91: 254, 255, 254, 255 and CHR 0", 91, 8, 4, {{0x7000, 3}, {0x7001, 4}, {0x6000, 5}}, {14, 15, 14, 15},
         kChr0},
        {"3: CHR 0", 3, 2, 4, {{0x8000, 3}}, {0, 1, 2, 3}, kChr0},
        {"2: PRG only", 2, 8, 1, {{0x8000, 3}}, {0, 1, 14, 15}},
        {"7: 0-3, mirrorXor from the mirroring byte", 7, 8, 0, {{0x8000, 0x11}}, {0, 1, 2, 3}, {}, 2048},
        {"9: 0, 253, 254, 255", 9, 8, 4, {{0xA000, 5}}, {0, 13, 14, 15}},
        {"11: 0-3 and CHR 0", 11, 8, 4, {{0x8000, 0x21}}, {0, 1, 2, 3}, kChr0},
        {"34: 0-3", 34, 8, 2, {{0x8000, 1}}, {0, 1, 2, 3}, kChr0},
        {"34: CHR 0 replaces a direct 4 KB copy", 34, 8, 2, {{0x7FFE, 3}, {0x7FFF, 2}}, {0, 1, 2, 3}, kChr0},
        {"66: 0-3 and CHR 0", 66, 4, 4, {{0x8000, 0x13}}, {0, 1, 2, 3}, kChr0},
        {"32: 0, 1, last two", 32, 8, 4, {{0x8000, 3}, {0xA000, 4}}, {0, 1, 14, 15}},
        {"24 has no arrangement: banks stay", 24, 8, 4, {{0x8000, 3}}, {6, 7, 14, 15}},
        {"69 has no arrangement", 69, 8, 4, {{0x8000, 9}, {0xA000, 5}}, {5, 1, 14, 15}},
    });
}

TEST_F(MapperReset, Mapper1ClearsTheSerialPortAndRegisters) {
    Load(8, 4, 1);
    // The two extra writes leave the serial port with two bits of an unfinished value. If Reset
    // kept them, the third write of the next value would complete it: 1, 1, 0, 1, 0 makes 11
    // instead of 2.
    Write(Join({Serial(0xA000, 5), {{0xE000, 1}, {0xE000, 1}}}));
    ResetGame(m);
    EXPECT_EQ(m.cartridge.mmc1.bitCount, 0);
    EXPECT_EQ(m.cartridge.mmc1.shift, 0);
    EXPECT_EQ(m.cartridge.mmc1.registers[0], 0x1F);
    EXPECT_EQ(m.cartridge.mmc1.registers[1], 0);
    Write(Serial(0xE000, 2));
    EXPECT_EQ(Windows(), (std::vector<int>{4, 5, 14, 15})) << "five fresh writes after Reset";
}

TEST_F(MapperReset, Mapper4ClearsItsInterruptCounter) {
    Load(8, 4, 4);
    // Counter, latch and enable all get values other than those expected after Reset, so each
    // check depends on Reset clearing its own field.
    Write({{0xC000, 9}, {0xC001, 7}, {0xE001, 0}});
    ResetGame(m);
    EXPECT_FALSE(m.cartridge.mmc3.irqEnabled);
    EXPECT_EQ(m.cartridge.mmc3.irqCounter, 0);
    EXPECT_EQ(m.cartridge.mmc3.irqLatch, 0);
}

TEST_F(MapperReset, Mapper4WithChrRamKeepsPatternMemory) {
    Load(8, 0, 4);
    // With no CHR units the pattern tables are RAM filled by the program, and there is no CHR page
    // to bring back. The first and last bytes are checked for the whole 8 KB.
    std::memset(m.ppu.vram, 0x3C, 0x2000);
    ResetGame(m);
    EXPECT_EQ(test::PatternByte(m, 0), 0x3C);
    EXPECT_EQ(test::PatternByte(m, 0x1FFF), 0x3C);
}

TEST_F(MapperReset, Mapper40RestoresItsFixedBankAndStopsItsCounter) {
    Load(8, 1, 40);
    Write({{0x8000, 0}, {0xA000, 0}});
    CpuWrite(m, 0x6000, 0x77);  // $6000-$7FFF is RAM to the bus
    ASSERT_EQ(m.cartridge.prgRam[0], 0x77);
    // Switched off by hand so that Reset has to switch it on again. The 6 expected at $6000 is the
    // number bank 6 carries, copied over the $77.
    m.cartridge.prgRamEnabled = false;
    ResetGame(m);
    EXPECT_TRUE(m.cartridge.prgRamEnabled);
    EXPECT_EQ(m.cartridge.prgRam[0], 6);
    EXPECT_EQ(m.cartridge.mapper40IrqEnabled, 0);
    EXPECT_EQ(m.cartridge.mapper40IrqCounter, 0);
}

TEST_F(MapperReset, Mapper9LatchesKeepTheirState) {
    Load(8, 4, 9);
    // A fetch of tile $FD in the lower half sets latch0, while latch1 stays at $FE. Reset
    // rearranges the PRG windows of this mapper but must leave both latches alone.
    TellLatch(0xFD, false);
    ResetGame(m);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD);
    EXPECT_EQ(m.cartridge.mmc2.latch1, 0xFE);
}

TEST_F(MapperReset, WindowsThatKeepTheirBankAreNotSwitchedAgain) {
    Load(8, 1, 2);
    Write({{0x8000, 3}});
    // The load and the write switch windows too, so the bits are cleared here and those read below
    // come from Reset. Bit 3 stands for window 3, at $E000.
    m.cartridge.prgWindowsSwitched = 0;
    ResetGame(m);
    EXPECT_EQ(m.cartridge.prgWindowsSwitched & (1 << 3), 0) << "$E000 keeps bank 15 through Reset";
    // Window 0 went from bank 6 back to 0, which shows that Reset did rearrange the banks while
    // leaving window 3 alone.
    EXPECT_EQ(WindowBank(0), 0);
}

}  // namespace
}  // namespace tp
