// Starting a game: the steps of the loading commands around the loader, the
// same for the window's "&Load ROM", the favourite and the headless runner;
// and the Reset command and Free ROM's release of the memories.
#include "machine/GameStart.h"

#include <cstring>

#include "cartridge/Loader.h"
#include "cartridge/Mapper.h"
#include "cpu/Cpu.h"
#include "machine/BatterySave.h"
#include "machine/ConsoleSound.h"
#include "machine/CpuSteps.h"
#include "machine/FrameLoop.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/Rewind.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"
#include "sound/ApuToMidi.h"

namespace tp {

namespace {

// The memories of the machine outside the cartridge that every load clears.
void ClearMachineMemory(Machine& m) {
    std::memset(m.ppu.vram, 0, sizeof m.ppu.vram);
    ForgetDrawnLines(m.ppu);
    std::memset(m.cpu.ram, 0, sizeof m.cpu.ram);
}

// Gives the PPU the loaded mapper's CHR latch, or none; after every load.
void ConnectChrLatch(Machine& m) {
    if (m.cartridge.mapper->chrLatch) {
        m.ppu.chrLatch = {[](void* cartridge, uint8_t tile, bool upperHalf) {
                              Cartridge& loaded = *static_cast<Cartridge*>(cartridge);
                              loaded.mapper->chrLatch(loaded, tile, upperHalf);
                          },
                          &m.cartridge};
    } else {
        m.ppu.chrLatch = {};
    }
}

}  // namespace

bool LoadGame(Machine& m, const std::string& path) {
    // The game that ends keeps its RAM.
    WriteBatterySave(m);
    EndBatterySave(m);
    ClearMachineMemory(m);
    ClearRewind(m);  // its entries are of the game that ended
    const bool loaded = LoadCartridge(m.cartridge, path);
    ConnectChrLatch(m);
    if (!loaded) return false;
    ResetCpu(m);
    for (uint8_t& button : m.joypad.buttons) button = kButtonReleased;
    m.joypad2.pressed = 0;
    m.joypad2.shift = 0;
    m.ppu.scanline = 0;
    m.frameLoop.frameCount = 0;
    m.frameLoop.restOfLine240Due = false;
    m.frameLoop.paused = false;
    return true;
}

bool StartGame(Machine& m, const std::string& path) {
    SilenceAll(m.sound);
    m.frameLoop.paused = false;
    EndAnyMovie(m);
    // The game that ends keeps its RAM, under its own name.
    std::string notices = WriteBatterySave(m) ? "" : m.battery.problem;
    EndBatterySave(m);
    m.gameName = GameNameOf(path);
    if (!LoadGame(m, path)) {
        // The loader has already cleared the machine: a game that was running
        // must not go on over it.
        m.frameLoop.running = false;
        if (!notices.empty()) ShowStatus(notices);
        return false;
    }
    const std::string batteryNotice = ReadBatterySave(m);
    if (!batteryNotice.empty()) notices += (notices.empty() ? "" : "; ") + batteryNotice;
    ShowStatus(m.gameName + " loaded");
    PowerOnConsoleSound(m);
    m.frameLoop.running = true;
    ResetPpuRegisters(m.ppu);
    BuildOpcodeTables(m.cpu);
    SelectAutoSpeed(m);  // a newly loaded game always starts with automatic speed
    RestartSpeedRegulation(m);
    ShowStatus(m.gameName + " initialized");
    // What went wrong with a battery save stays in the status line.
    if (!notices.empty()) ShowStatus(notices);
    return true;
}

void ResetGame(Machine& m) {
    Cartridge& cartridge = m.cartridge;
    ApplyResetBanks(cartridge);
    ResetCpu(m, false);
    ResetConsoleSound(m);
    cartridge.mirrorXor = cartridge.mirroring == 1 ? 2048 : 1024;
}

void ReleaseGameMemory(Machine& m) {
    WriteBatterySave(m);
    EndBatterySave(m);
    ClearMachineMemory(m);
    ClearCartridgeMemory(m.cartridge);
    std::memset(m.ppu.spriteRam, 0, sizeof m.ppu.spriteRam);
    std::memset(m.joypad.buttons, 0, sizeof m.joypad.buttons);
    m.joypad2.pressed = 0;
    m.joypad2.shift = 0;
    ClearRewind(m);
}

std::string GameNameOf(const std::string& path) {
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

}  // namespace tp
