// The state layout: sizes, the offset of every field, and reading it back.
#include <cstring>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Where each variable must be stored, written down from the file format
// rather than taken from the program's own table.
struct Spot {
    size_t offset;
    size_t size;
    void* variable;
};

const std::vector<Spot> kBaseSpots = {
    {0, 1, &regA},           {1, 1, &regX},          {2, 1, &regY},           {3, 4, &regPC},
    {7, 4, &effAddr},        {11, 1, &regP},         {12, 1, &regS},          {13, 4, &operandValue},
    {17, 4, &sumValue},      {21, 2, &ppuReadHold},  {23, 8, joypad1},        {31, 1, &joypadIndex},
    {32, 1, &mirroring},     {34, 1, &hasTrainer},   {35, 4, &mirrorXor},     {39, 1, &scrollX},
    {40, 4, &scrollY},       {61, 1, &ppuCtrl},      {62, 1, &ppuMask},       {63, 1, &ppuStatus},
    {64, 4, &spriteAddr},    {68, 4, &ppuAddrHigh},  {72, 4, &ppuAddr},       {76, 2, &ppuLatchFirst},
    {78, 4, &patternBase},   {82, 4, &nameTableBase}, {86, 1, &prgBank0},     {87, 1, &prgBank1},
    {88, 1, &prgBank2},      {89, 1, &prgBank3},     {90, 4, &scanline},      {94, 2048, cpuRam},
    {2142, 8192, sramWindow}, {10334, 16384, vram},  {26718, 256, spriteRam},
};

const std::vector<Spot> kMapper1Spots = {{26974, 5, mmc1Reg}, {26979, 4, &mmc1Shift}, {26983, 4, &mmc1BitCount}};
// 26975 is a reserved byte.
const std::vector<Spot> kMapper4Spots = {
    {26974, 1, &mmc3Command},    {26976, 2, &mmc3ChrXor},  {26978, 1, &mmc3IrqCounter}, {26979, 1, &mmc3IrqLatch},
    {26980, 2, &mmc3IrqEnabled}, {26982, 2, &mmc3PrgSwap}, {26984, 1, &mmc3Prg6},       {26985, 1, &mmc3Prg7},
};

uint8_t Pattern(size_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 251 + 1); }

// Fills every field with bytes derived from its offset and returns the state
// that must come out: distinct values in neighbouring fields, zeros in the
// reserved bytes (which hold what the last restore read into them). The tests run on a little-endian machine, so a variable's
// bytes in memory are its stored bytes.
Bytes FillDistinct(uint8_t mapper, const std::vector<Spot>& mapperSpots) {
    Bytes expected(StateSize(mapper), 0);
    std::vector<Spot> spots = kBaseSpots;
    spots.insert(spots.end(), mapperSpots.begin(), mapperSpots.end());
    for (const Spot& spot : spots) {
        for (size_t i = 0; i < spot.size; ++i) expected[spot.offset + i] = Pattern(spot.offset + i);
        std::memcpy(spot.variable, expected.data() + spot.offset, spot.size);
    }
    SelectMapper(mapper);
    expected[33] = mapper;
    return expected;
}

TEST(StateLayout, SizeDependsOnTheMapper) {
    const std::pair<int, size_t> sizes[] = {
        {0, 26974},  {1, 26987},  {4, 26986},  {2, 26974},  {9, 26978},  {10, 26978}, {13, 26975}, {15, 26976},
        {16, 26980}, {17, 26980}, {19, 26980}, {24, 26977}, {32, 26975}, {40, 26976}, {64, 26977}, {66, 26974},
    };
    for (auto [mapper, size] : sizes) {
        SelectMapper(static_cast<uint8_t>(mapper));
        EXPECT_EQ(CaptureState().size(), size) << "mapper " << mapper;
        EXPECT_EQ(StateSize(static_cast<uint8_t>(mapper)), size) << "mapper " << mapper;
    }
}

TEST(StateLayout, EveryFieldIsStoredAtItsOffset) {
    const std::pair<uint8_t, const std::vector<Spot>*> mappers[] = {
        {0, nullptr}, {1, &kMapper1Spots}, {4, &kMapper4Spots}};
    for (auto [mapper, spots] : mappers) {
        SCOPED_TRACE(static_cast<int>(mapper));
        Bytes expected = FillDistinct(mapper, spots ? *spots : std::vector<Spot>{});
        Bytes state = CaptureState();
        ASSERT_EQ(state.size(), expected.size());
        for (size_t offset = 0; offset < state.size(); ++offset) {
            bool reserved = (offset >= 44 && offset < 61) || (mapper == 4 && offset == 26975);
            if (!reserved) {
                ASSERT_EQ(state[offset], expected[offset]) << "offset " << offset;
            }
        }
    }
    // Integers little-endian, Booleans in 16 bits.
    regPC = 0x0001C0DE;
    ppuLatchFirst = -1;
    Bytes state = CaptureState();
    EXPECT_EQ(Bytes(state.begin() + 3, state.begin() + 7), (Bytes{0xDE, 0xC0, 0x01, 0x00}));
    EXPECT_EQ(Bytes(state.begin() + 76, state.begin() + 78), (Bytes{0xFF, 0xFF}));
}

// Reading back: every field comes back from its offset, the PRG windows
// follow the restored registers, and no CHR record survives.
TEST(StateLayout, RestoreReadsEveryFieldBack) {
    PrepareMachine();
    TempDir dir;
    const std::pair<uint8_t, const std::vector<Spot>*> mappers[] = {
        {0, nullptr}, {1, &kMapper1Spots}, {4, &kMapper4Spots}};
    for (auto [mapper, spots] : mappers) {
        SCOPED_TRACE(static_cast<int>(mapper));
        ASSERT_TRUE(StartForTest(WriteNumberedImage(dir, 8, 4, mapper)));
        Bytes state = FillDistinct(mapper, spots ? *spots : std::vector<Spot>{});
        const uint8_t banks[4] = {3, 5, 7, 15};
        std::memcpy(state.data() + 86, banks, 4);
        for (int32_t& record : loadedChrPage) record = 2;

        Bytes zeros(state.size(), 0);
        zeros[33] = mapper;
        RestoreState(zeros.data(), zeros.size());
        RestoreState(state.data(), state.size());

        EXPECT_EQ(CaptureState(), state);
        EXPECT_EQ(static_cast<uint32_t>(regPC), Pattern(3) | Pattern(4) << 8 | Pattern(5) << 16 | uint32_t{Pattern(6)} << 24);
        EXPECT_EQ(cpuRam[0], Pattern(94));
        for (int w = 0; w < 4; ++w) EXPECT_EQ(prgWindows[w][100], banks[w]) << "window " << w;
        for (int32_t record : loadedChrPage) EXPECT_EQ(record, -1);
    }
}

TEST(StateLayout, Mapper24StoresItsCounterTwiceAndTheSecondWins) {
    PrepareMachine();
    TempDir dir;
    ASSERT_TRUE(StartForTest(WriteNumberedImage(dir, 8, 4, 24)));
    mapper24IrqCounter = 0x11;
    mapper24IrqEnabled = 0x22;
    Bytes state = CaptureState();
    ASSERT_EQ(state.size(), 26977u);
    EXPECT_EQ(Bytes(state.begin() + 26974, state.end()), (Bytes{0x11, 0x22, 0x11}));

    state[26976] = 0x33;
    RestoreState(state.data(), state.size());
    EXPECT_EQ(mapper24IrqCounter, 0x33);
    EXPECT_EQ(mapper24IrqEnabled, 0x22);
}

}  // namespace
}  // namespace tp::test
