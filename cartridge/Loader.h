// Loading an iNES image into the cartridge state.
#pragma once

#include <string>


namespace tp {

struct Cartridge;

// Reads the image at path: the header fields, the mapper's record, PRG and
// CHR ROM, and the mapper's power-on arrangement. False, with a message box
// saying why, when the file is missing, unreadable, no iNES image or of a
// mapper that is not supported. Cartridge RAM and the PRG windows start
// cleared either way.
bool LoadCartridge(Cartridge& cartridge, const std::string& path);
// Zeroes cartridge RAM and the PRG windows and releases the images.
void ClearCartridgeMemory(Cartridge& cartridge);

}  // namespace tp
