// Reading an iNES image into the cartridge state and arranging the mapper's
// power-on banks.
#include "cartridge/Loader.h"

#include <cstring>
#include <filesystem>

#include "cartridge/Cartridge.h"
#include "cartridge/Banks.h"
#include "cartridge/Mapper.h"
#include "platform/Platform.h"

namespace tp {

namespace {

void SelectPowerOnChr(Cartridge& cartridge, PowerOnChr chr) {
    if (cartridge.chrRomBanks == 0) return;  // CHR RAM: the pattern tables keep their zeros
    uint8_t bank = 0;
    switch (chr) {
        case PowerOnChr::None: break;
        case PowerOnChr::Bank0: SelectChr8k(cartridge, bank); break;
        case PowerOnChr::BothHalves0: {
            uint8_t second = 0;
            SelectChr4k(cartridge, bank, 0);
            SelectChr4k(cartridge, second, 1);
            break;
        }
        case PowerOnChr::LastBank:
            bank = static_cast<uint8_t>(cartridge.chrRomBanks - 1);
            SelectChr8k(cartridge, bank);
            break;
    }
}

void Arrange(Cartridge& cartridge, const MapperRecord& mapper) {
    const PowerOnArrangement& powerOn = mapper.powerOn;
    if (powerOn.before) powerOn.before(cartridge);
    if (powerOn.prg[0] != kNoBanks) {
        for (int w = 0; w < 4; ++w) cartridge.prgBanks[w] = static_cast<uint8_t>(powerOn.prg[w]);
        ApplyPrgBanks(cartridge);
    }
    SelectPowerOnChr(cartridge, powerOn.chr);
    if (powerOn.after) powerOn.after(cartridge);
    cartridge.mapperAt6000 = mapper.writes6000 == Writes6000::ToMapper;
}

// The PRG windows and the pattern tables show memory of their own again, so
// that none points into a released image.
void ShowOwnMemory(Cartridge& cartridge) {
    for (int w = 0; w < 4; ++w) cartridge.prgWindows[w] = cartridge.prgWindowMemory[w];
    cartridge.prgWindowsMoved = 0x0F;
    if (cartridge.vram) ShowVramPatterns(cartridge);
}

void ReleaseImages(Cartridge& cartridge) {
    ShowOwnMemory(cartridge);
    cartridge.prgRom.clear();
    cartridge.prgRom.shrink_to_fit();
    cartridge.chrRom.clear();
    cartridge.chrRom.shrink_to_fit();
}

}  // namespace

void ClearCartridgeMemory(Cartridge& cartridge) {
    std::memset(cartridge.prgRam, 0, sizeof cartridge.prgRam);
    std::memset(cartridge.prgWindowMemory, 0, sizeof cartridge.prgWindowMemory);
    ReleaseImages(cartridge);
}

bool LoadCartridge(Cartridge& cartridge, const std::string& path) {
    cartridge.irqLatchLow = 0;
    cartridge.hasBattery = false;
    ClearCartridgeMemory(cartridge);
    cartridge.mapperAt6000 = false;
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
    cartridge.prgRomBanks = 0;
    cartridge.chrRomBanks = 0;
    BinaryFile file(path, BinaryFile::Mode::Read);
    // There, but no permission or a failing read: not the cartridge's fault.
    auto unreadable = [&] {
        ShowMessage("The file " + path + " cannot be read.", MessageIcon::Error, "Tinplate");
        ReleaseImages(cartridge);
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
    cartridge.prgRomBanks = header[4];
    cartridge.chrRomBanks = header[5];
    const MapperRecord* mapper = SelectMapper(cartridge, static_cast<uint8_t>((control2 & 0xF0) | (control1 >> 4)));
    cartridge.mirroring = control1 & 1;
    cartridge.hasTrainer = control1 & 4;
    cartridge.fourScreen = control1 & 8;
    cartridge.prgRamEnabled = (control1 & 2) != 0;
    cartridge.hasBattery = (control1 & 2) != 0;
    // A header without PRG banks cannot hold a program.
    if (cartridge.prgRomBanks == 0) {
        ShowMessage("Invalid Header", MessageIcon::Error, "Tinplate");
        return false;
    }

    if (cartridge.hasTrainer) {
        uint8_t trainer[512];
        file.Read(trainer, sizeof trainer);
    }
    cartridge.prgRom.assign(static_cast<size_t>(cartridge.prgRomBanks) * 16384, 0);
    file.Read(cartridge.prgRom.data(), cartridge.prgRom.size());
    cartridge.chrRom.assign(static_cast<size_t>(cartridge.chrRomBanks) * 8192, 0);
    if (cartridge.chrRomBanks != 0) file.Read(cartridge.chrRom.data(), cartridge.chrRom.size());
    if (!file.Good()) return unreadable();

    InvalidateBankCache(cartridge);
    // Number 8 is refused with a hint to number the image 66 instead; its
    // header fields and images stay.
    if (cartridge.mapperNumber == 8) {
        ShowMessage("Set your ROM's Info to Mapper #66[GNROM], as this is Mapper 8", MessageIcon::Error, "Tinplate");
        return false;
    }
    if (!mapper) {
        ShowMessage("Mapper #" + std::to_string(cartridge.mapperNumber) + " is not supported.", MessageIcon::Error,
                    "Tinplate");
        ReleaseImages(cartridge);
        return false;
    }
    Arrange(cartridge, *mapper);
    cartridge.mirrorXor = cartridge.mirroring == 1 ? 2048 : 1024;
    return true;
}

}  // namespace tp
