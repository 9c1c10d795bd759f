// Starting a game: the steps of the loading commands around the loader, the
// same for the window's "&Load ROM", the favourite and the headless runner.
#include "cartridge/Loader.h"
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"
#include "sound/pAPUMidi.h"

namespace tp {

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
    RestartSpeedRegulation();
    ShowStatus(romName + " initialized");
    return true;
}

}  // namespace tp
