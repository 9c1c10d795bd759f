// Loading an iNES image and starting a game from it.
#pragma once

#include <string>

namespace tp {

bool LoadRomImage(const std::string& path);

// The game name of a path: directories dropped, then everything from the
// first dot on.
std::string ExtractRomName(const std::string& path);

// What a loading command does around the loader: silence, the end of any
// movie, the name, the load, the PPU registers, the opcode tables and
// automatic speed, with "NAME loaded" and "NAME initialized" in the status
// line. False when the loader refused the file (it has shown its message);
// a game that was running has then ended.
bool StartGame(const std::string& path);

// Releases the game and machine memory (zeroes it; the arrays are fixed).
void ReleaseGameMemory();

}  // namespace tp
