// Where the program's files are. A portable copy (the build tree, or a
// folder holding the program with its palette beside it) keeps everything
// beside the executable; an installed copy reads its palette and the demo
// cartridge from <prefix>/share/tinplate-data and writes the files of the
// player (save slots, movies, battery saves, pmidi.tmp) to the per-user
// data folder ~/.local/share/Tinplate. The two folders have names that do
// not differ only in case, and the per-user one stays where saves have
// always been.
#pragma once

#include <QString>

namespace tp {

// Whether the folder holds a portable copy: the palette beside the program.
bool IsPortableCopy(const QString& programDirectory);
// The folder written to: the program's own for a portable copy that can
// write there, else the per-user folder, which is created when chosen.
QString WritableDirectory(const QString& programDirectory, const QString& userDirectory);
// The folder of the palette and the demo cartridge.
QString PaletteDirectory(const QString& programDirectory, const QString& installedDirectory);

// Points the platform layer at both, for the running executable.
void UseProgramDirectories();

// The demo cartridge of the folder PaletteDirectory chose (the platform
// layer's resource folder); empty when it is not there.
QString DemoCartridge();

}  // namespace tp
