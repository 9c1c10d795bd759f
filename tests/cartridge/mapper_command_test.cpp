// Mapper 1's serial port, the command registers of mappers 4 and 64, and the
// tile-flipped CHR latches of mappers 9 and 10.
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cartridge/Banks.h"
#include "machine/Bus.h"
#include "machine/SaveState.h"
#include "mapper_fixture.h"

namespace tp {
namespace {

using test::Join;
using test::kAny;
using test::MapperBanks;
using test::Serial;

// Same meaning as in the other mapper tests: the first eight 1 KB pages in order, the CHR layout
// these cases expect when no CHR bank has moved.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// Serial turns one register value into the five single-bit writes the port needs, and Join strings
// such runs together. Control bits 0-1 choose mirroring, bits 2-3 the PRG mode and bit 4 the CHR
// mode. So $0C means one screen, 16 KB switchable at $8000 with the last bank fixed, and 8 KB CHR;
// $1C is the same with 4 KB CHR, $08 switches $C000 instead, and $00 switches 32 KB.
TEST_F(MapperBanks, Mapper1SerialPort) {
    // In 32 KB mode the value is a 32 KB bank number, so 1 gives windows 4 to 7. With 8 KB CHR the
    // low bit drops out: 5 >> 1 = 2, pages 16 to 23. With 512 KB, bit 4 of CHR register 0 adds 16
    // banks of 16 KB: 1 + 16 = 17, windows 34 and 35. The same $10 leaves CHR at the first pages,
    // as $10 >> 1 = 8 wraps to 0 in four 8 KB banks.
    Run({
        {"five writes to $E000 set the PRG register; control $0C maps it at $8000", 1, 8, 4,
         Join({Serial(0x8000, 0x0C), Serial(0xE000, 1)}), {2, 3, 14, 15}, kChr0, 2, 0},
        {"four writes commit nothing", 1, 8, 4,
         Join({Serial(0x8000, 0x0C), Serial(0xE000, 1), {{0xE000, 1}, {0xE000, 1}, {0xE000, 1}, {0xE000, 1}}}),
         {2, 3, 14, 15}},
        {"control 2: mirroring 1, duplication at $800", 1, 8, 4, Serial(0x8000, 0x0E), {0, 1, 14, 15}, {}, 1, 2048},
        {"control 3: mirroring 0, duplication at $400", 1, 8, 4, Serial(0x8000, 0x0F), {}, {}, 0, 1024},
        {"control 1: one screen, mirroring 2, no duplication", 1, 8, 4, Serial(0x8000, 0x0D), {}, {}, 2, 0},
        {"32 KB mode uses all four bits", 1, 8, 4, Join({Serial(0x8000, 0x00), Serial(0xE000, 1)}), {4, 5, 6, 7}},
        {"16 KB at $C000 with the first banks fixed", 1, 8, 4, Join({Serial(0x8000, 0x08), Serial(0xE000, 5)}),
         {0, 1, 10, 11}},
        {"8 KB CHR from CHR register 0 shifted right", 1, 8, 4, Join({Serial(0x8000, 0x0C), Serial(0xA000, 5)}),
         {}, {16, 17, 18, 19, 20, 21, 22, 23}},
        {"4 KB CHR from both registers, masked", 1, 8, 4,
         Join({Serial(0x8000, 0x1C), Serial(0xA000, 3), Serial(0xC000, 13)}), {},
         {12, 13, 14, 15, 20, 21, 22, 23}},
        {"512 KB: CHR register 0 bit 4 picks the upper half, fixed banks stay the ends", 1, 32, 4,
         Join({Serial(0x8000, 0x0C), Serial(0xA000, 0x10), Serial(0xE000, 1)}), {34, 35, 62, 63}, kChr0},
        {"512 KB, switchable at $C000", 1, 32, 4,
         Join({Serial(0x8000, 0x08), Serial(0xA000, 0x10), Serial(0xE000, 1)}), {0, 1, 34, 35}},
        {"512 KB, lower half", 1, 32, 4, Join({Serial(0x8000, 0x0C), Serial(0xE000, 1)}), {2, 3, 62, 63}},
        {"512 KB, 32 KB mode", 1, 32, 4, Join({Serial(0x8000, 0x00), Serial(0xA000, 0x10), Serial(0xE000, 1)}),
         {36, 37, 38, 39}},
        {"256 KB ignores bit 4", 1, 16, 4, Join({Serial(0x8000, 0x0C), Serial(0xA000, 0x10), Serial(0xE000, 1)}),
         {2, 3, 30, 31}},
    });
}

// Starts in 32 KB mode so that the forced mode is visible: PRG register 1 moves from windows 4 to
// 7 to the pair 2, 3 with the last bank behind it. The reset write must remap at once from the
// registers already held, without storing anything in the one it addresses.
TEST_F(MapperBanks, Mapper1ResetBitDiscardsPartialBitsAndForcesPrgMode3) {
    Load(8, 4, 1);
    Write(Join({Serial(0x8000, 0x00), Serial(0xA000, 5), Serial(0xE000, 1)}));
    ASSERT_EQ(Windows(), (std::vector<int>{4, 5, 6, 7}));
    // Two bits are pending when the value with bit 7 set arrives. If they survived, the five
    // writes further down would complete a value after only three of them and commit the wrong
    // bank.
    Write({{0xA000, 1}, {0xA000, 1}, {0xA000, 0x80}});
    EXPECT_EQ(m.cartridge.mmc1.bitCount, 0);
    EXPECT_EQ(m.cartridge.mmc1.shift, 0);
    EXPECT_EQ(m.cartridge.mmc1.registers[1], 5) << "the register written keeps its value";
    EXPECT_EQ(m.cartridge.mmc1.registers[0], 0x0C);
    EXPECT_EQ(Windows(), (std::vector<int>{2, 3, 14, 15}));
    EXPECT_EQ(Slots(), (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23}));
    Write(Serial(0xE000, 3));
    EXPECT_EQ(Windows(), (std::vector<int>{6, 7, 14, 15})) << "the next five writes start afresh";
}

// 32 KB of CHR holds eight 4 KB banks, so 13 is stored as 13 & 7 = 5. The register itself loses
// the high bits, which matters to whatever reads it later.
TEST_F(MapperBanks, Mapper1FourKbRegistersAreMaskedInPlace) {
    Load(8, 4, 1);
    Write(Join({Serial(0x8000, 0x1C), Serial(0xC000, 13)}));
    EXPECT_EQ(m.cartridge.mmc1.registers[2], 5);
}

// A write redoes only what its register feeds: after any run of writes,
// Reset commands and state restores, the machine maps what a machine that
// makes everything again after each write maps. The 512 KB board with one
// 8 KB CHR bank takes its PRG bit from a CHR register that 4 KB mode masks.
TEST_F(MapperBanks, Mapper1WritesMapWhatRemakingEverythingMaps) {
    // With one 8 KB CHR bank there are two 4 KB banks, so masking turns a CHR register value of
    // $10 into 0 and drops the bit that selects the upper 256 KB of PRG. The other cases cover a
    // board where that bit has no effect on PRG and one without CHR ROM.
    struct Case {
        int prgUnits, chrUnits;
    } cases[] = {{32, 1}, {16, 16}, {8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prgUnits) + " x 16 KB PRG, " + std::to_string(c.chrUnits) + " x 8 KB CHR");
        Load(c.prgUnits, c.chrUnits, 1);
        // The reference machine. It has to hold the same image as m, or the comparisons mean
        // nothing.
        auto whole = std::make_unique<Machine>();
        ASSERT_TRUE(LoadGame(*whole, dir.File("numbered.nes")));
        // The seed depends only on the sizes, for example 32 * 100 + 1 = 3201, so a failing step
        // number can be reached again by rerunning the test.
        std::mt19937 random(static_cast<uint32_t>(c.prgUnits * 100 + c.chrUnits));
        // Declared per case, so a state is never restored into a machine holding an image of
        // another size.
        std::vector<uint8_t> state;
        for (int step = 0; step < 3000; ++step) {
            // About 37 steps in 40 are register writes, so runs of five often complete between the
            // rare resets and restores. Action 2 becomes an ordinary write as long as no state has
            // been captured.
            const int action = static_cast<int>(random() % 40);
            if (action == 0) {
                ResetGame(m);
                ResetGame(*whole);
            } else if (action == 1) {
                state = CaptureState(m);
            } else if (action == 2 && !state.empty()) {
                // Both machines get the state taken from m, so they must agree afterwards and also
                // after the writes that follow.
                RestoreState(m, state.data(), state.size());
                RestoreState(*whole, state.data(), state.size());
            } else {
                // One address for each of the four registers: $8000, $A000, $C000 and $E000. Both
                // machines receive the same drawn address and value.
                const int32_t address = 0x8000 + static_cast<int32_t>(random() % 4) * 0x2000;
                const uint8_t value = static_cast<uint8_t>(action == 3 ? 0x80 : random() % 2);
                CpuWrite(m, address, value);
                // Cleared before each write, since this is what makes the reference redo all its
                // mappings; m keeps its flag and takes the shorter way.
                whole->cartridge.banksFollowRegisters = false;
                CpuWrite(*whole, address, value);
            }
            ASSERT_EQ(0, std::memcmp(m.cartridge.prgBanks, whole->cartridge.prgBanks, 4)) << "step " << step;
            // Each machine has its own copy of the ROM, so the windows are compared as offsets
            // into it, not as pointers.
            for (int w = 0; w < 4; ++w)
                ASSERT_EQ(m.cartridge.prgWindows[w] - m.cartridge.prgRom.data(),
                          whole->cartridge.prgWindows[w] - whole->cartridge.prgRom.data());
            ASSERT_EQ(0, std::memcmp(m.cartridge.mmc1.registers, whole->cartridge.mmc1.registers, 5));
            ASSERT_EQ(m.cartridge.mirroring, whole->cartridge.mirroring);
            ASSERT_EQ(m.cartridge.mirrorXor, whole->cartridge.mirrorXor);
            // Compares the bytes the PPU would see, which also works on the board without CHR ROM,
            // where there are no page numbers to compare.
            for (int slot = 0; slot < 8; ++slot)
                ASSERT_EQ(0, std::memcmp(PatternBytes(m.ppu, slot * 1024), PatternBytes(whole->ppu, slot * 1024), 1024))
                    << "step " << step << ", slot " << slot;
        }
    }
}

// $8000 holds the command in bits 0-2, the PRG swap in bit 6 and CHR inversion in bit 7; $8001
// carries the bank for that command. Registers 6 and 7 both start at 0, hence the windows 0, 0,
// 14, 15 when nothing is switched.
TEST_F(MapperBanks, Mapper4CommandRegister) {
    // $46 is command 6 with the swap bit. For the wrapping pair there are 32 pages: 63 & 31 = 31,
    // then 31 + 1 = 32, which masks to 0. An odd page is not rounded down, so 9 gives 9 and 10.
    // Inversion moves a target by four slots: command 2 goes from slot 4 to slot 0.
    Run({
        {"$8000 = 6, $8001 = 5 maps bank 5 at $8000", 4, 8, 4, {{0x8000, 6}, {0x8001, 5}}, {5, 0, 14, 15}},
        {"PRG swap: register 6 at $C000, the second-to-last bank at $8000", 4, 8, 4,
         {{0x8000, 0x46}, {0x8001, 5}}, {14, 0, 5, 15}},
        {"register 7 stays at $A000 when swapped", 4, 8, 4,
         {{0x8000, 7}, {0x8001, 9}, {0x8000, 0x47}, {0x8001, 9}}, {14, 9, 0, 15}},
        {"a new PRG mode moves the banks at once", 4, 8, 4, {{0x8000, 6}, {0x8001, 5}, {0x8000, 0x40}},
         {14, 0, 5, 15}},
        {"and back", 4, 8, 4, {{0x8000, 6}, {0x8001, 5}, {0x8000, 0x40}, {0x8000, 0x07}}, {5, 0, 14, 15}},
        {"commands 0 and 1: the page and the next", 4, 8, 4, {{0x8000, 0}, {0x8001, 6}, {0x8000, 1}, {0x8001, 9}},
         {}, {6, 7, 9, 10, 4, 5, 6, 7}},
        {"the second page of a pair is the masked first plus one, masked again", 4, 8, 4,
         {{0x8000, 0}, {0x8001, 63}}, {}, {31, 0, 2, 3, 4, 5, 6, 7}},
        {"commands 2 to 5: slots 4 to 7", 4, 8, 4, {{0x8000, 2}, {0x8001, 20}, {0x8000, 5}, {0x8001, 21}}, {},
         {0, 1, 2, 3, 20, 5, 6, 21}},
        {"inversion: command 2 fills $0000-$03FF", 4, 8, 4, {{0x8000, 0x82}, {0x8001, 9}}, {},
         {9, 1, 2, 3, 4, 5, 6, 7}},
        {"inversion: command 0 fills $1000-$17FF", 4, 8, 4, {{0x8000, 0x80}, {0x8001, 12}}, {},
         {0, 1, 2, 3, 12, 13, 6, 7}},
        {"$8002, $A002 and other addresses are ignored", 4, 8, 4,
         {{0x8002, 0x46}, {0x8003, 5}, {0xA002, 0}, {0x9000, 5}, {0xFFFF, 5}}, {0, 0, 14, 15}, kChr0, 0, 1024},
        {"$A000 = 0 duplicates at $800, the mirroring byte unchanged", 4, 8, 4, {{0xA000, 0}}, {}, {}, 0, 2048},
        {"$A000 other values duplicate at $400", 4, 8, 4, {{0xA000, 0}, {0xA000, 1}}, {}, {}, 0, 1024},
    });
}

// Unlike the PRG swap, which moves banks as soon as $8000 is written, the inversion bit is only
// remembered in chrXor and applied when $8001 next switches a page.
TEST_F(MapperBanks, Mapper4InversionAffectsOnlyLaterSwitches) {
    Load(8, 4, 4);
    Write({{0x8000, 2}, {0x8001, 9}});
    Write({{0x8000, 0x82}});
    EXPECT_EQ(SlotPage(4), 9) << "pages in place do not move";
    EXPECT_EQ(m.cartridge.mmc3.command, 2);
    EXPECT_EQ(m.cartridge.mmc3.chrXor, 4096);
    Write({{0xA001, 0}});
    EXPECT_FALSE(m.cartridge.prgRamEnabled);
    Write({{0xA001, 0x80}});
    EXPECT_TRUE(m.cartridge.prgRamEnabled);
}

// This mapper starts with the last bank in all four windows, so an untouched window reads 15. The
// command takes four bits, which makes room for 8, 9 and 15; $4F is command 15 with the PRG mode
// bit, and $89 is command 9 with the CHR mode bit.
TEST_F(MapperBanks, Mapper64Tables) {
    Run({
        {"command 0, CHR mode 0: the pair into slots 0 and 1", 64, 8, 4, {{0x8000, 0}, {0x8001, 6}},
         {15, 15, 15, 15}, {6, 7, 2, 3, 4, 5, 6, 7}},
        {"command 0, CHR mode 1: slots 4 and 5", 64, 8, 4, {{0x8000, 0x80}, {0x8001, 6}}, {},
         {0, 1, 2, 3, 6, 7, 6, 7}},
        {"command 1 in both modes", 64, 8, 4, {{0x8000, 1}, {0x8001, 10}, {0x8000, 0x81}, {0x8001, 20}}, {},
         {0, 1, 10, 11, 4, 5, 20, 21}},
        {"commands 2 and 5, CHR mode 0: slots 4 and 7", 64, 8, 4,
         {{0x8000, 2}, {0x8001, 9}, {0x8000, 5}, {0x8001, 12}}, {}, {0, 1, 2, 3, 9, 5, 6, 12}},
        {"commands 3 and 4, CHR mode 1: slots 1 and 2", 64, 8, 4,
         {{0x8000, 0x83}, {0x8001, 9}, {0x8000, 0x84}, {0x8001, 12}}, {}, {0, 9, 12, 3, 4, 5, 6, 7}},
        {"commands 8 and 9: slots 1 and 3 in either mode", 64, 8, 4,
         {{0x8000, 8}, {0x8001, 17}, {0x8000, 0x89}, {0x8001, 18}}, {}, {0, 17, 2, 18, 4, 5, 6, 7}},
        {"PRG mode 0: command 6 to $8000, 15 to $C000", 64, 8, 4,
         {{0x8000, 6}, {0x8001, 3}, {0x8000, 15}, {0x8001, 5}}, {3, 15, 5, 15}},
        {"PRG mode 0: command 7 to $8000", 64, 8, 4, {{0x8000, 7}, {0x8001, 4}}, {4, 15, 15, 15}},
        {"PRG mode 1: 6 to $A000, 7 to $C000, 15 to $8000", 64, 8, 4,
         {{0x8000, 0x46}, {0x8001, 3}, {0x8000, 0x47}, {0x8001, 4}, {0x8000, 0x4F}, {0x8001, 5}}, {5, 3, 4, 15}},
        {"commands 10-14 and the other addresses do nothing", 64, 8, 4,
         {{0x8000, 10}, {0x8001, 3}, {0x8000, 14}, {0x8001, 3}, {0xC000, 3}, {0xE001, 3}, {0x8002, 3}},
         {15, 15, 15, 15}, kChr0},
        {"$A000: the mirroring byte only", 64, 8, 4, {{0xA000, 1}}, {}, {}, 1, 1024},
    });
}

// Each 4 KB half has two bank registers and a latch that says which one is in use: $B000 for $FD
// and $C000 for $FE in half 0, $D000 and $E000 in half 1. A write to the register not in use is
// only stored and takes effect when the latch flips.
TEST_F(MapperBanks, Mapper9LatchesFlipOnTilesFdAndFe) {
    Load(8, 4, 9);
    ASSERT_EQ(m.cartridge.mmc2.latch0, 0xFE);
    CpuWrite(m, 0xB000, 3);
    EXPECT_EQ(m.cartridge.mmc2.chrB000, 3);
    EXPECT_EQ(Slots(), kChr0) << "latch 0 is $FE: $B000 only stores";

    // The second argument picks the half, false for $0000 and true for $1000. Bank 3 counts in 4
    // KB, so it starts at page 3 * 4 = 12.
    TellLatch(0xFD, false);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD);
    EXPECT_EQ(Slots(), (std::vector<int>{12, 13, 14, 15, 4, 5, 6, 7}));

    // $15 is 21, and with eight 4 KB banks 21 & 7 = 5, page 20. The write masks only for mapping;
    // the flip further down masks the stored value as well.
    CpuWrite(m, 0xB000, 0x15);
    EXPECT_EQ(m.cartridge.mmc2.chrB000, 0x15) << "the register keeps the value as written";
    EXPECT_EQ(SlotPage(0), 20) << "latch 0 is $FD: $B000 switches at once";

    TellLatch(0xFE, false);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFE);
    EXPECT_EQ(SlotPage(0), 0);
    TellLatch(0xFD, false);
    EXPECT_EQ(m.cartridge.mmc2.chrB000, 5) << "the hook masks the register in place";
    TellLatch(0x20, false);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD) << "other tiles leave the latch";
    EXPECT_EQ(SlotPage(0), 20);

    CpuWrite(m, 0xE000, 2);
    EXPECT_EQ(Slots(), (std::vector<int>{20, 21, 22, 23, 8, 9, 10, 11})) << "latch 1 is $FE";
    CpuWrite(m, 0xD000, 6);
    EXPECT_EQ(SlotPage(4), 8);
    TellLatch(0xFD, true);
    EXPECT_EQ(m.cartridge.mmc2.latch1, 0xFD);
    EXPECT_EQ(Slots(), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27}));
    TellLatch(0xFE, true);
    EXPECT_EQ(SlotPage(4), 8);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD) << "the halves latch apart";
}

TEST_F(MapperBanks, Mappers9And10) {
    // The same 5 at $A000 means 8 KB bank 5 under mapper 9 but 16 KB bank 5, windows 10 and 11,
    // under mapper 10. The $C000 and $E000 writes act at once because both latches start at $FE.
    Run({
        {"9: $A000 selects 8 KB at $8000", 9, 8, 4, {{0xA000, 5}, {0x8000, 7}, {0x9FFF, 7}}, {5, 13, 14, 15}},
        {"10: $A000 selects 16 KB", 10, 8, 4, {{0xA000, 5}}, {10, 11, 14, 15}},
        {"10: latched CHR like 9", 10, 8, 4, {{0xC000, 3}, {0xE000, 1}}, {}, {12, 13, 14, 15, 4, 5, 6, 7}},
    });
}

// Writing 1 first and then 0 shows both values of the byte, 0 and 255. The distance of 2048 comes
// from loading and must survive both writes.
TEST_F(MapperBanks, Mapper9MirroringSetsOnlyTheByte) {
    Load(8, 4, 9, 1);  // vertical
    CpuWrite(m, 0xF000, 1);
    EXPECT_EQ(m.cartridge.mirroring, 0);
    CpuWrite(m, 0xF000, 0);
    EXPECT_EQ(m.cartridge.mirroring, 255);
    EXPECT_EQ(m.cartridge.mirrorXor, 2048);
}

// Reaches the latch through the real fetch paths instead of TellLatch: first a background tile
// while a line is drawn, then a data port read.
TEST_F(MapperBanks, Mapper9LatchesFlipWhereThePictureFetchesTheTiles) {
    test::PrepareMachine(m);
    Load(8, 4, 9);
    CpuWrite(m, 0xB000, 3);
    m.ppu.vram[0x2000 + 5] = 0xFD;  // a tile of the first row
    // Control 0 takes background patterns from $0000, so the tile belongs to half 0, and mask $08
    // turns the background on; without it no tile would be fetched.
    m.ppu.ctrl = 0;
    m.ppu.mask = 0x08;
    m.frameLoop.renderFrame = true;
    RenderScanline(m.ppu, 0, m.frameLoop.renderFrame);
    EXPECT_EQ(m.cartridge.mmc2.latch0, 0xFD);
    EXPECT_EQ(SlotPage(0), 12) << "the renderer's fetch switched half 0";

    // Must precede the planted byte, since it changes which page sits at $1000. The later $D000
    // write is only stored, because latch 1 is still $FE, and so leaves that byte in place.
    CpuWrite(m, 0xE000, 2);
    test::PatternByte(m, 0x1000) = 0xFD;  // the byte at $1000 is tile $FD as far as the port is concerned
    CpuWrite(m, 0xD000, 5);
    ResetPpuRegisters(m.ppu);
    // High byte first, then low, giving address $1000. The single read is made for its effect on
    // the latch, so its result is not used.
    PpuWriteRegister(m.ppu, 0x2006, 0x10);
    PpuWriteRegister(m.ppu, 0x2006, 0x00);
    PpuReadRegister(m.ppu, 0x2007);
    EXPECT_EQ(m.cartridge.mmc2.latch1, 0xFD) << "a $2007 access flips the latch of its half";
    EXPECT_EQ(SlotPage(4), 20);
}

TEST_F(MapperBanks, LatchHookIsIdleUnderOtherMappers) {
    Load(8, 4, 4);
    // A nonzero bank makes a stray switch visible: if the hook acted here, half 0 would show pages
    // 12 to 15.
    m.cartridge.mmc2.chrB000 = 3;
    uint8_t latch = m.cartridge.mmc2.latch0;
    TellLatch(0xFD, false);
    EXPECT_EQ(m.cartridge.mmc2.latch0, latch);
    EXPECT_EQ(Slots(), kChr0);
}

}  // namespace
}  // namespace tp
