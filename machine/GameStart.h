// Starting, resetting and ending a game on the machine.
#pragma once

#include <string>

namespace tp {

struct Machine;

// What the loading commands ("&Load ROM", the favourite) do before they run
// the game's frames: silence, the end of any movie, the battery save of the
// game that ends, the name, the loader, the new game's battery save, the
// PPU's start state, the opcode tables and automatic speed, with "NAME
// loaded" and "NAME initialized" in the status line (then what went wrong
// with either battery save). False when the loader refused the file (it has
// shown its message); a game that was running has then ended.
bool StartGame(Machine& m, const std::string& path);

// The loader on the machine: the battery save of the game that ends
// written, the memories cleared, the cartridge read (LoadCartridge), then
// the CPU reset and the frame counters started. False when the cartridge
// refused the file.
bool LoadGame(Machine& m, const std::string& path);

// The "&Reset" command's emulation part: Reset banks, CPU reset, mirroring.
void ResetGame(Machine& m);

// Releases the game and machine memory (zeroes it; the arrays are fixed),
// once the game's battery save is written: the end of Free ROM and Exit.
void ReleaseGameMemory(Machine& m);

// The game name of a path: directories dropped, then the last extension.
std::string GameNameOf(const std::string& path);

}  // namespace tp
