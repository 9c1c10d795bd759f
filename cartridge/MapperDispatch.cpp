// The one entry for cartridge writes, and the bank arrangements of the Reset
// command.
#include "cartridge/MapperDispatch.h"

#include <array>

#include "cartridge/CommandMappers.h"
#include "cartridge/MMC.h"
#include "cartridge/RegisterMappers.h"
#include "cartridge/SimpleMappers.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"

namespace tp {

namespace {

using MapperWrite = void (*)(int32_t address, uint8_t& value);

// Mappers without an entry (0, 5, 18, 118, 160 among those that load)
// ignore their register writes.
constexpr std::array<MapperWrite, 256> kHandlers = [] {
    std::array<MapperWrite, 256> table{};
    table[1] = Mapper1Write;
    table[2] = Mapper2Write;
    table[3] = Mapper3Write;
    table[4] = Mapper4Write;
    table[6] = Mapper6Write;
    table[7] = Mapper7Write;
    table[9] = Mapper9Write;
    table[10] = Mapper9Write;
    table[11] = Mapper11Write;
    table[13] = Mapper13Write;
    table[15] = Mapper15Write;
    table[16] = Mapper16Write;
    table[17] = Mapper17Write;
    table[19] = Mapper19Write;
    table[22] = Mapper22Write;
    table[23] = Mapper23Write;
    table[24] = Mapper24Write;
    table[32] = Mapper32Write;
    table[33] = Mapper33Write;
    table[34] = Mapper34Write;
    table[40] = Mapper40Write;
    table[64] = Mapper64Write;
    table[65] = Mapper65Write;
    table[66] = Mapper66Write;
    table[68] = Mapper68Write;
    table[69] = Mapper69Write;
    table[70] = Mapper2Write;
    table[71] = Mapper71Write;
    table[78] = Mapper78Write;
    table[90] = Mapper90Write;
    table[91] = Mapper91Write;
    return table;
}();

// ---- Reset arrangements ----

void ResetMapper1() {
    mmc1BitCount = 0;
    mmc1Shift = 0;
    mmc1Reg[0] = 0x1F;
    mmc1Reg[1] = mmc1Reg[2] = mmc1Reg[3] = 0;
}

void ResetMapper4Irq() {
    mmc3IrqEnabled = 0;
    mmc3IrqCounter = 0;
    mmc3IrqLatch = 0;
}

// Mapper 40's fixed bank at $6000-$7FFF, copied again.
void Mapper40FixedBank() {
    uint8_t bank = ReduceBankNumber(6);
    sramEnabled = true;
    size_t offset = static_cast<size_t>(bank) * 8192;
    if (offset + 8192 <= prgRom.size()) CopyBytes(sramWindow, prgRom.data() + offset, 8192);
}

void ResetMapper40Irq() {
    mapper40IrqEnabled = 0;
    mapper40IrqCounter = 0;
}

// Steps in this order: before, CHR 0 (chrFirst), PRG, CHR 0 (chrLast), after.
// "CHR 0 if CHR ROM" is plain CHR 0: without CHR ROM a selection copies
// nothing anyway.
struct ResetRow {
    uint8_t mapper;
    void (*before)();
    bool chrFirst;
    uint8_t prg[4];
    bool chrLast;
    void (*after)();
};

constexpr ResetRow kResetRows[] = {
    {0, nullptr, true, {0, 1, 254, 255}, false, nullptr},
    {1, nullptr, true, {0, 1, 254, 255}, false, ResetMapper1},
    {2, nullptr, false, {0, 1, 254, 255}, false, nullptr},
    {3, nullptr, true, {0, 1, 254, 255}, false, nullptr},
    // Plain banks, whatever the PRG mode and registers 6 and 7 hold.
    {4, nullptr, false, {0, 1, 254, 255}, true, ResetMapper4Irq},
    {7, nullptr, false, {0, 1, 2, 3}, false, nullptr},
    // The CHR latches keep their state.
    {9, nullptr, false, {0, 253, 254, 255}, false, nullptr},
    {11, nullptr, false, {0, 1, 2, 3}, true, nullptr},
    {15, nullptr, false, {0, 1, 2, 3}, false, nullptr},
    {16, nullptr, false, {0, 1, 254, 255}, false, nullptr},
    {32, nullptr, false, {0, 1, 254, 255}, false, nullptr},
    {33, nullptr, false, {0, 1, 254, 255}, false, nullptr},
    {34, nullptr, false, {0, 1, 2, 3}, true, nullptr},
    {40, Mapper40FixedBank, false, {252, 253, 254, 255}, true, ResetMapper40Irq},
    {66, nullptr, false, {0, 1, 2, 3}, true, nullptr},
    // Registers, CHR, then the copy: the same banks as PRG before CHR.
    {91, nullptr, false, {254, 255, 254, 255}, true, nullptr},
};

void SelectChrBank0() {
    uint8_t bank = 0;
    SelectChr8k(bank);
}

}  // namespace

void DispatchMapperWrite(int32_t address, uint8_t& value) {
    if (MapperWrite handler = kHandlers[mapperNumber]) handler(address, value);
}

// Bank records are kept: windows that keep their bank are not copied again.
void ApplyResetBanks() {
    for (const ResetRow& row : kResetRows) {
        if (row.mapper != mapperNumber) continue;
        if (row.before) row.before();
        if (row.chrFirst) SelectChrBank0();
        prgBank0 = row.prg[0];
        prgBank1 = row.prg[1];
        prgBank2 = row.prg[2];
        prgBank3 = row.prg[3];
        ApplyPrgBanks();
        if (row.chrLast) SelectChrBank0();
        if (row.after) row.after();
        return;
    }
}

void ResetGame() {
    ApplyResetBanks();
    ResetCpu();
    mirrorXor = mirroring == 1 ? 2048 : 1024;
}

}  // namespace tp
