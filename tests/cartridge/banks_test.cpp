// Bank arithmetic and the copy records of bank switching.
#include <cstring>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "hardware/NESHardware.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// PRG banks of 8 KB and CHR pages of 1 KB, each filled with its own number.
void MakeImages(int prgUnits, int chrUnits) {
    prgRomBanks = static_cast<uint8_t>(prgUnits);
    chrRomBanks = static_cast<uint8_t>(chrUnits);
    prgRom.resize(static_cast<size_t>(prgUnits) * 16384);
    for (size_t i = 0; i < prgRom.size(); ++i) prgRom[i] = static_cast<uint8_t>(i / 8192);
    chrRom.resize(static_cast<size_t>(chrUnits) * 8192);
    for (size_t i = 0; i < chrRom.size(); ++i) chrRom[i] = static_cast<uint8_t>(i / 1024);
    SelectMapper(0);
    mmc3ChrXor = 0;
    std::memset(vram, 0xEE, sizeof vram);
    InvalidateBankCache();
}

TEST(Banks, ReduceBankNumber) {
    struct Case {
        int prgUnits;
        int bank, reduced;
    } cases[] = {
        {8, 254, 14}, {8, 255, 15}, {8, 17, 1}, {8, 15, 15},  // 128 KB
        {3, 254, 2},  {3, 255, 3},  {3, 5, 5},  {3, 6, 2},    // 48 KB: six banks
        {1, 254, 0},  {1, 255, 1},  {32, 200, 8},             // 16 KB, 512 KB
    };
    for (const Case& c : cases) {
        prgRomBanks = static_cast<uint8_t>(c.prgUnits);
        EXPECT_EQ(ReduceBankNumber(static_cast<uint8_t>(c.bank)), c.reduced)
            << c.prgUnits << " units, bank " << c.bank;
    }
}

TEST(Banks, ApplyPrgBanksCopiesOnlyChangedWindows) {
    MakeImages(8, 1);
    prgBank0 = 0;
    prgBank1 = 1;
    prgBank2 = 254;
    prgBank3 = 255;
    ApplyPrgBanks();
    EXPECT_EQ(prgBank2, 14) << "registers are reduced in place";
    const int expected[4] = {0, 1, 14, 15};
    for (int w = 0; w < 4; ++w) EXPECT_EQ(loadedPrgBank[w], expected[w]);
    EXPECT_EQ(prgWindow3[0], 15);

    // Mark the windows; applying the same banks again must leave the marks.
    for (auto& window : prgWindows) window[5] = 0xAB;
    ApplyPrgBanks();
    for (auto& window : prgWindows) EXPECT_EQ(window[5], 0xAB);

    prgBank1 = 7;
    ApplyPrgBanks();
    EXPECT_EQ(prgWindow1[5], 7);
    EXPECT_EQ(prgWindow0[5], 0xAB);
}

TEST(Banks, SelectPrg16kWrapsInEightBits) {
    MakeImages(16, 1);  // 256 KB: 32 banks
    prgBank2 = 9;
    SelectPrg16k(130);
    EXPECT_EQ(prgBank0, 4);
    EXPECT_EQ(prgBank1, 5);
    EXPECT_EQ(prgBank2, 9) << "$C000 is left alone";
    EXPECT_EQ(prgWindow0[0], 4);
}

TEST(Banks, Mmc3PrgLayout) {
    MakeImages(8, 1);
    mmc3Prg6 = 3;
    mmc3Prg7 = 5;
    mmc3PrgSwap = 0;
    ApplyMmc3PrgLayout();
    EXPECT_EQ(prgWindow0[0], 3);
    EXPECT_EQ(prgWindow1[0], 5);
    EXPECT_EQ(prgWindow2[0], 14);
    EXPECT_EQ(prgWindow3[0], 15);
    mmc3PrgSwap = -1;
    ApplyMmc3PrgLayout();
    EXPECT_EQ(prgWindow0[0], 14);
    EXPECT_EQ(prgWindow1[0], 3);
    EXPECT_EQ(prgWindow2[0], 5);
    EXPECT_EQ(prgWindow3[0], 15);
}

TEST(Banks, ChrSelectionsMaskAndWriteBack) {
    struct Case {
        int chrUnits;
        int kilobytes;
        int bank, masked;
    } cases[] = {
        {1, 1, 13, 5},     {1, 2, 13, 1},  {1, 4, 3, 1}, {1, 8, 3, 0},
        {32, 1, 255, 255},  // 256 pages: the 8-bit count wraps to 0, the mask to 255
        {48, 1, 200, 72},   // 384 pages count as 128: mask 127
        {2, 8, 3, 1},
    };
    for (const Case& c : cases) {
        MakeImages(2, c.chrUnits);
        uint8_t bank = static_cast<uint8_t>(c.bank);
        switch (c.kilobytes) {
            case 1: SelectChr1k(bank, 0); break;
            case 2: SelectChr2k(bank, 0); break;
            case 4: SelectChr4k(bank, 0); break;
            default: SelectChr8k(bank); break;
        }
        EXPECT_EQ(bank, c.masked) << c.chrUnits << " x 8 KB, " << c.kilobytes << " KB bank " << c.bank;
        EXPECT_EQ(vram[0], static_cast<uint8_t>(c.masked * c.kilobytes)) << "first page copied";
    }
}

TEST(Banks, ChrCopiesAreMergedAndSkipped) {
    MakeImages(2, 2);  // 16 pages
    uint8_t bank = 0;
    SelectChr8k(bank);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(vram[slot * 1024], slot);

    // Slots 4-7 already hold pages 4-7: a 4 KB bank 1 in half 1 copies nothing.
    vram[0x1000] = 0xCC;
    bank = 1;
    SelectChr4k(bank, 1);
    EXPECT_EQ(vram[0x1000], 0xCC);

    // Pages already in place are skipped, the others copied.
    vram[0x0000] = 0xCC;
    vram[0x0400] = 0xCC;
    bank = 1;
    SelectChr2k(bank, 0);  // pages 2, 3 into slots 0, 1
    EXPECT_EQ(vram[0x0000], 2);
    EXPECT_EQ(vram[0x0400], 3);
    EXPECT_EQ(loadedChrPage[0], 2);
    EXPECT_EQ(loadedChrPage[1], 3);

    bank = 1;
    SelectChr8k(bank);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(vram[slot * 1024 + 7], 8 + slot);
}

TEST(Banks, Mapper4InversionAppliesToSmallSwitchesOnly) {
    MakeImages(2, 2);
    SelectMapper(4);
    mmc3ChrXor = 4096;
    uint8_t page = 3;
    SelectChr1k(page, 0);
    EXPECT_EQ(vram[0x1000], 3);
    EXPECT_EQ(vram[0x13FF], 3);
    EXPECT_EQ(vram[0x0000], 0xEE);
    EXPECT_EQ(loadedChrPage[0], 3) << "the record keeps the slot before the inversion";

    // Changing the inversion moves nothing, and the record still skips page 3.
    mmc3ChrXor = 0;
    page = 3;
    SelectChr1k(page, 0);
    EXPECT_EQ(vram[0x0000], 0xEE);

    mmc3ChrXor = 4096;
    uint8_t bank = 1;
    SelectChr8k(bank);
    EXPECT_EQ(vram[0x0000], 8) << "an 8 KB switch ignores the inversion";
    EXPECT_EQ(vram[0x1000], 12);
}

TEST(Banks, WithoutChrRomSelectionsLeavePatternMemoryAlone) {
    MakeImages(2, 0);
    std::memset(vram, 0x42, 0x2000);
    uint8_t bank = 7;
    SelectChr8k(bank);
    EXPECT_EQ(bank, 7) << "mask 255";
    bank = 200;
    SelectChr1k(bank, 3);
    EXPECT_EQ(bank, 200);
    for (int i = 0; i < 0x2000; i += 97) EXPECT_EQ(vram[i], 0x42);
    EXPECT_EQ(loadedChrPage[3], -1);
}

TEST(Banks, NameTableSlotsHaveRecords) {
    MakeImages(2, 2);
    uint8_t page = 4;
    SelectChr1k(page, 9);
    EXPECT_EQ(vram[0x2400], 4);
    EXPECT_EQ(loadedChrPage[9], 4);
    InvalidateBankCache();
    for (int32_t record : loadedChrPage) EXPECT_EQ(record, -1);
    for (int32_t record : loadedPrgBank) EXPECT_EQ(record, -1);
}

}  // namespace
}  // namespace tp
