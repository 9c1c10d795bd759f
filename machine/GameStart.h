// Starting, resetting and ending a game on the machine.
#pragma once

#include <string>

namespace tp {

struct Machine;

// What the loading commands ("&Load ROM", the favourite) do before they run
// the game's frames: silence, the end of any movie, the name, the loader, the
// PPU's start state, the opcode tables and automatic speed, with "NAME
// loaded" and "NAME initialized" in the status line. False when the loader
// refused the file (it has shown its message); a game that was running has
// then ended.
bool StartGame(Machine& m, const std::string& path);

// The loader on the machine: its memories cleared, the cartridge read
// (LoadCartridge), then the CPU reset and the frame counters started. False
// when the cartridge refused the file.
bool LoadGame(Machine& m, const std::string& path);

// The "&Reset" command's emulation part: Reset banks, CPU reset, mirroring.
void ResetGame(Machine& m);

// Releases the game and machine memory (zeroes it; the arrays are fixed).
void ReleaseGameMemory(Machine& m);

// The game name of a path: directories dropped, then the last extension.
std::string GameNameOf(const std::string& path);

}  // namespace tp
