// A settings file through the settings layer: whatever the file holds, every
// value read is one the program can use, and what exit and the favourite
// store is read back exactly by the next start.
#include <QString>
#include <cstdlib>

#include "frontend/Settings.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Text from the input's tail for the stored paths and names, so that odd
// characters (commas, quotes, backslashes, line breaks) go through the
// store's quoting too.
QString TextFrom(const uint8_t* data, size_t size, size_t from) {
    if (from >= size) return QString();
    size_t length = std::min<size_t>(size - from, 64);
    return QString::fromUtf8(reinterpret_cast<const char*>(data + from), static_cast<qsizetype>(length));
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tp;
    fuzz::PrepareOnce();
    const QString file = QString::fromStdString(fuzz::WriteInput("Tinplate.ini", data, size));
    const QString romPath = TextFrom(data, size, size / 2);
    const QString favourite = TextFrom(data, size, size / 3);
    const bool accurate = size % 2 == 1;
    {
        Settings settings(file);
        Require(settings.Zoom() >= 0 && settings.Zoom() <= 3);
        Require(settings.FrameSkip() >= -1 && settings.FrameSkip() <= 10);
        for (int32_t key : {settings.KeyA(), settings.KeyB(), settings.KeySelect(), settings.KeyStart()})
            Require(key >= 0 && key <= 255);
        (void)settings.RomPath();
        (void)settings.Gamepad();
        (void)settings.FavGame();
        (void)settings.FavGameDir();
        (void)settings.Accurate();
        settings.StoreExitSettings(3, romPath, 7, 32, 90, 67, 13, "1", accurate);
        settings.StoreFavourite(favourite, romPath);
    }
    Settings again(file);
    Require(again.Zoom() == 3 && again.FrameSkip() == 7 && again.KeyA() == 32 && again.KeyStart() == 13);
    Require(again.RomPath() == romPath && again.Gamepad() == "1" && again.Accurate() == accurate);
    Require(again.FavGame() == favourite && again.FavGameDir() == romPath);
    return 0;
}
