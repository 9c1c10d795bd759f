// Reading an iNES image into the cartridge state and arranging the mapper's
// power-on banks.
#include "cartridge/Loader.h"

#include <cstring>

#include "cartridge/MMC.h"
#include "cartridge/SimpleMappers.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"
#include "sound/pAPUMidi.h"

namespace tp {

namespace {

enum class Chr { None, Bank0, BothHalves0, LastBank };

void CopyPrgBankToSram(uint8_t bank) {
    size_t offset = static_cast<size_t>(ReduceBankNumber(bank)) * 8192;
    if (offset + 8192 <= prgRom.size()) CopyBytes(sramWindow, prgRom.data() + offset, 8192);
}

void InitMapper1() {
    mmc1Shift = 0;
    mmc1BitCount = 0;
    std::memset(mmc1Reg, 0, sizeof mmc1Reg);
    mmc1Reg[0] = 0x1F;
}
void InitMapper4() {
    mmc3PrgSwap = 0;
    ApplyMmc3PrgLayout();
    mmc3IrqCounter = 0;
    mmc3IrqLatch = 0;
    mmc3IrqEnabled = 0;
}
void InitMmc2Latches() { mmc2Latch0 = mmc2Latch1 = 0xFE; }
void InitMapper13() { mapper13Value = 0; }
void WarnMapper16() {
    ShowMessage("Emulation of this mapper[#16] is barely functional, use at your own risk",
                MessageIcon::Exclamation, "Tinplate v1.4");
}
void InitMapper16() {
    mapper16IrqCounter = 0;
    mapper16IrqEnabled = 0;
    mapperAt6000 = true;
}
void InitMapper17() {
    mapper17IrqCounter = 0;
    mapper17IrqEnabled = 0;
}
void InitMapper24() {
    mapper24IrqCounter = 0;
    mapper24IrqEnabled = 0;
}
void MapperAt6000() { mapperAt6000 = true; }
void Mapper40FixedBank() {
    CopyPrgBankToSram(6);
    sramEnabled = true;
}
void InitMapper40() {
    mapper40IrqEnabled = 0;
    mapper40IrqCounter = 0;
}
void InitMapper64() { mapper64Command = mapper64PrgMode = mapper64ChrMode = 0; }
void EnableSram() { sramEnabled = true; }
void ArrangeMapper78() {
    prgBank2 = 254;
    prgBank3 = 255;
    ApplyPrgBanks();
    uint8_t value = 0;
    Mapper78Write(0, value);
}

// The power-on arrangement of every mapper that loads. A PRG entry of -1
// means the banks are set by the row's own step.
struct Arrangement {
    uint8_t mapper;
    int16_t prg[4];
    Chr chr;
    void (*before)();  // runs before the banks
    void (*after)();   // runs after the banks
};

constexpr int16_t kOwn = -1;
constexpr Arrangement kArrangements[] = {
    {0, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {1, {0, 1, 254, 255}, Chr::Bank0, nullptr, InitMapper1},
    {2, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {3, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {4, {kOwn}, Chr::Bank0, nullptr, InitMapper4},
    {5, {254, 254, 254, 254}, Chr::None, nullptr, nullptr},
    {6, {0, 1, 7, 8}, Chr::Bank0, nullptr, nullptr},
    {7, {0, 1, 2, 3}, Chr::None, nullptr, nullptr},
    {9, {0, 253, 254, 255}, Chr::Bank0, nullptr, InitMmc2Latches},
    {10, {0, 253, 254, 255}, Chr::Bank0, nullptr, InitMmc2Latches},
    {11, {0, 1, 2, 3}, Chr::Bank0, nullptr, nullptr},
    {13, {0, 1, 2, 3}, Chr::BothHalves0, nullptr, InitMapper13},
    {15, {0, 1, 2, 3}, Chr::None, nullptr, nullptr},
    {16, {0, 1, 254, 255}, Chr::None, WarnMapper16, InitMapper16},
    {17, {0, 1, 254, 255}, Chr::None, nullptr, InitMapper17},
    {18, {0, 1, 254, 255}, Chr::None, nullptr, InitMapper17},
    {19, {0, 1, 254, 255}, Chr::LastBank, nullptr, nullptr},
    {22, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {23, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {24, {0, 1, 254, 255}, Chr::None, nullptr, InitMapper24},
    {32, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {33, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {34, {0, 1, 2, 3}, Chr::Bank0, nullptr, MapperAt6000},
    {40, {252, 253, 254, 255}, Chr::Bank0, Mapper40FixedBank, InitMapper40},
    {64, {255, 255, 255, 255}, Chr::Bank0, nullptr, InitMapper64},
    {65, {0, 1, 254, 255}, Chr::None, nullptr, nullptr},
    {66, {0, 1, 2, 3}, Chr::Bank0, nullptr, nullptr},
    {68, {0, 1, 254, 255}, Chr::Bank0, nullptr, EnableSram},
    // Without a bank at $E000 (which has no register) no game could start.
    {69, {0, 1, 254, 255}, Chr::None, nullptr, nullptr},
    {70, {0, 1, 254, 255}, Chr::Bank0, nullptr, nullptr},
    {71, {0, 1, 254, 255}, Chr::None, nullptr, nullptr},
    {78, {kOwn}, Chr::None, nullptr, ArrangeMapper78},
    {90, {252, 253, 254, 255}, Chr::None, nullptr, nullptr},
    {91, {254, 255, 254, 255}, Chr::Bank0, nullptr, MapperAt6000},
    {118, {kOwn}, Chr::Bank0, nullptr, InitMapper4},
    {160, {252, 253, 254, 255}, Chr::None, nullptr, nullptr},
};

const Arrangement* FindArrangement(uint8_t mapper) {
    for (const Arrangement& row : kArrangements)
        if (row.mapper == mapper) return &row;
    return nullptr;
}

void Arrange(const Arrangement& row) {
    if (row.before) row.before();
    if (row.prg[0] != kOwn) {
        prgBank0 = static_cast<uint8_t>(row.prg[0]);
        prgBank1 = static_cast<uint8_t>(row.prg[1]);
        prgBank2 = static_cast<uint8_t>(row.prg[2]);
        prgBank3 = static_cast<uint8_t>(row.prg[3]);
        ApplyPrgBanks();
    }
    if (chrRomBanks != 0) {
        uint8_t bank = 0;
        switch (row.chr) {
            case Chr::None: break;
            case Chr::Bank0: SelectChr8k(bank); break;
            case Chr::BothHalves0: {
                uint8_t second = 0;
                SelectChr4k(bank, 0);
                SelectChr4k(second, 1);
                break;
            }
            case Chr::LastBank:
                bank = static_cast<uint8_t>(chrRomBanks - 1);
                SelectChr8k(bank);
                break;
        }
    }
    if (row.after) row.after();
}

void ReleaseImages() {
    prgRom.clear();
    prgRom.shrink_to_fit();
    chrRom.clear();
    chrRom.shrink_to_fit();
}

// The memories every load and Free ROM clear; the arrays are fixed, so
// releasing them means zeroing them.
void ClearMachineMemory() {
    std::memset(vram, 0, sizeof vram);
    std::memset(cpuRam, 0, sizeof cpuRam);
    std::memset(sramWindow, 0, sizeof sramWindow);
    std::memset(prgWindows, 0, sizeof prgWindows);
    ReleaseImages();
}

void ClearScratchState() {
    irqLatchLow = 0;
    ClearMachineMemory();
    mapperAt6000 = false;
}

}  // namespace

bool LoadRomImage(const std::string& path) {
    ClearScratchState();
    if (!FileExists(path)) {
        ShowMessage("File Not Found.", MessageIcon::Error, "Ironwood");
        return false;
    }
    prgRomBanks = 0;
    chrRomBanks = 0;
    BinaryFile file(path, BinaryFile::Mode::Read);
    // There, but no permission or a failing read: not the cartridge's fault.
    auto unreadable = [&] {
        ShowMessage("The file " + path + " cannot be read.", MessageIcon::Error, "Tinplate");
        ReleaseImages();
        return false;
    };

    uint8_t header[16] = {};
    // A file that ends inside its header is no cartridge, whatever it begins with.
    bool wholeHeader = file.Read(header, sizeof header) == sizeof header;
    if (!file.Good()) return unreadable();
    if (std::memcmp(header, "NES", 3) != 0 || !wholeHeader) {
        ShowMessage("Invalid Header", MessageIcon::Error, "Tinplate");
        return false;
    }
    uint8_t control1 = header[6];
    uint8_t control2 = header[7];
    prgRomBanks = header[4];
    chrRomBanks = header[5];
    mapperNumber = static_cast<uint8_t>((control2 & 0xF0) | (control1 >> 4));
    mirroring = control1 & 1;
    hasTrainer = control1 & 4;
    fourScreen = control1 & 8;
    sramEnabled = (control1 & 2) != 0;
    // A header without PRG banks cannot hold a program.
    if (prgRomBanks == 0) {
        ShowMessage("Invalid Header", MessageIcon::Error, "Tinplate");
        return false;
    }

    if (hasTrainer) {
        uint8_t trainer[512];
        file.Read(trainer, sizeof trainer);
    }
    prgRom.assign(static_cast<size_t>(prgRomBanks) * 16384, 0);
    file.Read(prgRom.data(), prgRom.size());
    chrRom.assign(static_cast<size_t>(chrRomBanks) * 8192, 0);
    if (chrRomBanks != 0) file.Read(chrRom.data(), chrRom.size());
    if (!file.Good()) return unreadable();

    InvalidateBankCache();
    if (mapperNumber == 8) {
        ShowMessage("Set your ROM's Info to Mapper #66[GNROM], as this is Mapper 8", MessageIcon::Error,
                    "Tinplate v1.4");
        return false;
    }
    const Arrangement* row = FindArrangement(mapperNumber);
    if (!row) {
        ShowMessage("Mapper #" + std::to_string(mapperNumber) + " is not supported.", MessageIcon::Error,
                    "Tinplate v1.4");
        ReleaseImages();
        return false;
    }
    Arrange(*row);

    ResetCpu();
    mirrorXor = mirroring == 1 ? 2048 : 1024;
    for (uint8_t& button : joypad1) button = 0x40;
    scanline = 0;
    frameCount = 0;
    cpuPaused = false;
    return true;
}

std::string ExtractRomName(const std::string& path) {
    std::string name = path;
    auto separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name = name.substr(separator + 1);
    auto dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name;
}

bool StartGame(const std::string& path) {
    SilenceAll();
    cpuPaused = false;
    EndAnyMovie();
    romName = ExtractRomName(path);
    if (!LoadRomImage(path)) {
        // The loader has already cleared the machine: a game that was running
        // must not go on over it.
        romRunning = false;
        return false;
    }
    ShowStatus(romName + " loaded");
    romRunning = true;
    ResetPpuRegisters();
    BuildOpcodeTables();
    SelectAutoSpeed();  // a newly loaded game always starts with automatic speed
    ShowStatus(romName + " initialized");
    return true;
}

void ReleaseGameMemory() {
    ClearMachineMemory();
    std::memset(spriteRam, 0, sizeof spriteRam);
    std::memset(joypad1, 0, sizeof joypad1);
}

}  // namespace tp
