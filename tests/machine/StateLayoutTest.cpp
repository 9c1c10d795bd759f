// The state layout: sizes, the offset of every field, and reading it back.
#include <cstring>

#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Where each variable must be stored, written down from the file format
// rather than taken from the program's own table.
struct Spot {
    // Counted from the first byte of what CaptureState returns.
    size_t offset;
    // Bytes in the state and also in memory: FillDistinct copies this many straight into the
    // variable, so a size larger than the variable would overwrite its neighbours.
    size_t size;
    // Points into the Machine the list was built from, so the list is of use only while that
    // machine exists.
    void* variable;
};

// The fields every mapper's state begins with. Two gaps are deliberate: byte 33 holds the mapper
// number, which FillDistinct sets through SelectMapper, and bytes 46 to 60 are reserved. The last
// field ends at 26718 + 256 = 26974, where the fields of the mapper start.
std::vector<Spot> BaseSpots(Machine& m) {
    Cpu& cpu = m.cpu;
    Ppu& ppu = m.ppu;
    Cartridge& cartridge = m.cartridge;
    return {
        {0, 1, &cpu.a},                   {1, 1, &cpu.x},                 {2, 1, &cpu.y},
        {3, 4, &cpu.pc},                  {7, 4, &cpu.effectiveAddress},  {11, 1, &cpu.p},
        {12, 1, &cpu.s},                  {13, 4, &cpu.operandValue},     {17, 4, &cpu.sumValue},
        {21, 2, &ppu.holdNextRead},       {23, 8, m.joypad.buttons},      {31, 1, &m.joypad.index},
        {32, 1, &cartridge.mirroring},    {34, 1, &cartridge.hasTrainer}, {35, 4, &cartridge.mirrorXor},
        {39, 1, &ppu.scrollX},            {40, 4, &ppu.scrollY},          {44, 1, &m.joypad2.pressed},
        {45, 1, &m.joypad2.shift},        {61, 1, &ppu.ctrl},
        {62, 1, &ppu.mask},               {63, 1, &ppu.status},           {64, 4, &ppu.spriteAddress},
        {68, 4, &ppu.addressHigh},        {72, 4, &ppu.address},          {76, 2, &ppu.firstWrite},
        {78, 4, &ppu.patternBase},        {82, 4, &ppu.nameTableBase},    {86, 1, &cartridge.prgBanks[0]},
        {87, 1, &cartridge.prgBanks[1]},  {88, 1, &cartridge.prgBanks[2]}, {89, 1, &cartridge.prgBanks[3]},
        {90, 4, &ppu.scanline},           {94, 2048, cpu.ram},            {2142, 8192, cartridge.prgRam},
        {10334, 16384, ppu.vram},         {26718, 256, ppu.spriteRam},
    };
}

// Thirteen bytes follow the base fields: 26974 + 5 + 4 + 4 = 26987, the size the first test
// expects for mapper 1.
std::vector<Spot> Mapper1Spots(Machine& m) {
    Cartridge::Mmc1& mmc1 = m.cartridge.mmc1;
    return {{26974, 5, mmc1.registers}, {26979, 4, &mmc1.shift}, {26983, 4, &mmc1.bitCount}};
}
// 26975 is a reserved byte.
std::vector<Spot> Mapper4Spots(Machine& m) {
    Cartridge::Mmc3& mmc3 = m.cartridge.mmc3;
    return {
        {26974, 1, &mmc3.command},    {26976, 2, &mmc3.chrXor},  {26978, 1, &mmc3.irqCounter},
        {26979, 1, &mmc3.irqLatch},   {26980, 2, &mmc3.irqEnabled}, {26982, 2, &mmc3.prgSwap},
        {26984, 1, &mmc3.prg6},       {26985, 1, &mmc3.prg7},
    };
}
// For mapper 0, whose state ends with the base fields; it takes a Machine only to fit the tables
// of function pointers.
std::vector<Spot> NoSpots(Machine&) { return {}; }

// Neighbouring offsets differ by 7 or 8, so a field shifted by one byte shows. The division keeps
// the pattern from repeating every 256 bytes: offset 0 gives 1, offset 256 gives 2.
uint8_t Pattern(size_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 251 + 1); }

// Fills every field with bytes derived from its offset and returns the state
// that must come out: distinct values in neighbouring fields, zeros in the
// reserved bytes (which hold what the last restore read into them). The
// tests run on a little-endian machine, so a variable's bytes in memory are
// its stored bytes.
Bytes FillDistinct(Machine& m, uint8_t mapper, const std::vector<Spot>& mapperSpots) {
    Bytes expected(StateSize(mapper), 0);
    std::vector<Spot> spots = BaseSpots(m);
    spots.insert(spots.end(), mapperSpots.begin(), mapperSpots.end());
    for (const Spot& spot : spots) {
        for (size_t i = 0; i < spot.size; ++i) expected[spot.offset + i] = Pattern(spot.offset + i);
        std::memcpy(spot.variable, expected.data() + spot.offset, spot.size);
    }
    // The mapper number is in no spot list, so its expected byte is written separately.
    SelectMapper(m.cartridge, mapper);
    expected[33] = mapper;
    return expected;
}

class StateLayout : public test::MachineTest {};

TEST_F(StateLayout, SizeDependsOnTheMapper) {
    // Pairs of mapper and size in bytes; whatever exceeds 26974 belongs to the mapper.
    const std::pair<int, size_t> sizes[] = {
        {0, 26974},  {1, 26987},  {4, 26986},  {2, 26974},  {9, 26978},  {10, 26978}, {13, 26975}, {15, 26976},
        {16, 26980}, {17, 26980}, {19, 26980}, {24, 26977}, {32, 26975}, {40, 26976}, {64, 26977}, {66, 26974},
    };
    for (auto [mapper, size] : sizes) {
        SelectMapper(m.cartridge, static_cast<uint8_t>(mapper));
        EXPECT_EQ(CaptureState(m).size(), size) << "mapper " << mapper;
        EXPECT_EQ(StateSize(static_cast<uint8_t>(mapper)), size) << "mapper " << mapper;
    }
}

TEST_F(StateLayout, EveryFieldIsStoredAtItsOffset) {
    const std::pair<uint8_t, std::vector<Spot> (*)(Machine&)> mappers[] = {
        {0, NoSpots}, {1, Mapper1Spots}, {4, Mapper4Spots}};
    for (auto [mapper, spots] : mappers) {
        SCOPED_TRACE(static_cast<int>(mapper));
        // The machine is not reset between mappers; each pass overwrites all the listed fields.
        Bytes expected = FillDistinct(m, mapper, spots(m));
        Bytes state = CaptureState(m);
        // Must stop the test on a mismatch, as the loop below indexes both buffers by the size of
        // one.
        ASSERT_EQ(state.size(), expected.size());
        for (size_t offset = 0; offset < state.size(); ++offset) {
            // Byte 26975 is skipped for mapper 4 alone: under mapper 1 it is the second of the
            // registers and has to match.
            bool reserved = (offset >= 46 && offset < 61) || (mapper == 4 && offset == 26975);
            if (!reserved) {
                ASSERT_EQ(state[offset], expected[offset]) << "offset " << offset;
            }
        }
    }
    // Integers little-endian, Booleans in 16 bits.
    m.cpu.pc = 0x0001C0DE;
    m.ppu.firstWrite = -1;
    Bytes state = CaptureState(m);
    EXPECT_EQ(Bytes(state.begin() + 3, state.begin() + 7), (Bytes{0xDE, 0xC0, 0x01, 0x00}));
    EXPECT_EQ(Bytes(state.begin() + 76, state.begin() + 78), (Bytes{0xFF, 0xFF}));
}

// Reading back: every field comes back from its offset, the PRG windows
// follow the restored registers, and no CHR record survives.
TEST_F(StateLayout, RestoreReadsEveryFieldBack) {
    PrepareMachine(m);
    TempDir dir;
    const std::pair<uint8_t, std::vector<Spot> (*)(Machine&)> mappers[] = {
        {0, NoSpots}, {1, Mapper1Spots}, {4, Mapper4Spots}};
    for (auto [mapper, spots] : mappers) {
        SCOPED_TRACE(static_cast<int>(mapper));
        // A loaded image is needed here because the PRG windows are read through below.
        ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 8, 4, mapper)));
        Bytes state = FillDistinct(m, mapper, spots(m));
        const uint8_t banks[4] = {3, 5, 7, 15};
        // The pattern would give bank numbers such as 91 for byte 86, so real ones replace it, in
        // the stored state only; the machine gets them from the restore.
        std::memcpy(state.data() + 86, banks, 4);
        // Any value but -1 will do, so that the check at the end proves the restore cleared the
        // records.
        for (int32_t& record : m.cartridge.slotPages) record = 2;

        Bytes zeros(state.size(), 0);
        zeros[33] = mapper;
        // Wipes what FillDistinct left in the machine; otherwise a field the restore skipped would
        // still hold the right value and pass. The mapper byte stays, so both states are of the
        // same mapper.
        RestoreState(m, zeros.data(), zeros.size());
        RestoreState(m, state.data(), state.size());

        EXPECT_EQ(CaptureState(m), state);
        // Comparing captures alone would miss a field written and read at the same wrong offset,
        // so a few variables are checked directly. Bytes 3 to 6 are 0x16, 0x1D, 0x24 and 0x2B,
        // which makes 0x2B241D16.
        EXPECT_EQ(static_cast<uint32_t>(m.cpu.pc),
                  Pattern(3) | Pattern(4) << 8 | Pattern(5) << 16 | uint32_t{Pattern(6)} << 24);
        EXPECT_EQ(m.cpu.ram[0], Pattern(94));
        // Each bank of the numbered image holds its own number at byte 100, so the byte read tells
        // which bank the window shows.
        for (int w = 0; w < 4; ++w) EXPECT_EQ(m.cartridge.prgWindows[w][100], banks[w]) << "window " << w;
        for (int32_t record : m.cartridge.slotPages) EXPECT_EQ(record, -1);
    }
}

TEST_F(StateLayout, Mapper24StoresItsCounterTwiceAndTheSecondWins) {
    PrepareMachine(m);
    TempDir dir;
    ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 8, 4, 24)));
    m.cartridge.mapper24IrqCounter = 0x11;
    m.cartridge.mapper24IrqEnabled = 0x22;
    Bytes state = CaptureState(m);
    ASSERT_EQ(state.size(), 26977u);
    EXPECT_EQ(Bytes(state.begin() + 26974, state.end()), (Bytes{0x11, 0x22, 0x11}));

    // Only the second copy changes; byte 26974 still says 0x11, so reading 0x33 back shows which
    // copy counts.
    state[26976] = 0x33;
    RestoreState(m, state.data(), state.size());
    EXPECT_EQ(m.cartridge.mapper24IrqCounter, 0x33);
    EXPECT_EQ(m.cartridge.mapper24IrqEnabled, 0x22);
}

}  // namespace
}  // namespace tp::test
