// A numbered cartridge of any mapper and size, CPU writes to it, and what
// then sits in each PRG window and CHR slot. Banks and pages of the image
// carry their own number, so a window or slot names what is mapped there.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/Banks.h"
#include "cartridge/Loader.h"
#include "machine/Bus.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"
#include "support/TestSupport.h"

namespace tp::test {

constexpr int kAny = -1;   // a column the case does not check
constexpr int kMixed = -2; // a window or slot whose first and last bytes differ

using Writes = std::vector<std::pair<int32_t, int>>;

// Mapper 1's serial port: five writes of one bit each, bit 0 first.
inline Writes Serial(int32_t address, int value) {
    Writes writes;
    for (int bit = 0; bit < 5; ++bit) writes.push_back({address, (value >> bit) & 1});
    return writes;
}
inline Writes Join(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class MapperTest : public test::MachineTest {
protected:
    void SetUp() override { CaptureMessages(); }

    // A load keeps the registers of some mappers from the image before (as
    // the real loader does); each case starts from the program-start values.
    void Load(int prgUnits, int chrUnits, int mapper, uint8_t control1Low = 0) {
        m.cartridge.mmc3.prg6 = m.cartridge.mmc3.prg7 = m.cartridge.mmc3.command = 0;
        m.cartridge.mmc3.chrXor = 0;
        m.cartridge.mmc2.chrB000 = m.cartridge.mmc2.chrC000 = m.cartridge.mmc2.chrD000 = m.cartridge.mmc2.chrE000 = 0;
        m.cartridge.mapper32Control = m.cartridge.mapper69Command = 0;
        m.cartridge.prgBanks[0] = m.cartridge.prgBanks[1] = m.cartridge.prgBanks[2] = m.cartridge.prgBanks[3] = 0;
        std::string path = dir.File("numbered.nes");
        WriteFile(path, NumberedImage(prgUnits, chrUnits, mapper, control1Low));
        ASSERT_TRUE(LoadGame(m, path)) << "mapper " << mapper;
    }

    void Write(const Writes& writes) {
        for (auto [address, value] : writes) CpuWrite(m, address, static_cast<uint8_t>(value));
    }

    // A tile the PPU fetches, as the loaded mapper's CHR latch is told of it.
    void TellLatch(uint8_t tile, bool upperHalf) {
        if (ChrLatch latch = m.cartridge.mapper->chrLatch) latch(m.cartridge, tile, upperHalf);
    }

    // The bank number in window w, read at both ends of the window.
    int WindowBank(int w) {
        return m.cartridge.prgWindows[w][0] == m.cartridge.prgWindows[w][8191] ? m.cartridge.prgWindows[w][0] : kMixed;
    }
    std::vector<int> Windows() { return {WindowBank(0), WindowBank(1), WindowBank(2), WindowBank(3)}; }

    // The page number in 1 KB slot s of video memory (8-11: name tables), as
    // the PPU reads it.
    int SlotPage(int s) {
        const uint8_t* p = s < 8 ? PatternBytes(m.ppu, s * 1024) : m.ppu.vram + s * 1024;
        return p[0] == p[1023] ? p[0] : kMixed;
    }
    std::vector<int> Slots(int count = 8) {
        std::vector<int> pages;
        for (int s = 0; s < count; ++s) pages.push_back(SlotPage(s));
        return pages;
    }

    TempDir dir;
};

// One case of a table: a fresh numbered image, writes, and what must then
// be mapped.
struct BankCase {
    const char* what;
    int mapper, prgUnits, chrUnits;
    Writes writes;
    std::vector<int> prg = {};  // banks in the four windows; empty: not checked
    std::vector<int> chr = {};  // pages in slots 0-7 (or 0-11); empty: not checked
    int mirroringValue = kAny;
    int mirrorXorValue = kAny;
    int sramBank = kAny;  // the bank copied into cartridge RAM
};

class MapperBanks : public MapperTest {
protected:
    void Run(const std::vector<BankCase>& cases) {
        for (const BankCase& c : cases) {
            SCOPED_TRACE(c.what);
            Load(c.prgUnits, c.chrUnits, c.mapper);
            Write(c.writes);
            if (!c.prg.empty()) {
                EXPECT_EQ(Windows(), c.prg);
            }
            if (!c.chr.empty()) {
                EXPECT_EQ(Slots(static_cast<int>(c.chr.size())), c.chr);
            }
            if (c.mirroringValue != kAny) {
                EXPECT_EQ(m.cartridge.mirroring, c.mirroringValue);
            }
            if (c.mirrorXorValue != kAny) {
                EXPECT_EQ(m.cartridge.mirrorXor, c.mirrorXorValue);
            }
            if (c.sramBank != kAny) {
                EXPECT_EQ(m.cartridge.prgRam[0], c.sramBank);
                EXPECT_EQ(m.cartridge.prgRam[8191], c.sramBank);
            }
        }
    }
};

}  // namespace tp::test
