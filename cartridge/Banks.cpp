// Bank switching: the PRG windows and the 1 KB pattern pages point into the
// image, and records of what each window and slot holds make a switch to the
// bank already there free. The name-table pages some mappers switch are
// copied into vram.
#include "cartridge/Banks.h"

#include "cartridge/Cartridge.h"
#include "cartridge/Mapper.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr int kPrgBankSize = 8192;
constexpr int kChrPageSize = 1024;

// The mask of a CHR selection of pagesPerBank pages, counted in 8 bits.
uint8_t ChrBankMask(const Cartridge& cartridge, int pagesPerBank) {
    uint8_t count = static_cast<uint8_t>(cartridge.chrRomBanks * (8 / pagesPerBank));
    return static_cast<uint8_t>(count - 1);
}

uint8_t* VramPage(Cartridge& cartridge, int slot) { return cartridge.vram + slot * kChrPageSize; }

// The 4 KB pattern table half (0 or 1) after its pages moved: in one piece
// where they lie in order.
void JoinPatternTable(Cartridge& cartridge, int half) {
    const uint8_t* const* pages = cartridge.patternPages + half * 4;
    const uintptr_t first = reinterpret_cast<uintptr_t>(pages[0]);
    bool inOrder = true;
    for (int i = 1; i < 4; ++i) inOrder &= reinterpret_cast<uintptr_t>(pages[i]) == first + i * kChrPageSize;
    cartridge.patternTables[half] = inOrder ? pages[0] : nullptr;
}

// Slot (0-11) shows the page at source: the PPU reads a pattern page where
// it lies; name tables are read from vram, so their pages are copied. The
// pattern-table halves it touched are marked in halves, to be joined once
// all have moved.
void ShowChrPage(Cartridge& cartridge, int slot, const uint8_t* source, int& halves) {
    if (slot < 8) {
        cartridge.patternPages[slot] = source;
        halves |= 1 << (slot / 4);
    } else {
        CopyBytes(VramPage(cartridge, slot), source, kChrPageSize);
    }
}

void JoinPatternTables(Cartridge& cartridge, int halves) {
    if (halves & 1) JoinPatternTable(cartridge, 0);
    if (halves & 2) JoinPatternTable(cartridge, 1);
}

void SelectChr(Cartridge& cartridge, uint8_t& bank, int pagesPerBank, int firstSlot) {
    bank &= ChrBankMask(cartridge, pagesPerBank);
    if (cartridge.chrRomBanks == 0) return;  // CHR RAM: pattern memory keeps what the program wrote
    SwitchChrPages(cartridge, firstSlot, bank * pagesPerBank, pagesPerBank);
}

}  // namespace

void InvalidateBankCache(Cartridge& cartridge) {
    for (int32_t& record : cartridge.windowBanks) record = -1;
    for (int32_t& record : cartridge.slotPages) record = -1;
    cartridge.banksFollowRegisters = false;
}

uint8_t ReduceBankNumber(const Cartridge& cartridge, uint8_t bank) {
    int limit = 2 * cartridge.prgRomBanks;
    if (bank < limit) return bank;
    if (limit == 0) return 0;  // no PRG at all; the loader refuses such images
    // A power of two keeps the bits below it (what the masks below come to).
    if ((limit & (limit - 1)) == 0) return static_cast<uint8_t>(bank & (limit - 1));
    int mask = 255;
    while ((bank & mask) >= limit) mask >>= 1;
    return static_cast<uint8_t>(bank & mask);
}

namespace {

// Window w (its bank reduced) shows a bank other than its record says.
inline void MovePrgWindow(Cartridge& cartridge, int w) {
    const uint8_t bank = cartridge.prgBanks[w];
    size_t offset = static_cast<size_t>(bank) * kPrgBankSize;
    if (offset + kPrgBankSize <= cartridge.prgRom.size()) {
        cartridge.prgWindows[w] = cartridge.prgRom.data() + offset;
        cartridge.prgWindowsMoved |= static_cast<uint8_t>(1 << w);
    }
    cartridge.windowBanks[w] = bank;
    cartridge.prgWindowsSwitched |= static_cast<uint8_t>(1 << w);
}

}  // namespace

void ApplyPrgBanks(Cartridge& cartridge) {
    uint8_t* banks = cartridge.prgBanks;
    for (int w = 0; w < 4; ++w) {
        banks[w] = ReduceBankNumber(cartridge, banks[w]);
        if (cartridge.windowBanks[w] != banks[w]) MovePrgWindow(cartridge, w);
    }
}

void SelectPrg16k(Cartridge& cartridge, uint8_t value) {
    cartridge.prgBanks[0] = static_cast<uint8_t>(2 * value);
    cartridge.prgBanks[1] = static_cast<uint8_t>(cartridge.prgBanks[0] + 1);
    ApplyPrgBanks(cartridge);
}

void ApplyMmc3PrgLayout(Cartridge& cartridge) {
    const Cartridge::Mmc3& mmc3 = cartridge.mmc3;
    uint8_t* banks = cartridge.prgBanks;
    // Register 7 always lies at $A000; the PRG mode swaps register 6 and the
    // second-last bank between $8000 and $C000.
    if (mmc3.prgSwap) {
        banks[0] = 254;
        banks[1] = mmc3.prg7;
        banks[2] = mmc3.prg6;
    } else {
        banks[0] = mmc3.prg6;
        banks[1] = mmc3.prg7;
        banks[2] = 254;
    }
    banks[3] = 255;
    ApplyPrgBanks(cartridge);
}

void SelectChr8k(Cartridge& cartridge, uint8_t& bank) { SelectChr(cartridge, bank, 8, 0); }
void SelectChr4k(Cartridge& cartridge, uint8_t& bank, int half) { SelectChr(cartridge, bank, 4, half * 4); }
void SelectChr2k(Cartridge& cartridge, uint8_t& bank, int quarter) { SelectChr(cartridge, bank, 2, quarter * 2); }
void SelectChr1k(Cartridge& cartridge, uint8_t& bank, int slot) { SelectChr(cartridge, bank, 1, slot); }

uint8_t CopyPrgBankToRam(Cartridge& cartridge, uint8_t bank) {
    bank = ReduceBankNumber(cartridge, bank);
    size_t offset = static_cast<size_t>(bank) * kPrgBankSize;
    if (offset + kPrgBankSize <= cartridge.prgRom.size())
        CopyBytes(cartridge.prgRam, cartridge.prgRom.data() + offset, kPrgBankSize);
    return bank;
}

namespace {

// Whole 4 KB pattern tables (kCount pages from firstSlot, a table's first),
// in order in the image: the pages go at once (those already shown are
// shown again, the same bytes), and each table lies in one piece. False
// when they do not all lie in the image.
template <int kCount>
bool ShowWholeTables(Cartridge& cartridge, int firstSlot, int firstPage) {
    int32_t* records = cartridge.slotPages + firstSlot;
    bool shown = true;
    for (int i = 0; i < kCount; ++i) shown &= records[i] == firstPage + i;
    if (shown) return true;
    const size_t source = static_cast<size_t>(firstPage) * kChrPageSize;
    if (source + kCount * kChrPageSize > cartridge.chrRom.size()) return false;
    const uint8_t* bytes = cartridge.chrRom.data() + source;
    for (int i = 0; i < kCount; ++i) {
        records[i] = firstPage + i;
        cartridge.patternPages[firstSlot + i] = bytes + i * kChrPageSize;
    }
    for (int table = 0; table < kCount / 4; ++table)
        cartridge.patternTables[firstSlot / 4 + table] = bytes + table * 4 * kChrPageSize;
    return true;
}

}  // namespace

void SwitchChrPages(Cartridge& cartridge, int firstSlot, int firstPage, int count) {
    if (firstSlot % 4 == 0) {
        if (count == 4 && firstSlot < 8 && ShowWholeTables<4>(cartridge, firstSlot, firstPage)) return;
        if (count == 8 && firstSlot == 0 && ShowWholeTables<8>(cartridge, 0, firstPage)) return;
    }
    if (count == 1) {  // the 1 KB selections, which mapper 4 makes all the time
        if (cartridge.slotPages[firstSlot] == firstPage) return;
        cartridge.slotPages[firstSlot] = firstPage;
        ShowChrPages(cartridge, firstSlot, firstPage, 1, true);
        return;
    }
    // Mapper 4's inversion applies to 1 and 2 KB selections, also when only
    // part of a larger one changed.
    const bool small = count <= 2;
    int pending = 0;
    int runStart = 0;
    for (int j = 0; j < count; ++j) {
        int slot = firstSlot + j;
        int page = firstPage + j;
        if (cartridge.slotPages[slot] == page) {
            if (pending > 0) ShowChrPages(cartridge, firstSlot + runStart, firstPage + runStart, pending, small);
            pending = 0;
            runStart = j + 1;
        } else {
            ++pending;
            cartridge.slotPages[slot] = page;
        }
    }
    ShowChrPages(cartridge, firstSlot + runStart, firstPage + runStart, pending, small);
}

// A page past the end of the image leaves its slot showing what it showed;
// a larger selection moves only when all of it lies in the image.
void ShowChrPages(Cartridge& cartridge, int slot, int page, int count, bool small) {
    if (count <= 0) return;
    const std::vector<uint8_t>& chrRom = cartridge.chrRom;
    if (cartridge.mapper->invertsSmallChr && small) {
        int halves = 0;
        for (int i = 0; i < count; ++i) {
            size_t source = static_cast<size_t>(page + i) * kChrPageSize;
            size_t target = static_cast<size_t>(((slot + i) * kChrPageSize) ^ cartridge.mmc3.chrXor);
            if (source + kChrPageSize <= chrRom.size() && target + kChrPageSize <= kVideoMemorySize)
                ShowChrPage(cartridge, static_cast<int>(target / kChrPageSize), chrRom.data() + source, halves);
        }
        JoinPatternTables(cartridge, halves);
        return;
    }
    size_t source = static_cast<size_t>(page) * kChrPageSize;
    size_t target = static_cast<size_t>(slot) * kChrPageSize;
    size_t bytes = static_cast<size_t>(count) * kChrPageSize;
    if (source + bytes <= chrRom.size() && target + bytes <= kVideoMemorySize)
        ShowChrBytes(cartridge, slot, chrRom.data() + source, count);
}

void ShowChrBytes(Cartridge& cartridge, int slot, const uint8_t* source, int count) {
    int halves = 0;
    for (int i = 0; i < count; ++i) ShowChrPage(cartridge, slot + i, source + i * kChrPageSize, halves);
    JoinPatternTables(cartridge, halves);
}

void ShowVramPatterns(Cartridge& cartridge) {
    for (int slot = 0; slot < 8; ++slot) cartridge.patternPages[slot] = VramPage(cartridge, slot);
    cartridge.patternTables[0] = VramPage(cartridge, 0);
    cartridge.patternTables[1] = VramPage(cartridge, 4);
}

void GatherPatternsIntoVram(Cartridge& cartridge) {
    for (int slot = 0; slot < 8; ++slot) {
        uint8_t* own = VramPage(cartridge, slot);
        if (cartridge.patternPages[slot] != own) CopyBytes(own, cartridge.patternPages[slot], kChrPageSize);
    }
}

}  // namespace tp
