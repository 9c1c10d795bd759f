// Register writes of the latch and register-file mappers: which bank sits in
// which window and slot afterwards, the mirroring values, and the addresses
// a mapper ignores.
#include "cartridge/Banks.h"
#include "machine/Bus.h"
#include "mapper_fixture.h"

namespace tp {
namespace {

using test::BankCase;
using test::kAny;
using test::MapperBanks;

// The first 8 KB of CHR in order, page n in 1 KB slot n. Cases use it to show that writes left the
// CHR side alone, so it fits only mappers that start this way; mapper 19, for one, starts with the
// last 8 KB.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};
// Page 0 in all eight slots. This is the result without CHR ROM, but also what mappers 16 and 17
// show before a slot is written, although their cases load 32 KB of CHR.
const std::vector<int> kNoChr = {0, 0, 0, 0, 0, 0, 0, 0};

// A case gives the mapper, PRG size in 16 KB units, CHR size in 8 KB units and the writes in
// order, then the expected 8 KB bank of each window from $8000 up and the 1 KB page of each slot.
// Mirroring and the duplication distance may follow. An empty list or kAny leaves that result
// open. With 8 PRG units the banks run from 0 to 15, so a pair 14, 15 is the last 16 KB.
TEST_F(MapperBanks, LatchMappers) {
    // Several values lie past the image so that the reduction shows. Mapper 7 has four 32 KB banks
    // here: $15 asks for bank 5, which becomes 1, windows 4 to 7. Mapper 34 with 16 KB of CHR has
    // four 4 KB banks, so 5 becomes 1, pages 4 to 7. Mapper 15 counts in 16 KB; in mode 2 bit 7
    // adds the odd half, so $81 gives 1 * 2 + 1 = 3.
    Run({
        {"2: 16 KB at $8000, $C000 keeps the last banks", 2, 8, 1, {{0x8000, 3}}, {6, 7, 14, 15}},
        {"70 is mapper 2", 70, 8, 1, {{0xC000, 2}}, {4, 5, 14, 15}},
        {"3: 8 KB CHR, masked to the image", 3, 2, 4, {{0x8000, 6}}, {0, 1, 2, 3}, {16, 17, 18, 19, 20, 21, 22, 23}},
        {"7: 32 KB bank reduced, bit 4 gives mirroring 1 and duplication at $400", 7, 8, 0, {{0x8000, 0x15}},
         {4, 5, 6, 7}, {}, 1, 1024},
        {"7: bit 4 clear: no duplication", 7, 8, 0, {{0x8000, 0x15}, {0x8000, 0x05}}, {4, 5, 6, 7}, {}, 0, 0},
        {"11: PRG low nibble, CHR high nibble", 11, 4, 4, {{0x8000, 0x21}}, {4, 5, 6, 7},
         {16, 17, 18, 19, 20, 21, 22, 23}},
        {"13: PRG from bits 4-5, 4 KB bank 0 and bits 0-1", 13, 8, 2, {{0x8000, 0x23}}, {8, 9, 10, 11},
         {0, 1, 2, 3, 12, 13, 14, 15}},
        {"15 mode 0: 32 KB and the mirroring byte only", 15, 8, 0, {{0x8000, 0xC1}}, {2, 3, 4, 5}, {}, 1, 1024},
        {"15 mode 1: $C000 only, mirroring untouched", 15, 8, 0, {{0x8001, 0xC2}}, {0, 1, 4, 5}, {}, 0},
        {"15 mode 2: one 8 KB bank in all windows", 15, 8, 0, {{0x8002, 0x81}}, {3, 3, 3, 3}},
        {"15 mode 3: $C000 and mirroring", 15, 8, 0, {{0x8003, 0x42}}, {0, 1, 4, 5}, {}, 1, 1024},
        {"34: $7FFD selects like $8000", 34, 8, 2, {{0x7FFD, 1}}, {4, 5, 6, 7}},
        {"34: $8000-$FFFF", 34, 8, 2, {{0xFFFF, 1}}, {4, 5, 6, 7}},
        {"34: the rest of $6000-$7FFC is ignored", 34, 8, 2, {{0x6000, 1}, {0x7FFC, 1}}, {0, 1, 2, 3}, kChr0},
        {"34: 4 KB copies, a bank past the image wraps round it", 34, 8, 2, {{0x7FFE, 3}, {0x7FFF, 5}}, {},
         {12, 13, 14, 15, 4, 5, 6, 7}},
        {"34: without CHR ROM nothing is copied", 34, 8, 0, {{0x7FFE, 3}, {0x7FFF, 200}}, {}, kNoChr},
        {"66: PRG bits 4-5, CHR bits 0-1", 66, 4, 4, {{0x8000, 0x13}}, {4, 5, 6, 7},
         {24, 25, 26, 27, 28, 29, 30, 31}},
        {"71: writes below $C000 are ignored", 71, 8, 0, {{0x8000, 3}, {0xBFFF, 3}}, {0, 1, 14, 15}},
        {"71: $C000 selects 16 KB at $8000", 71, 8, 0, {{0xC000, 3}}, {6, 7, 14, 15}},
        {"78: CHR high nibble, 16 KB low nibble", 78, 8, 4, {{0x8000, 0x23}}, {6, 7, 14, 15},
         {16, 17, 18, 19, 20, 21, 22, 23}},
        {"90: $8000-$8003 only", 90, 8, 0, {{0x8002, 5}, {0x8004, 9}, {0x9000, 9}}, {12, 13, 5, 15}},
        {"91: 2 KB CHR at $6000, PRG even/odd at $7000", 91, 8, 4, {{0x6002, 3}, {0x7001, 5}, {0x7000, 4}},
         {4, 5, 14, 15}, {0, 1, 2, 3, 6, 7, 6, 7}},
        {"91: $7FFC-$7FFF and $8000-$FFFF are ignored", 91, 8, 4,
         {{0x7FFC, 3}, {0x7FFD, 3}, {0x8000, 3}, {0xFFFF, 3}}, {14, 15, 14, 15}, kChr0},
    });
}

// Here the address picks the register, so the cases probe the first and last address of a range
// and those just outside it. A slot list may run to twelve entries, the last four being mapper
// 19's name-table pages. A number after the duplication distance is the bank expected in
// sramWindow.
TEST_F(MapperBanks, RegisterFileMappers) {
    // Mapper 19 finds its slot by ($8800 - $8000) / $800 = 1, and $BFFF still falls in slot 7.
    // Mapper 22 halves the value, so 9 gives page 4. Mapper 33 counts 2 KB banks at $8002, so 4
    // gives pages 8 and 9. For mapper 32 the control write has to come first, because it decides
    // where the $8000 write goes.
    Run({
        {"6: 16 KB from the low nibble, 8 KB CHR", 6, 16, 4, {{0x8000, 0x2F}}, {30, 31, 7, 8},
         {24, 25, 26, 27, 28, 29, 30, 31}},
        {"6: $42FF mirroring, duplication at $400", 6, 16, 4, {{0x42FF, 0x20}}, {0, 1, 7, 8}, {}, 1, 1024},
        {"6: below $42FE nothing", 6, 16, 4, {{0x42FD, 0xFF}, {0x4018, 0xFF}}, {0, 1, 7, 8}, kChr0, 0, 1024},
        {"16: CHR through $6000 and $8000", 16, 8, 4, {{0x6003, 5}, {0x8005, 9}}, {0, 1, 14, 15},
         {0, 0, 0, 5, 0, 9, 0, 0}},
        {"16: $8008 16 KB, $8009 the mirroring byte only", 16, 8, 4, {{0x8008, 3}, {0x8009, 1}}, {6, 7, 14, 15},
         {}, 1, 1024},
        {"16: $800A-$800F switch no bank", 16, 8, 4, {{0x800A, 1}, {0x800D, 3}, {0x800F, 3}}, {0, 1, 14, 15},
         kNoChr},
        {"17: $8000-$FFFF are dead", 17, 8, 4, {{0x8000, 3}, {0xC000, 3}, {0xFFFF, 3}}, {0, 1, 14, 15}, kNoChr},
        {"17: registers below $6000", 17, 8, 4, {{0x4504, 5}, {0x4507, 3}, {0x4512, 9}, {0x42FE, 1}},
         {5, 1, 14, 3}, {0, 0, 9, 0, 0, 0, 0, 0}},
        {"19: 1 KB CHR in 2 KB steps", 19, 8, 2, {{0x8800, 3}, {0xBFFF, 4}}, {0, 1, 14, 15},
         {8, 3, 10, 11, 12, 13, 14, 4}},
        {"19: name-table pages, $E0 up and the gaps ignored", 19, 8, 2,
         {{0xC000, 4}, {0xC8FF, 5}, {0xD800, 6}, {0xD000, 0xE0}, {0xC900, 7}, {0xD900, 7}}, {},
         {8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 0, 6}},
        {"19: PRG at $E000-$F7FF", 19, 8, 2, {{0xE800, 5}, {0xF7FF, 6}, {0xF800, 7}}, {0, 5, 6, 15}},
        {"22: CHR takes the value shifted right", 22, 8, 4, {{0xB000, 7}, {0xE001, 9}, {0xB002, 9}, {0xF000, 9}},
         {0, 1, 14, 15}, {3, 1, 2, 3, 4, 5, 6, 4}},
        {"22: PRG, and the mirroring byte only", 22, 8, 4, {{0x8000, 5}, {0xA000, 6}, {0x9000, 3}},
         {5, 6, 14, 15}, {}, 3, 1024},
        {"23: $9000 = 1 duplicates at $800", 23, 8, 1, {{0x9000, 1}}, {0, 1, 14, 15}, {}, 0, 2048},
        {"23: $9000 = 4 duplicates at $400", 23, 8, 1, {{0x9000, 1}, {0x9000, 4}}, {}, {}, 0, 1024},
        {"23: one-screen values 2 and 3 duplicate nothing", 23, 8, 1, {{0x9000, 2}}, {}, {}, 0, 0},
        {"23: value 3", 23, 8, 1, {{0x9000, 1}, {0x9000, 3}}, {}, {}, 0, 0},
        {"23: PRG", 23, 8, 1, {{0x8000, 5}, {0xA000, 6}, {0xC000, 7}}, {5, 6, 14, 15}},
        {"24: CHR slots, $D004 ignored", 24, 8, 4, {{0xD002, 9}, {0xD004, 7}, {0xE001, 7}}, {},
         {0, 0, 9, 0, 0, 7, 0, 0}},
        {"24: PRG and the mirroring byte", 24, 8, 4, {{0x8000, 3}, {0xC000, 9}, {0xB003, 0x0C}}, {6, 7, 9, 15},
         {}, 3, 1024},
        {"32: control bit 1 sends $8000 writes to $C000", 32, 8, 4, {{0x9000, 2}, {0x8000, 5}, {0xA800, 6}},
         {0, 6, 5, 15}, {}, 0},
        {"32: control bit 1 clear", 32, 8, 4, {{0x9FFF, 1}, {0x8FFF, 5}}, {5, 1, 14, 15}, {}, 1, 1024},
        {"32: CHR at $BFF0-$BFF7 only", 32, 8, 4, {{0xBFF3, 9}, {0xBFF8, 9}, {0xB000, 9}}, {},
         {0, 1, 2, 9, 4, 5, 6, 7}},
        {"33: PRG, 2 KB and 1 KB CHR", 33, 8, 4, {{0x8002, 4}, {0x8003, 5}, {0xA002, 7}, {0x8001, 6}, {0x8004, 1}},
         {0, 6, 14, 15}, {8, 9, 10, 11, 4, 5, 7, 7}},
        {"40: $E000 switches $C000, $C000 is ignored", 40, 8, 1, {{0xE000, 3}, {0xC000, 5}}, {12, 13, 3, 15}, {},
         kAny, kAny, 6},
        {"65: PRG and CHR, $9000-$9FFF ignored", 65, 8, 4,
         {{0x8000, 3}, {0xA000, 4}, {0xC000, 5}, {0xB005, 9}, {0x9000, 1}, {0x9003, 1}, {0xB008, 9}},
         {3, 4, 5, 15}, {0, 0, 0, 0, 0, 9, 0, 0}, 0, 1024},
        {"68: 2 KB CHR, mirroring byte, 16 KB at $F000", 68, 8, 4,
         {{0x9000, 3}, {0xE000, 1}, {0xF000, 2}, {0xC000, 1}, {0xD000, 1}}, {4, 5, 14, 15}, {0, 1, 6, 7, 4, 5, 6, 7},
         1, 1024},
        {"69: command 8 copies the last bank into sramWindow", 69, 8, 4, {{0x8000, 8}, {0xA000, 255}}, {}, {},
         kAny, kAny, 15},
        {"69: PRG, CHR and mirroring commands", 69, 8, 4,
         {{0x8000, 9}, {0xA000, 3}, {0x8000, 11}, {0xA000, 4}, {0x8000, 2}, {0xA000, 7}, {0x8000, 12},
          {0xA000, 1}, {0x8000, 13}, {0xA000, 5}, {0xC000, 9}},
         {3, 1, 4, 15}, {0, 0, 7, 0, 0, 0, 0, 0}, 1},
    });
}

// Only bit 5 of $42FE matters: $20 sets that bit alone and gives $2400, while $DF sets all the
// others and must give $2000.
TEST_F(MapperBanks, Mapper6NameTableBase) {
    Load(16, 4, 6);
    CpuWrite(m, 0x42FE, 0x20);
    EXPECT_EQ(m.ppu.nameTableBase, 0x2400);
    CpuWrite(m, 0x42FE, 0xDF);
    EXPECT_EQ(m.ppu.nameTableBase, 0x2000);
}

// The writes reach addresses where other mappers keep their bank registers, so a handler wrongly
// attached to one of these numbers would show up as a moved bank.
TEST_F(MapperBanks, WritesOfMappersWithoutHandlerChangeNothing) {
    for (int mapper : {0, 5, 18, 118, 160}) {
        SCOPED_TRACE(mapper);
        Load(8, 4, mapper);
        // Read after each load rather than written out as numbers, so the test does not depend on
        // which banks a mapper starts with.
        std::vector<int> before = Windows();
        std::vector<int> chrBefore = Slots();
        Write({{0x8000, 3}, {0x8001, 3}, {0xA000, 1}, {0xC000, 3}, {0xE000, 3}, {0xFFFF, 3}});
        EXPECT_EQ(Windows(), before);
        EXPECT_EQ(Slots(), chrBefore);
    }
}

}  // namespace
}  // namespace tp
