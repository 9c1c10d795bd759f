// Reading an iNES image into the cartridge state and arranging the mapper's
// power-on banks.
#include "cartridge/Loader.h"

#include <cstring>
#include <filesystem>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"

namespace tp {

namespace {

void SelectPowerOnChr(PowerOnChr chr) {
    if (chrRomBanks == 0) return;  // CHR RAM: the pattern tables keep their zeros
    uint8_t bank = 0;
    switch (chr) {
        case PowerOnChr::None: break;
        case PowerOnChr::Bank0: SelectChr8k(bank); break;
        case PowerOnChr::BothHalves0: {
            uint8_t second = 0;
            SelectChr4k(bank, 0);
            SelectChr4k(second, 1);
            break;
        }
        case PowerOnChr::LastBank:
            bank = static_cast<uint8_t>(chrRomBanks - 1);
            SelectChr8k(bank);
            break;
    }
}

void Arrange(const MapperRecord& mapper) {
    const PowerOnArrangement& powerOn = mapper.powerOn;
    if (powerOn.before) powerOn.before();
    if (powerOn.prg[0] != kNoBanks) {
        for (int w = 0; w < 4; ++w) PrgBank(w) = static_cast<uint8_t>(powerOn.prg[w]);
        ApplyPrgBanks();
    }
    SelectPowerOnChr(powerOn.chr);
    if (powerOn.after) powerOn.after();
    mapperAt6000 = mapper.writes6000 == Writes6000::ToMapper;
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
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        ShowMessage("File Not Found.", MessageIcon::Error, "Tinplate");
        return false;
    }
    // A folder, a device or a pipe is there, but no cartridge file; a pipe
    // would also keep the program waiting for ever.
    if (!std::filesystem::is_regular_file(status)) {
        namespace fs = std::filesystem;
        const char* what = fs::is_directory(status)                                     ? "a folder"
                           : fs::is_character_file(status) || fs::is_block_file(status) ? "a device"
                           : fs::is_fifo(status)                                        ? "a pipe"
                                                                                        : "not a plain file";
        ShowMessage("Cannot load " + path + ": it is " + what + ".", MessageIcon::Error, "Tinplate");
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
    const MapperRecord* mapper = SelectMapper(static_cast<uint8_t>((control2 & 0xF0) | (control1 >> 4)));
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
    // Number 8 is refused with a hint to number the image 66 instead; its
    // header fields and images stay.
    if (mapperNumber == 8) {
        ShowMessage("Set your ROM's Info to Mapper #66[GNROM], as this is Mapper 8", MessageIcon::Error, "Tinplate");
        return false;
    }
    if (!mapper) {
        ShowMessage("Mapper #" + std::to_string(mapperNumber) + " is not supported.", MessageIcon::Error, "Tinplate");
        ReleaseImages();
        return false;
    }
    Arrange(*mapper);

    ResetCpu();
    mirrorXor = mirroring == 1 ? 2048 : 1024;
    for (uint8_t& button : joypad1) button = kButtonReleased;
    scanline = 0;
    frameCount = 0;
    cpuPaused = false;
    return true;
}

std::string ExtractRomName(const std::string& path) {
    std::string name = path;
    auto separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name = name.substr(separator + 1);
    // Only the extension goes, so "Super Mario Bros. 2 (USA)" and "... 3
    // (USA)" keep files of their own. A name that merely starts with a dot
    // has no extension.
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

void ReleaseGameMemory() {
    ClearMachineMemory();
    std::memset(spriteRam, 0, sizeof spriteRam);
    std::memset(joypad1, 0, sizeof joypad1);
}

}  // namespace tp
