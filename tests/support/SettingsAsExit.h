// The settings writes of the program's exit and of Add As Favourite, for the
// settings tests and the settings fuzz target, which read them back.
#pragma once

#include <QString>

#include "frontend/Settings.h"

namespace tp::test {

// What exit stores (the window's table writes these rows in this order).
inline void StoreAsExit(Settings& settings, int zoom, const QString& romPath, int frameSkip, int keyA, int keyB,
                        int keySelect, int keyStart, const QString& gamepad, bool accurate) {
    settings.Store(Setting::Zoom, zoom);
    settings.Store(Setting::RomPath, romPath);
    settings.Store(Setting::FrameSkip, frameSkip);
    settings.Store(Setting::KeyA, keyA);
    settings.Store(Setting::KeyB, keyB);
    settings.Store(Setting::KeySelect, keySelect);
    settings.Store(Setting::KeyStart, keyStart);
    settings.Store(Setting::Gamepad, gamepad);
    settings.StoreSwitch(Setting::Accurate, accurate);
    settings.Sync();
}

// The favourite, stored at once.
inline void StoreFavourite(Settings& settings, const QString& name, const QString& directory) {
    settings.Store(Setting::FavGame, name);
    settings.Store(Setting::FavGameDir, directory);
    settings.Sync();
}

}  // namespace tp::test
