// Accurate emulation: the machine's scroll registers as the CPU writes them
// and as rendering moves the current address over a frame.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/Bus.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using Write = std::pair<int32_t, uint8_t>;  // register, value; register 0x2002 is a read

// An address from its parts, as the documentation writes it: yyy NN YYYYY XXXXX.
constexpr int32_t Scroll(int fineY, int table, int coarseY, int coarseX) {
    // The parts are joined without masking, so one out of range would spill into its neighbour:
    // fine Y runs from 0 to 7, the table from 0 to 3, row and column from 0 to 31. Scroll(6, 1,
    // 11, 15) is 0x6000 | 0x0400 | 0x0160 | 0x000F = 0x656F.
    return fineY << 12 | table << 10 | coarseY << 5 | coarseX;
}

class ScrollRegisters : public test::MachineTest {
protected:
    // Accurate emulation is dropped first and switched on again only after the stored scroll is
    // zeroed. Switching on while it is already on keeps the registers as they are, so without the
    // drop a second call would carry the last case's state along.
    void SetUp() override {
        std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
        m.ppu.accurate = false;
        m.ppu.scrollFix = false;
        m.ppu.scrollX = 0;
        m.ppu.scrollY = 0;
        ResetPpuRegisters(m.ppu);
        SetAccurateEmulation(m, true);
        m.cartridge.mirrorXor = 0;
        SelectMapper(m.cartridge, 0);
    }
    void TearDown() override { m.ppu.accurate = false; }

    // Sends the accesses over the bus in the order given, since the meaning of a $2005 or $2006
    // write depends on the ones before it. The value paired with 0x2002 is ignored.
    void Apply(std::initializer_list<Write> writes) {
        for (auto [reg, value] : writes) {
            // The byte read is of no interest; the read is made because it turns the next $2005 or
            // $2006 write into the first of a pair.
            if (reg == 0x2002) CpuRead(m, 0x2002);
            else CpuWrite(m, reg, value);
        }
    }
};

// A scroll byte splits into a tile number and a pixel within the tile: 0x7D is 125 = 15 * 8 + 5,
// so coarse X 15 and fine X 5, and 0x5E is 94 = 11 * 8 + 6, so row 11 and fine row 6. In the split
// case 0x04 selects table 1, 0x28 gives row 5, 0x63 gives column 12 and fine X 3, and the last
// byte repeats row and column while copying the whole address.
TEST_F(ScrollRegisters, WritesSetTheTemporaryAddressFineXAndTheToggle) {
    struct Case {
        const char* what;
        std::initializer_list<Write> writes;
        int32_t temp, current;
        uint8_t fineX;
        // -1 when the next write is the first of a pair, 0 when the second is awaited.
        int16_t latchFirst;
    } cases[] = {
        {"$2000 sets only the name-table bits", {{0x2000, 0xFE}}, Scroll(0, 2, 0, 0), 0, 0, -1},
        {"first $2005: coarse and fine X", {{0x2005, 0x7D}}, Scroll(0, 0, 0, 15), 0, 5, 0},
        {"second $2005: fine and coarse Y", {{0x2005, 0x00}, {0x2005, 0x5E}}, Scroll(6, 0, 11, 0), 0, 0, -1},
        {"a vertical scroll of 255 is row 31, fine row 7", {{0x2005, 0}, {0x2005, 0xFF}}, Scroll(7, 0, 31, 0), 0, 0,
         -1},
        {"first $2006: six bits, bit 14 cleared",
         {{0x2005, 0}, {0x2005, 0xFF}, {0x2006, 0xFF}},
         0x3F00 | Scroll(0, 0, 7, 0),
         0,
         0,
         0},
        {"second $2006: the low byte, copied to the current address",
         {{0x2006, 0x26}, {0x2006, 0x84}},
         0x2684,
         0x2684,
         0,
         -1},
        {"$2006, then Y and X through $2005, then $2006: a split at any row and column",
         {{0x2006, 0x04}, {0x2005, 0x28}, {0x2005, 0x63}, {0x2006, 0xA0 | 0x0C}},
         Scroll(0, 1, 5, 12),
         Scroll(0, 1, 5, 12),
         3,
         -1},
        {"$2005 then $2006 share the toggle", {{0x2005, 0x11}, {0x2006, 0x5A}}, 0x005A, 0x005A, 1, -1},
        {"a $2002 read starts a pair afresh", {{0x2005, 0x11}, {0x2002, 0}, {0x2005, 0x40}}, Scroll(0, 0, 0, 8), 0, 0,
         0},
        {"$2000 after the scroll changes only the table",
         {{0x2005, 0x7D}, {0x2005, 0x5E}, {0x2000, 0x81}},
         Scroll(6, 1, 11, 15),
         0,
         5,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases stop halfway through a pair and leave the toggle at 0; without a fresh start
        // the next case's first write would count as a second one.
        SetUp();
        Apply(c.writes);
        EXPECT_EQ(m.ppu.tempAddress, c.temp);
        EXPECT_EQ(m.ppu.address, c.current);
        EXPECT_EQ(m.ppu.fineX, c.fineX);
        EXPECT_EQ(m.ppu.firstWrite, c.latchFirst);
    }
}

TEST_F(ScrollRegisters, StoredRegisterFieldsStillFollowTheWritesAndTheScrollFixIsIgnored) {
    m.ppu.scrollFix = true;
    m.ppu.scanline = 100;  // inside the picture, where the fix would drop the vertical scroll
    Apply({{0x2005, 0x35}, {0x2005, 0x46}, {0x2006, 0x21}});
    EXPECT_EQ(m.ppu.scrollX, 0x35);
    EXPECT_EQ(m.ppu.scrollY, 0x46);
    // 0x35 and 0x46 alone make Scroll(6, 0, 8, 6) = 0x6106. The 0x21 replaces the part above the
    // low byte, which takes fine Y and the upper row bits with it and leaves 0x06.
    EXPECT_EQ(m.ppu.tempAddress, 0x2106) << "the first $2006 write replaced the top six bits";
    EXPECT_EQ(m.ppu.addressHigh, 0x2100);
}

TEST_F(ScrollRegisters, DataPortUsesTheCurrentAddressWithAll15Bits) {
    // After the pre-render copy of a vertical scroll of 102 (row 12, fine
    // row 6) the current address is $6180: the data port reaches $2180.
    Apply({{0x2005, 0}, {0x2005, 102}});
    // The start of a line copies scroll bits only while rendering is on, and one of the two mask
    // bits is enough for that.
    m.ppu.mask = kMaskBackground;
    BeginScrollLine(m.ppu, kPreRenderLine);
    ASSERT_EQ(m.ppu.address, 0x6180);
    CpuWrite(m, 0x2007, 0xAB);
    EXPECT_EQ(m.ppu.vram[0x2180], 0xAB) << "the access uses the low 14 bits";
    EXPECT_EQ(m.ppu.address, 0x6181) << "the address keeps bit 14";

    // Increments of 32 and the wrap past $7FFF.
    CpuWrite(m, 0x2000, kCtrlIncrement32);
    // The two $2005 writes above made a full pair, so 0x3F is taken as the high byte. The write at
    // $3FF0 then steps by 32 to $4010, past the 14-bit range.
    Apply({{0x2006, 0x3F}, {0x2006, 0xF0}});
    CpuWrite(m, 0x2007, 0x21);
    EXPECT_EQ(m.ppu.vram[0x3F10], 0x21);
    EXPECT_EQ(m.ppu.vram[0x3F00], 0x21) << "the byte it mirrors";
    EXPECT_EQ(m.ppu.address, 0x4010);
    // Set directly because $2006 cannot load it: its first write clears bit 14. The step gives
    // 0x7FF0 + 0x20 = 0x8010, of which 15 bits leave 0x0010.
    m.ppu.address = 0x7FF0;
    m.ppu.holdNextRead = 0;
    // Only $3F00 is changed here while $3F10 still holds 0x21, so reading 0x17 shows which of the
    // two bytes is used.
    m.ppu.vram[0x3F00] = 0x17;
    EXPECT_EQ(CpuRead(m, 0x2007), 0x17) << "$3FF0 folds onto $3F10, which is $3F00";
    EXPECT_EQ(m.ppu.address, 0x0010) << "15 bits wrap to 0";
}

TEST_F(ScrollRegisters, LinesCopyAndStepTheCurrentAddress) {
    // Each part differs from the "before" values it may replace, so a copied bit group shows.
    // Table 2 has horizontal bit 0 and vertical bit 1: a visible line turns table 1 into 0, the
    // pre-render line turns it into 3.
    const int32_t temp = Scroll(3, 2, 17, 21);
    struct Case {
        const char* what;
        int32_t line;
        uint8_t mask;
        // The address is checked between the two calls as well as after them, so a wrong copy at
        // the start cannot be hidden by the step at the end. The step adds one to fine Y, and
        // after 7 goes to the next row; leaving row 29 also flips the vertical table bit, leaving
        // row 31 does not.
        int32_t before, afterStart, afterEnd;
    } cases[] = {
        {"a visible line copies the horizontal bits", 10, kMaskBackground, Scroll(1, 1, 4, 2), Scroll(1, 0, 4, 21),
         Scroll(2, 0, 4, 21)},
        {"sprites alone count as rendering", 10, kMaskSprites, Scroll(1, 1, 4, 2), Scroll(1, 0, 4, 21),
         Scroll(2, 0, 4, 21)},
        {"nothing happens with rendering off", 10, 0, Scroll(1, 1, 4, 2), Scroll(1, 1, 4, 2), Scroll(1, 1, 4, 2)},
        {"the pre-render line copies the vertical bits", kPreRenderLine, kMaskBackground, Scroll(6, 1, 9, 2),
         Scroll(3, 3, 17, 2), Scroll(3, 3, 17, 2)},
        {"vertical blank lines leave it", 250, kMaskBackground, Scroll(6, 1, 9, 2), Scroll(6, 1, 9, 2),
         Scroll(6, 1, 9, 2)},
        {"past fine row 7 the next row", 0, kMaskBackground, Scroll(7, 0, 5, 0), Scroll(7, 0, 5, 21),
         Scroll(0, 0, 6, 21)},
        {"row 29 wraps into the table below", 0, kMaskBackground, Scroll(7, 1, 29, 0), Scroll(7, 0, 29, 21),
         Scroll(0, 2, 0, 21)},
        {"the lower table wraps back up", 0, kMaskBackground, Scroll(7, 3, 29, 0), Scroll(7, 2, 29, 21),
         Scroll(0, 0, 0, 21)},
        {"row 30 goes on into row 31", 0, kMaskBackground, Scroll(7, 0, 30, 0), Scroll(7, 0, 30, 21),
         Scroll(0, 0, 31, 21)},
        {"row 31 wraps to row 0 of the same table", 0, kMaskBackground, Scroll(7, 3, 31, 0), Scroll(7, 2, 31, 21),
         Scroll(0, 2, 0, 21)},
        {"line 239 still steps", 239, kMaskBackground, Scroll(2, 0, 29, 0), Scroll(2, 0, 29, 21),
         Scroll(3, 0, 29, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.ppu.tempAddress = static_cast<uint16_t>(temp);
        m.ppu.mask = c.mask;
        m.ppu.address = c.before;
        BeginScrollLine(m.ppu, c.line);
        EXPECT_EQ(m.ppu.address, c.afterStart);
        EndScrollLine(m.ppu, c.line);
        EXPECT_EQ(m.ppu.address, c.afterEnd);
    }
}

// A whole frame with the scroll set in vertical blank: each visible line
// starts one pixel row further down, and a scroll of 255 starts in the
// attribute row 31 and reaches row 0 of the same table one line later.
TEST_F(ScrollRegisters, AFrameWalksThroughTheRowsFromTheScrollSetInVerticalBlank) {
    struct Case {
        uint8_t x, y, control;
        int32_t line0, line1, line239;
    } cases[] = {
        {0, 0, 0, Scroll(0, 0, 0, 0), Scroll(1, 0, 0, 0), Scroll(7, 0, 29, 0)},
        {0x2C, 0x10, 1, Scroll(0, 1, 2, 5), Scroll(1, 1, 2, 5), Scroll(7, 3, 1, 5)},
        {0, 0xFF, 0, Scroll(7, 0, 31, 0), Scroll(0, 0, 0, 0), Scroll(6, 0, 29, 0)},
        {0, 0xF0, 2, Scroll(0, 2, 30, 0), Scroll(1, 2, 30, 0), Scroll(7, 2, 27, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << int(c.x) << " y " << int(c.y));
        m.ppu.address = 0x1234;  // whatever vertical blank left
        m.ppu.mask = kMaskBackground | kMaskSprites;
        Apply({{0x2002, 0}, {0x2000, c.control}, {0x2005, c.x}, {0x2005, c.y}});
        BeginScrollLine(m.ppu, kPreRenderLine);
        EndScrollLine(m.ppu, kPreRenderLine);
        for (int line = 0; line < 240; ++line) {
            BeginScrollLine(m.ppu, line);
            // -1 marks a line that is not checked; an address from Scroll is never negative.
            const int32_t expected = line == 0 ? c.line0 : line == 1 ? c.line1 : line == 239 ? c.line239 : -1;
            if (expected >= 0) {
                EXPECT_EQ(m.ppu.address, expected) << "line " << line;
            }
            EndScrollLine(m.ppu, line);
        }
        EXPECT_EQ(m.ppu.fineX, c.x & 7);
    }
}

// The stored y splits as a written one does: 0xEF is 239 = 29 * 8 + 7. The control byte gives its
// low two bits as the table, so 0x83 selects table 3, and the current address is cut to 15 bits,
// 0xFFFF becoming 0x7FFF.
TEST_F(ScrollRegisters, SwitchingOnDerivesTheRegistersFromTheStoredFields) {
    struct Case {
        uint8_t x;
        int32_t y;
        uint8_t control;
        int32_t address;
        int32_t temp, current;
        uint8_t fineX;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {0x7D, 0x5E, 0x83, 0x2108, Scroll(6, 3, 11, 15), 0x2108, 5},
        {0x00, 0xFF, 0x02, 0x4000, Scroll(7, 2, 31, 0), 0x4000, 0},
        {0xFF, 0xEF, 0x01, 0xFFFF, Scroll(7, 1, 29, 31), 0x7FFF, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << int(c.x) << " y " << c.y);
        m.ppu.accurate = false;
        m.ppu.scrollX = c.x;
        m.ppu.scrollY = c.y;
        m.ppu.ctrl = c.control;
        m.ppu.address = c.address;
        // Left in the middle of a pair on purpose, so that a switch which reset the toggle to -1
        // would fail the check below.
        m.ppu.firstWrite = 0;
        SetAccurateEmulation(m, true);
        EXPECT_TRUE(m.ppu.accurate);
        EXPECT_EQ(m.ppu.tempAddress, c.temp);
        EXPECT_EQ(m.ppu.address, c.current);
        EXPECT_EQ(m.ppu.fineX, c.fineX);
        EXPECT_EQ(m.ppu.firstWrite, 0) << "the toggle is the stored one";
    }
    // Already on, switching on again keeps what the writes made.
    Apply({{0x2002, 0}, {0x2006, 0x25}, {0x2006, 0x00}});
    // The last case left x 0xFF and y 0xEF in the stored fields. Deriving again would bring back
    // Scroll(7, 1, 29, 31) in place of 0x2500.
    SetAccurateEmulation(m, true);
    EXPECT_EQ(m.ppu.tempAddress, 0x2500);
    // Off, the data port goes back to the stored-register model's 14 bits.
    SetAccurateEmulation(m, false);
    // 0x63C5 cut to 14 bits is 0x23C5, and the control byte 0x01 from the last case steps by 1.
    // With 15 bits the result would be 0x63C6.
    m.ppu.address = 0x63C5;
    CpuWrite(m, 0x2007, 0x01);
    EXPECT_EQ(m.ppu.address, 0x23C6);
}

class ScrollRegistersOff : public test::MachineTest {};

// The values set beforehand differ from what the writes would make: with accurate emulation on,
// 0xFF to $2005 would give fine X 7 and the $2006 pair a temporary address of 0x3F00. The current
// address still follows $2006.
TEST_F(ScrollRegistersOff, WritesLeaveTheMachineRegistersAlone) {
    m.ppu.accurate = false;
    m.ppu.tempAddress = 0x1111;
    m.ppu.fineX = 3;
    m.ppu.firstWrite = -1;
    CpuWrite(m, 0x2000, 0x03);
    CpuWrite(m, 0x2005, 0xFF);
    CpuWrite(m, 0x2005, 0xFF);
    CpuWrite(m, 0x2006, 0x3F);
    CpuWrite(m, 0x2006, 0x00);
    EXPECT_EQ(m.ppu.tempAddress, 0x1111);
    EXPECT_EQ(m.ppu.fineX, 3);
    EXPECT_EQ(m.ppu.address, 0x3F00);
}

}  // namespace
}  // namespace tp
