// Interrupt timing of the mapper counters, driven scanline by scanline
// through the frame loop. An interrupt shows as the three bytes it pushes.
#include "cartridge/Banks.h"
#include "cpu/Opcodes.h"
#include "machine/Bus.h"
#include "machine/FrameLoop.h"
#include "mapper_fixture.h"

namespace tp {
namespace {

using test::Writes;

// The mapper's counter carries on from one IrqLines call to the next within a test, so a test can
// run some lines, write a register and continue from that point.
class MapperIrq : public test::MapperTest {
protected:
    // Runs count scanlines and returns those (numbered from the first one
    // run) whose step took an interrupt. I is clear unless interruptsMasked.
    std::vector<int> IrqLines(int count, bool interruptsMasked = false) {
        std::vector<int> lines;
        for (int n = 0; n < count; ++n) {
            // S and P are set anew for every line. A taken interrupt moves S from $FF to $FC and
            // sets I, which would block the next one, and the handler need not return for the
            // count to go on.
            m.cpu.s = 0xFF;
            m.cpu.p = interruptsMasked ? kFlagI : 0;
            FinishScanline(m);
            if (m.cpu.s != 0xFF) lines.push_back(n);
        }
        return lines;
    }
    // The bound applies before offset is added, and last itself is included when the steps land on
    // it: Every(5, 5, 235, 263) gives 268, 273 ... 498.
    static std::vector<int> Every(int first, int step, int last, int offset = 0) {
        std::vector<int> lines;
        for (int line = first; line <= last; line += step) lines.push_back(line + offset);
        return lines;
    }
};

constexpr int kLines = 263;

struct IrqCase {
    const char* what;
    int mapper;
    Writes writes;  // made before scanline 0 of the first frame
    uint8_t mask;   // $2001
    int frames;
    // Unlike the empty lists of a BankCase, an empty list here is checked: no interrupt may come.
    std::vector<int> lines;
};

TEST_F(MapperIrq, CountersFireOnTheirLines) {
    std::vector<int> mmc3TwoFrames = Every(5, 5, 235);
    std::vector<int> second = Every(5, 5, 235, kLines);
    mmc3TwoFrames.insert(mmc3TwoFrames.end(), second.begin(), second.end());

    const std::vector<IrqCase> cases = {
        {"4: latch 5 fires on 5, 10 ... 235, reloaded at line 0 every frame", 4,
         {{0xC001, 5}, {0xE000, 0}, {0xE001, 0}}, 0x18, 2, mmc3TwoFrames},
        {"4: background alone counts", 4, {{0xC001, 5}, {0xE001, 0}}, 0x08, 1, Every(5, 5, 235)},
        {"4: sprites alone count", 4, {{0xC001, 5}, {0xE001, 0}}, 0x10, 1, Every(5, 5, 235)},
        {"4: never with rendering off", 4, {{0xC001, 5}, {0xE001, 0}}, 0x06, 2, {}},
        {"4: never while disabled", 4, {{0xC001, 5}, {0xE000, 0}}, 0x18, 1, {}},
        {"4: latch 0 wraps to 255 and is reloaded before it fires", 4, {{0xC001, 0}, {0xE001, 0}}, 0x18, 2, {}},
        {"4: latch 100", 4, {{0xC001, 100}, {0xE001, 0}}, 0x18, 1, {100, 200}},
        {"16: $0A then $00 then enable: once, 10 lines later", 16, {{0x800B, 0x0A}, {0x800C, 0}, {0x800A, 1}}, 0,
         2, {9}},
        {"16: through $6000 too", 16, {{0x600B, 0x02}, {0x600C, 0}, {0x600A, 1}}, 0, 1, {1}},
        {"16: a counter of 0 never fires", 16, {{0x800B, 0}, {0x800C, 0}, {0x800A, 1}}, 0, 2, {}},
        {"16: the high byte counts 256 lines", 16, {{0x800B, 0x04}, {0x800C, 1}, {0x800A, 1}}, 0, 2, {259}},
        {"24: $FD fires two lines later, once", 24, {{0xF000, 0xFD}, {0xF001, 1}}, 0, 2, {1}},
        {"24: $F002 clears the counter", 24, {{0xF000, 0xFD}, {0xF002, 0}, {0xF001, 1}}, 0, 2, {254}},
        {"40: the 3rd, 7th ... vertical-blank lines, six in the first frame", 40, {{0x8000, 0}, {0xA000, 0}}, 0, 1,
         {242, 246, 250, 254, 258, 262}},
        {"40: then every fourth vertical-blank line", 40, {{0x8000, 0}, {0xA000, 0}}, 0, 2,
         {242, 246, 250, 254, 258, 262, kLines + 243, kLines + 247, kLines + 251, kLines + 255, kLines + 259}},
        {"40: $8000 stops it", 40, {{0xA000, 0}, {0x9FFF, 0}}, 0, 1, {}},
        {"6: $F0 then $FF: 15 lines later", 6, {{0x4502, 0xF0}, {0x4503, 0xFF}}, 0, 1, {14}},
        {"6: $4501 disables", 6, {{0x4502, 0xF0}, {0x4503, 0xFF}, {0x4501, 0}}, 0, 1, {}},
        {"17: $4503 = $FF fires on the next line, once", 17, {{0x4503, 0xFF}}, 0, 2, {0}},
        {"17: $4501 enable, $4502 low byte", 17, {{0x4501, 1}, {0x4502, 0xFD}}, 0, 2, {2}},
        {"19: fires on reaching $7FFF and runs on", 19, {{0x5000, 0xFD}, {0x5800, 0xFF}}, 0, 2, {1}},
        {"19: bit 7 clear leaves it off", 19, {{0x5000, 0xFD}, {0x5FFF, 0x7F}}, 0, 1, {}},
    };
    for (const IrqCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load(8, 1, c.mapper);
        Write(c.writes);
        // Bit 3 shows the background and bit 4 the sprites. $06 sets neither, so mapper 4 has no
        // rendered lines to count.
        m.ppu.mask = c.mask;
        EXPECT_EQ(IrqLines(c.frames * kLines), c.lines);
    }
}

TEST_F(MapperIrq, Mapper4DisableReloadsAndEnableCountsFromTheLatch) {
    Load(8, 1, 4);
    m.ppu.mask = 0x18;
    Write({{0xC001, 5}, {0xE001, 0}});
    EXPECT_EQ(IrqLines(4), std::vector<int>{}) << "lines 0-3: counter at 2";
    Write({{0xE000, 0}});
    EXPECT_EQ(m.cartridge.mmc3.irqCounter, 5);
    EXPECT_EQ(IrqLines(6), std::vector<int>{}) << "lines 4-9 while disabled";
    Write({{0xE001, 0}});
    EXPECT_EQ(IrqLines(6), std::vector<int>{4}) << "lines 10-15: the fifth counted line is 14";
}

TEST_F(MapperIrq, Mapper4CounterRegisterSetsTheCountOfTheCurrentFrame) {
    Load(8, 1, 4);
    m.ppu.mask = 0x18;
    Write({{0xC001, 50}, {0xE001, 0}});
    IrqLines(1);  // line 0 reloads 50
    Write({{0xC000, 3}});
    EXPECT_EQ(IrqLines(100), (std::vector<int>{2, 52}));
}

TEST_F(MapperIrq, RequestWithInterruptsDisabledIsLost) {
    Load(8, 1, 4);
    m.ppu.mask = 0x18;
    Write({{0xC001, 5}, {0xE001, 0}});
    EXPECT_EQ(IrqLines(6, true), std::vector<int>{}) << "lines 0-5 with I set";
    // S alone shows that nothing was pushed; pc still standing at the reset address shows that no
    // handler was entered either.
    EXPECT_EQ(m.cpu.pc, CpuRead(m, 0xFFFD) * 256 + CpuRead(m, 0xFFFC));
    EXPECT_EQ(IrqLines(5), std::vector<int>{4}) << "lines 6-10: nothing remembered, the next one comes at 10";

    Load(8, 1, 24);
    Write({{0xF000, 0xFE}, {0xF001, 1}});
    EXPECT_EQ(IrqLines(1, true), std::vector<int>{});
    EXPECT_EQ(m.cartridge.mapper24IrqEnabled, 0) << "the counter stops as if it had been taken";
    // A frame of 263 lines is longer than the 256 steps an 8-bit counter needs to come round, so a
    // counter still running would show up here.
    EXPECT_EQ(IrqLines(kLines), std::vector<int>{});
}

TEST_F(MapperIrq, Mapper16EnableRegisterIsNotAPrgRegister) {
    Load(8, 1, 16);
    Write({{0x800A, 1}});
    EXPECT_EQ(m.cartridge.mapper16IrqEnabled, 1);
    // Eight 16 KB units make sixteen 8 KB banks, so this is the first two and the last two,
    // unmoved by the write to $800A.
    EXPECT_EQ(Windows(), (std::vector<int>{0, 1, 14, 15}));
    Write({{0x800A, 0}});
    EXPECT_EQ(m.cartridge.mapper16IrqEnabled, 0);
}

}  // namespace
}  // namespace tp
