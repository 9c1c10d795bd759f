// Where the program's files are. An installed program cannot write beside
// itself, so the files it writes (save slots, movies, pmidi.tmp) go to the
// executable's folder only when that is writable (a build tree, a portable
// copy) and otherwise to the per-user data folder; the palette is read from
// beside the executable, else from the installed data folder.
#pragma once

#include <QString>

namespace tp {

// The folder written to; the fallback is created when it is chosen.
QString WritableDirectory(const QString& programDirectory, const QString& fallback);
QString PaletteDirectory(const QString& programDirectory, const QString& installedDirectory);

// Points the platform layer at both, for the running executable.
void UseProgramDirectories();

}  // namespace tp
