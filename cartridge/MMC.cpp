// Bank switching: banks are copied into fixed windows, and records of what
// each window holds make a switch to the bank already there free.
#include "cartridge/MMC.h"

#include "cartridge/Mapper.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr int kPrgBankSize = 8192;
constexpr int kChrPageSize = 1024;

constexpr uint8_t* kPrgBankRegisters[4] = {&prgBank0, &prgBank1, &prgBank2, &prgBank3};

// The mask of a CHR selection of pagesPerBank pages, counted in 8 bits.
uint8_t ChrBankMask(int pagesPerBank) {
    // Example: 4 CHR banks taken as 1 KB pages count 32, so the mask is 31. With 32 banks the
    // count of 256 wraps to 0, and subtracting 1 gives 255, which keeps all eight bits.
    uint8_t count = static_cast<uint8_t>(chrRomBanks * (8 / pagesPerBank));
    return static_cast<uint8_t>(count - 1);
}

void SelectChr(uint8_t& bank, int pagesPerBank, int firstSlot) {
    // The caller's register is masked even when there is no CHR ROM; the count is then 0 and the
    // mask 255, so its value stays.
    bank &= ChrBankMask(pagesPerBank);
    if (chrRomBanks == 0) return;  // CHR RAM: pattern memory keeps what the program wrote
    SwitchChrPages(firstSlot, bank * pagesPerBank, pagesPerBank);
}

}  // namespace

void InvalidateBankCache() {
    // -1 equals no bank or page number, so the next selection of each window copies even if it
    // names the same bank as before.
    for (int32_t& record : loadedPrgBank) record = -1;
    for (int32_t& record : loadedChrPage) record = -1;
}

uint8_t ReduceBankNumber(uint8_t bank) {
    int limit = 2 * prgRomBanks;
    if (bank < limit) return bank;
    if (limit == 0) return 0;  // no PRG at all; the loader refuses such images
    // The mask loses its top bit until the number fits: with 8 PRG banks the limit is 16, so 254
    // becomes 14 and 255 becomes 15.
    int mask = 255;
    while ((bank & mask) >= limit) mask >>= 1;
    return static_cast<uint8_t>(bank & mask);
}

uint8_t& PrgBank(int window) { return *kPrgBankRegisters[window]; }

void ApplyPrgBanks() {
    for (int w = 0; w < 4; ++w) {
        uint8_t& bank = PrgBank(w);
        // The reduced number goes back into the register, so the record compares real banks: 254
        // and 14 count as the same one in a 16-bank image.
        bank = ReduceBankNumber(bank);
        if (loadedPrgBank[w] != bank) {
            size_t offset = static_cast<size_t>(bank) * kPrgBankSize;
            if (offset + kPrgBankSize <= prgRom.size()) CopyBytes(prgWindows[w], prgRom.data() + offset, kPrgBankSize);
            loadedPrgBank[w] = bank;
        }
    }
}

void SelectPrg16k(uint8_t value) {
    // A 16 KB bank is two neighbouring 8 KB banks: value 3 gives 6 and 7. The upper two windows
    // keep their registers.
    prgBank0 = static_cast<uint8_t>(2 * value);
    prgBank1 = static_cast<uint8_t>(prgBank0 + 1);
    ApplyPrgBanks();
}

void ApplyMmc3PrgLayout() {
    // The swap exchanges windows 0 and 2; 254 and 255 rely on ReduceBankNumber to bring them into
    // the image.
    if (mmc3PrgSwap) {
        prgBank0 = 254;
        prgBank1 = mmc3Prg6;
        prgBank2 = mmc3Prg7;
    } else {
        prgBank0 = mmc3Prg6;
        prgBank1 = mmc3Prg7;
        prgBank2 = 254;
    }
    prgBank3 = 255;
    ApplyPrgBanks();
}

void SelectChr8k(uint8_t& bank) { SelectChr(bank, 8, 0); }
void SelectChr4k(uint8_t& bank, int half) { SelectChr(bank, 4, half * 4); }
void SelectChr2k(uint8_t& bank, int quarter) { SelectChr(bank, 2, quarter * 2); }
void SelectChr1k(uint8_t& bank, int slot) { SelectChr(bank, 1, slot); }

uint8_t CopyPrgBankToSram(uint8_t bank) {
    bank = ReduceBankNumber(bank);
    size_t offset = static_cast<size_t>(bank) * kPrgBankSize;
    if (offset + kPrgBankSize <= prgRom.size()) CopyBytes(sramWindow, prgRom.data() + offset, kPrgBankSize);
    return bank;
}

void SwitchChrPages(int firstSlot, int firstPage, int count) {
    // Mapper 4's inversion applies to 1 and 2 KB selections, also when only
    // part of a larger one changed.
    const bool small = count <= 2;
    int pending = 0;
    int runStart = 0;
    // Neighbouring pages that differ from their records are gathered into one copy. If only slot 2
    // of 0-7 is current, slots 0-1 are copied on reaching it and 3-7 after the loop.
    for (int j = 0; j < count; ++j) {
        int slot = firstSlot + j;
        int page = firstPage + j;
        if (loadedChrPage[slot] == page) {
            if (pending > 0) CopyChrPages(firstSlot + runStart, firstPage + runStart, pending, small);
            pending = 0;
            runStart = j + 1;
        } else {
            ++pending;
            loadedChrPage[slot] = page;
        }
    }
    CopyChrPages(firstSlot + runStart, firstPage + runStart, pending, small);
}

void CopyChrPages(int slot, int page, int count, bool small) {
    if (count <= 0) return;
    if (loadedMapper->invertsSmallChr && small) {
        for (int i = 0; i < count; ++i) {
            size_t source = static_cast<size_t>(page + i) * kChrPageSize;
            // With an XOR of 4096, slot 1 lands at 5120, the place of slot 5; the records still
            // use the slot number before inversion.
            size_t target = static_cast<size_t>(((slot + i) * kChrPageSize) ^ mmc3ChrXor);
            if (source + kChrPageSize <= chrRom.size() && target + kChrPageSize <= sizeof vram)
                CopyBytes(vram + target, chrRom.data() + source, kChrPageSize);
        }
        return;
    }
    size_t source = static_cast<size_t>(page) * kChrPageSize;
    size_t target = static_cast<size_t>(slot) * kChrPageSize;
    size_t bytes = static_cast<size_t>(count) * kChrPageSize;
    if (source + bytes <= chrRom.size() && target + bytes <= sizeof vram)
        CopyBytes(vram + target, chrRom.data() + source, bytes);
}

}  // namespace tp
