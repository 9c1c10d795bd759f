// A settings file through the settings layer: whatever the file holds, every
// value read is one the program can use, and what exit and the favourite
// store is read back exactly by the next start.
#include <QString>
#include <cstdlib>

#include "frontend/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/SettingsAsExit.h"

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
    using test::StoreAsExit;
    using test::StoreFavourite;
    fuzz::PrepareOnce();
    const QString file = QString::fromStdString(fuzz::WriteInput("Tinplate.ini", data, size));
    const QString romPath = TextFrom(data, size, size / 2);
    const QString favourite = TextFrom(data, size, size / 3);
    const bool accurate = size % 2 == 1;
    {
        Settings settings(file);
        Require(settings.Integer(Setting::Zoom) >= 0 && settings.Integer(Setting::Zoom) <= 3);
        Require(settings.Integer(Setting::FrameSkip) >= -1 && settings.Integer(Setting::FrameSkip) <= 10);
        for (int32_t key : {settings.Integer(Setting::KeyA), settings.Integer(Setting::KeyB), settings.Integer(Setting::KeySelect), settings.Integer(Setting::KeyStart)})
            Require(key >= 0 && key <= 255);
        (void)settings.Text(Setting::RomPath);
        (void)settings.Text(Setting::Gamepad);
        (void)settings.Text(Setting::FavGame);
        (void)settings.Text(Setting::FavGameDir);
        (void)settings.Switch(Setting::Accurate);
        StoreAsExit(settings, 3, romPath, 7, 32, 90, 67, 13, "1", accurate);
        StoreFavourite(settings, favourite, romPath);
    }
    Settings again(file);
    Require(again.Integer(Setting::Zoom) == 3 && again.Integer(Setting::FrameSkip) == 7 && again.Integer(Setting::KeyA) == 32 && again.Integer(Setting::KeyStart) == 13);
    Require(again.Text(Setting::RomPath) == romPath && again.Text(Setting::Gamepad) == "1" && again.Switch(Setting::Accurate) == accurate);
    Require(again.Text(Setting::FavGame) == favourite && again.Text(Setting::FavGameDir) == romPath);
    return 0;
}
