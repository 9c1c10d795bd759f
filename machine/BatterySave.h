// Battery saves: the cartridge RAM of a game with the header's battery bit,
// kept as GAME.sav beside the game's slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tp {

struct Machine;

// The file holds exactly the RAM at $6000-$7FFF, nothing else.
constexpr std::size_t kBatterySaveSize = 8192;
// While the game runs, its RAM is written once it has stayed unchanged for
// this many frames (2 s), and at the latest this many frames (5 s) after a
// change, for a game that changes it all the time.
constexpr int32_t kBatteryQuietFrames = 120;
constexpr int32_t kBatteryMostPendingFrames = 300;

// At the start of a game, after the loader: for a cartridge with the battery
// bit, reads GAME.sav (or the file of the game's older short name) into
// cartridge RAM. Returns what the status line should say: nothing when the
// file was loaded or there is none. A file that is not 8 KB, or cannot be
// read, is not loaded at all and is kept as it is; the game starts with
// cleared RAM, and the file is replaced only once the game changes that.
std::string ReadBatterySave(Machine& m);

// Writes the RAM now if it differs from what the file holds: what every end
// of a game does (another game, Free ROM, Exit, the desktop logging out).
// True when the file holds the RAM, or the game has no battery; false, with
// the status line saying so, when it cannot be written (the old file stays).
bool WriteBatterySave(Machine& m);

// Once a frame: notes whether the game wrote its RAM, and writes it when it
// has been quiet long enough, or waited long enough.
void BatterySaveFrameStep(Machine& m);

// The game's battery is done with: nothing more is written for it.
void EndBatterySave(Machine& m);

}  // namespace tp
