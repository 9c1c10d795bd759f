// Loading an iNES image into the cartridge state.
#pragma once

#include <string>

namespace tp {

bool LoadRomImage(const std::string& path);

// The game name of a path: directories dropped, then the last extension.
std::string ExtractRomName(const std::string& path);

// Releases the game and machine memory (zeroes it; the arrays are fixed).
void ReleaseGameMemory();

}  // namespace tp
