// Bank arithmetic, the records of bank switching, and where the windows and
// pattern tables then point.
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cartridge/Banks.h"
#include "cartridge/Loader.h"
#include "cartridge/Mapper.h"
#include "machine/SaveState.h"
#include "ppu/Ppu.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// PRG banks of 8 KB and CHR pages of 1 KB, each filled with its own number.
void MakeImages(Machine& m, int prgUnits, int chrUnits) {
    ClearCartridgeMemory(m.cartridge);  // as a load does: nothing points into the images they replace
    m.cartridge.prgRomBanks = static_cast<uint8_t>(prgUnits);
    m.cartridge.chrRomBanks = static_cast<uint8_t>(chrUnits);
    m.cartridge.prgRom.resize(static_cast<size_t>(prgUnits) * 16384);
    for (size_t i = 0; i < m.cartridge.prgRom.size(); ++i) m.cartridge.prgRom[i] = static_cast<uint8_t>(i / 8192);
    m.cartridge.chrRom.resize(static_cast<size_t>(chrUnits) * 8192);
    for (size_t i = 0; i < m.cartridge.chrRom.size(); ++i) m.cartridge.chrRom[i] = static_cast<uint8_t>(i / 1024);
    SelectMapper(m.cartridge, 0);
    m.cartridge.mmc3.chrXor = 0;
    std::memset(m.ppu.vram, 0xEE, sizeof m.ppu.vram);
    InvalidateBankCache(m.cartridge);
}

class Banks : public test::MachineTest {};

TEST_F(Banks, ReduceBankNumber) {
    struct Case {
        int prgUnits;
        int bank, reduced;
    } cases[] = {
        {8, 254, 14}, {8, 255, 15}, {8, 17, 1}, {8, 15, 15},  // 128 KB
        {3, 254, 2},  {3, 255, 3},  {3, 5, 5},  {3, 6, 2},    // 48 KB: six banks
        {1, 254, 0},  {1, 255, 1},  {32, 200, 8},             // 16 KB, 512 KB
    };
    for (const Case& c : cases) {
        m.cartridge.prgRomBanks = static_cast<uint8_t>(c.prgUnits);
        EXPECT_EQ(ReduceBankNumber(m.cartridge, static_cast<uint8_t>(c.bank)), c.reduced)
            << c.prgUnits << " units, bank " << c.bank;
    }
}

TEST_F(Banks, ApplyPrgBanksMovesOnlyChangedWindows) {
    MakeImages(m, 8, 1);
    m.cartridge.prgBanks[0] = 0;
    m.cartridge.prgBanks[1] = 1;
    m.cartridge.prgBanks[2] = 254;
    m.cartridge.prgBanks[3] = 255;
    ApplyPrgBanks(m.cartridge);
    EXPECT_EQ(m.cartridge.prgBanks[2], 14) << "registers are reduced in place";
    const int expected[4] = {0, 1, 14, 15};
    for (int w = 0; w < 4; ++w) EXPECT_EQ(m.cartridge.windowBanks[w], expected[w]);
    EXPECT_EQ(m.cartridge.prgWindows[3][0], 15);

    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(m.cartridge.prgWindows[w], m.cartridge.prgRom.data() + expected[w] * 8192) << "window " << w;

    // The same banks again: nothing moves, and the CPU has nothing to forget.
    m.cartridge.prgWindowsSwitched = 0;
    m.cartridge.prgWindowsMoved = 0;
    ApplyPrgBanks(m.cartridge);
    EXPECT_EQ(m.cartridge.prgWindowsSwitched, 0);
    EXPECT_EQ(m.cartridge.prgWindowsMoved, 0);

    m.cartridge.prgBanks[1] = 7;
    ApplyPrgBanks(m.cartridge);
    EXPECT_EQ(m.cartridge.prgWindows[1][5], 7);
    EXPECT_EQ(m.cartridge.prgWindows[0][5], 0);
    EXPECT_EQ(m.cartridge.prgWindowsSwitched, 1 << 1);
    EXPECT_EQ(m.cartridge.prgWindowsMoved, 1 << 1);
}

TEST_F(Banks, SelectPrg16kWrapsInEightBits) {
    MakeImages(m, 16, 1);  // 256 KB: 32 banks
    m.cartridge.prgBanks[2] = 9;
    SelectPrg16k(m.cartridge, 130);
    EXPECT_EQ(m.cartridge.prgBanks[0], 4);
    EXPECT_EQ(m.cartridge.prgBanks[1], 5);
    EXPECT_EQ(m.cartridge.prgBanks[2], 9) << "$C000 is left alone";
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 4);
}

TEST_F(Banks, Mmc3PrgLayout) {
    MakeImages(m, 8, 1);
    m.cartridge.mmc3.prg6 = 3;
    m.cartridge.mmc3.prg7 = 5;
    m.cartridge.mmc3.prgSwap = 0;
    ApplyMmc3PrgLayout(m.cartridge);
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 3);
    EXPECT_EQ(m.cartridge.prgWindows[1][0], 5);
    EXPECT_EQ(m.cartridge.prgWindows[2][0], 14);
    EXPECT_EQ(m.cartridge.prgWindows[3][0], 15);
    m.cartridge.mmc3.prgSwap = -1;
    ApplyMmc3PrgLayout(m.cartridge);
    EXPECT_EQ(m.cartridge.prgWindows[0][0], 14);
    EXPECT_EQ(m.cartridge.prgWindows[1][0], 5) << "register 7 stays at $A000";
    EXPECT_EQ(m.cartridge.prgWindows[2][0], 3) << "register 6 moves to $C000";
    EXPECT_EQ(m.cartridge.prgWindows[3][0], 15);
}

TEST_F(Banks, ChrSelectionsMaskAndWriteBack) {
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
        MakeImages(m, 2, c.chrUnits);
        uint8_t bank = static_cast<uint8_t>(c.bank);
        switch (c.kilobytes) {
            case 1: SelectChr1k(m.cartridge, bank, 0); break;
            case 2: SelectChr2k(m.cartridge, bank, 0); break;
            case 4: SelectChr4k(m.cartridge, bank, 0); break;
            default: SelectChr8k(m.cartridge, bank); break;
        }
        EXPECT_EQ(bank, c.masked) << c.chrUnits << " x 8 KB, " << c.kilobytes << " KB bank " << c.bank;
        EXPECT_EQ(test::PatternByte(m, 0), static_cast<uint8_t>(c.masked * c.kilobytes)) << "first page copied";
    }
}

// The PPU's eight pattern pages, each as the page of the image (-1: vram's
// own page) it points at.
std::array<int, 8> PagesShown(const Machine& m) {
    std::array<int, 8> shown{};
    for (int slot = 0; slot < 8; ++slot) {
        const uint8_t* page = m.ppu.patternPages[slot];
        const uint8_t* image = m.cartridge.chrRom.data();
        if (page == m.ppu.vram + slot * 1024) shown[slot] = -1;
        else if (page >= image && page < image + m.cartridge.chrRom.size()) shown[slot] = static_cast<int>((page - image) / 1024);
        else shown[slot] = -2;  // anywhere else: wrong
    }
    return shown;
}

TEST_F(Banks, ChrSwitchesPointEachPageIntoTheImage) {
    MakeImages(m, 2, 2);  // 16 pages
    using Pages = std::array<int, 8>;
    uint8_t bank = 0;
    SelectChr8k(m.cartridge, bank);
    EXPECT_EQ(PagesShown(m), (Pages{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(test::PatternByte(m, slot * 1024), slot);

    // Slots 4-7 already hold pages 4-7: a 4 KB bank 1 in half 1 changes nothing.
    bank = 1;
    SelectChr4k(m.cartridge, bank, 1);
    EXPECT_EQ(PagesShown(m), (Pages{0, 1, 2, 3, 4, 5, 6, 7}));

    // Pages out of order are read where they lie: nothing is gathered.
    bank = 1;
    SelectChr2k(m.cartridge, bank, 0);
    bank = 15;
    SelectChr1k(m.cartridge, bank, 6);
    EXPECT_EQ(PagesShown(m), (Pages{2, 3, 2, 3, 4, 5, 15, 7}));
    for (int i = 0; i < 0x2000; i += 1024) EXPECT_EQ(m.ppu.vram[i], 0xEE) << "nothing copied into vram at " << i;
    EXPECT_EQ(m.cartridge.slotPages[0], 2);
    EXPECT_EQ(m.cartridge.slotPages[1], 3);

    bank = 1;
    SelectChr8k(m.cartridge, bank);
    EXPECT_EQ(PagesShown(m), (Pages{8, 9, 10, 11, 12, 13, 14, 15}));
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(test::PatternByte(m, slot * 1024 + 7), 8 + slot);

    // A state stores the pattern tables as vram: gathered as it is written,
    // with the pages left in the image; a restore shows the state's own.
    bank = 4;
    SelectChr1k(m.cartridge, bank, 2);
    const std::vector<uint8_t> state = CaptureState(m);
    const int stored[8] = {8, 9, 4, 11, 12, 13, 14, 15};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(m.ppu.vram[slot * 1024 + 5], stored[slot]);
    EXPECT_EQ(PagesShown(m), (Pages{8, 9, 4, 11, 12, 13, 14, 15}));
    bank = 0;
    SelectChr8k(m.cartridge, bank);
    RestoreState(m, state.data(), state.size());
    EXPECT_EQ(PagesShown(m), (Pages{-1, -1, -1, -1, -1, -1, -1, -1}));
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(test::PatternByte(m, slot * 1024), stored[slot]);
    bank = 0;
    SelectChr8k(m.cartridge, bank);
    EXPECT_EQ(PagesShown(m), (Pages{0, 1, 2, 3, 4, 5, 6, 7}))
        << "the records were dropped: the switch points into the image again";
}

// Mapper 4's 1 KB pages, out of order in the image, in both tables; the
// image's bytes random, so that every page reads differently.
void SwitchPagesOutOfOrder(Machine& m) {
    MakeImages(m, 2, 4);  // 32 pages
    std::mt19937 random(7);
    for (uint8_t& byte : m.cartridge.chrRom) byte = static_cast<uint8_t>(random());
    SelectMapper(m.cartridge, 4);
    const int pages[8] = {5, 2, 9, 30, 17, 0, 3, 12};
    for (int slot = 0; slot < 8; ++slot) {
        uint8_t page = static_cast<uint8_t>(pages[slot]);
        SelectChr1k(m.cartridge, page, slot);
    }
}

// Name tables, palette and sprites, random but the same in every machine.
void FillPicture(Machine& m, uint8_t ctrl, uint8_t scrollX) {
    std::mt19937 random(3);
    for (int i = 0x2000; i < 0x3000; ++i) m.ppu.vram[i] = static_cast<uint8_t>(random());
    for (int i = 0x3F00; i < 0x3F20; ++i) m.ppu.vram[i] = static_cast<uint8_t>(random() % 64);
    for (uint8_t& byte : m.ppu.spriteRam) byte = static_cast<uint8_t>(random());
    m.ppu.ctrl = ctrl;
    m.ppu.mask = 0x1E;
    m.ppu.scrollX = scrollX;
    m.ppu.scrollY = 21;
}

std::vector<uint8_t> DrawFrame(Machine& m, bool tileBased, bool accurate) {
    m.ppu.tileBased = tileBased;
    SetAccurate(m.ppu, accurate);
    ForgetDrawnLines(m.ppu);
    RenderScanline(m.ppu, kPreRenderLine, true);
    for (int line = 0; line < 240; ++line) RenderScanline(m.ppu, line, true);
    return {m.ppu.frameBuffer, m.ppu.frameBuffer + sizeof m.ppu.frameBuffer};
}

// Pages read where they lie draw what the same bytes gathered in vram draw
// (what a state brings): the background through the kernels, 8 x 8 and
// 8 x 16 sprites from either table, both renderers, both scroll models. A
// table that stays out of order is gathered into vram as the frame goes on;
// a state written after the switches shows the same in a fresh machine.
TEST_F(Banks, PagesOutOfOrderDrawAsTheSameBytesInVram) {
    struct Case {
        uint8_t ctrl;
        uint8_t scrollX;  // 13: a fine scroll, the strip's last tile drawn
    } cases[] = {
        {kCtrlTallSprites, 0},
        {kCtrlTallSprites | kCtrlBackgroundTable, 13},
        {kCtrlSpriteTable, 13},
        {kCtrlBackgroundTable, 0},
    };
    SwitchPagesOutOfOrder(m);
    auto gathered = std::make_unique<Machine>();
    for (int i = 0; i < 0x2000; ++i) gathered->ppu.vram[i] = test::PatternByte(m, i);
    for (const Case& c : cases) {
        for (bool tileBased : {false, true}) {
            for (bool accurate : {false, true}) {
                SwitchPagesOutOfOrder(m);
                ASSERT_EQ(m.ppu.patternTables[0], nullptr) << "out of order: read page by page";
                ASSERT_EQ(m.ppu.patternTables[1], nullptr);
                FillPicture(m, c.ctrl, c.scrollX);
                FillPicture(*gathered, c.ctrl, c.scrollX);
                EXPECT_TRUE(DrawFrame(m, tileBased, accurate) == DrawFrame(*gathered, tileBased, accurate))
                    << "ctrl " << int{c.ctrl} << ", scroll " << int{c.scrollX} << ", tile-based " << tileBased
                    << ", accurate " << accurate;
                const int background = (c.ctrl & kCtrlBackgroundTable) ? 1 : 0;
                EXPECT_EQ(m.ppu.patternTables[background], m.ppu.vram + background * 0x1000)
                    << "the background's table, out of order all frame, gathered";
                for (int i = 0; i < 0x2000; i += 0x155) EXPECT_EQ(test::PatternByte(m, i), gathered->ppu.vram[i]);
            }
        }
    }
    SwitchPagesOutOfOrder(m);
    FillPicture(m, kCtrlTallSprites, 13);

    const std::vector<uint8_t> state = CaptureState(m);
    auto fresh = std::make_unique<Machine>();
    MakeImages(*fresh, 2, 4);
    fresh->cartridge.chrRom = m.cartridge.chrRom;
    SelectMapper(fresh->cartridge, 4);
    RestoreState(*fresh, state.data(), state.size());
    EXPECT_TRUE(DrawFrame(*fresh, false, false) == DrawFrame(m, false, false)) << "the state's picture";
}

// $2007 reaches every page where it lies: CHR ROM pages read from the
// image and ignore writes; CHR RAM (never switched) takes them, both scroll
// models.
TEST_F(Banks, DataPortReadsAndWritesEachPageWhereItLies) {
    for (bool chrRam : {false, true}) {
        for (bool accurate : {false, true}) {
            SCOPED_TRACE(std::string(chrRam ? "CHR RAM" : "CHR ROM") + (accurate ? ", accurate" : ""));
            SwitchPagesOutOfOrder(m);
            if (chrRam) {
                m.cartridge.chrRomBanks = 0;
                ShowVramPatterns(m.cartridge);
                uint8_t page = 9;
                SelectChr1k(m.cartridge, page, 2);  // no CHR ROM: nothing moves
            }
            SetAccurate(m.ppu, accurate);
            m.ppu.ctrl = 0;
            for (int slot = 0; slot < 8; ++slot) {
                const int32_t address = slot * 0x400 + 0x3F7;
                const uint8_t before = test::PatternByte(m, address);
                auto seek = [&] {
                    ReadStatusRegister(m.ppu);  // the $2006 pair starts afresh
                    PpuWriteRegister(m.ppu, 0x2006, static_cast<uint8_t>(address >> 8));
                    PpuWriteRegister(m.ppu, 0x2006, static_cast<uint8_t>(address & 0xFF));
                };
                seek();
                PpuWriteRegister(m.ppu, 0x2007, static_cast<uint8_t>(before ^ 0xA5));
                const uint8_t want = chrRam ? static_cast<uint8_t>(before ^ 0xA5) : before;
                EXPECT_EQ(test::PatternByte(m, address), want) << "slot " << slot;
                seek();
                uint8_t read = PpuReadRegister(m.ppu, 0x2007);
                if (accurate) read = PpuReadRegister(m.ppu, 0x2007);  // the read buffer's byte
                EXPECT_EQ(read, want) << "slot " << slot;
                if (chrRam) {
                    EXPECT_EQ(m.ppu.vram[address], want) << "CHR RAM is vram itself";
                }
            }
        }
    }
}

TEST_F(Banks, Mapper4InversionAppliesToSmallSwitchesOnly) {
    MakeImages(m, 2, 2);
    SelectMapper(m.cartridge, 4);
    m.cartridge.mmc3.chrXor = 4096;
    uint8_t page = 3;
    SelectChr1k(m.cartridge, page, 0);
    EXPECT_EQ(test::PatternByte(m, 0x1000), 3);
    EXPECT_EQ(test::PatternByte(m, 0x13FF), 3);
    EXPECT_EQ(test::PatternByte(m, 0x0000), 0xEE);
    EXPECT_EQ(m.cartridge.slotPages[0], 3) << "the record keeps the slot before the inversion";

    // Changing the inversion moves nothing, and the record still skips page 3.
    m.cartridge.mmc3.chrXor = 0;
    page = 3;
    SelectChr1k(m.cartridge, page, 0);
    EXPECT_EQ(test::PatternByte(m, 0x0000), 0xEE);

    m.cartridge.mmc3.chrXor = 4096;
    uint8_t bank = 1;
    SelectChr8k(m.cartridge, bank);
    EXPECT_EQ(test::PatternByte(m, 0x0000), 8) << "an 8 KB switch ignores the inversion";
    EXPECT_EQ(test::PatternByte(m, 0x1000), 12);
}

TEST_F(Banks, WithoutChrRomSelectionsLeavePatternMemoryAlone) {
    MakeImages(m, 2, 0);
    std::memset(m.ppu.vram, 0x42, 0x2000);
    uint8_t bank = 7;
    SelectChr8k(m.cartridge, bank);
    EXPECT_EQ(bank, 7) << "mask 255";
    bank = 200;
    SelectChr1k(m.cartridge, bank, 3);
    EXPECT_EQ(bank, 200);
    for (int i = 0; i < 0x2000; i += 97) EXPECT_EQ(m.ppu.vram[i], 0x42);
    EXPECT_EQ(m.cartridge.slotPages[3], -1);
}

TEST_F(Banks, NameTableSlotsHaveRecords) {
    MakeImages(m, 2, 2);
    uint8_t page = 4;
    SelectChr1k(m.cartridge, page, 9);
    EXPECT_EQ(m.ppu.vram[0x2400], 4);
    EXPECT_EQ(m.cartridge.slotPages[9], 4);
    InvalidateBankCache(m.cartridge);
    for (int32_t record : m.cartridge.slotPages) EXPECT_EQ(record, -1);
    for (int32_t record : m.cartridge.windowBanks) EXPECT_EQ(record, -1);
}

}  // namespace
}  // namespace tp
