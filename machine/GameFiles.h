// Where a game's own files are: its slots, movies and battery save, named
// after the game in the program directory.
//
// Earlier versions named a game only up to the first dot of its file name
// ("Super Mario Bros" for "Super Mario Bros. 2 (USA).nes"). A file under
// that short name is still found for a game that has none under its full
// name, so nothing saved before is lost; what is written always takes the
// full name, and from then on that file is the one found.
#pragma once

#include <string>

namespace tp {

// The file for writing: gameName + suffix (".sv3", ".mv0", ".sav").
std::string GameFilePath(const std::string& gameName, const std::string& suffix);
// The file for reading: gameName + suffix when there is one, else the
// short name's when there is that one, else gameName + suffix.
std::string ExistingGameFilePath(const std::string& gameName, const std::string& suffix);

// What earlier versions called the game named name: up to its first dot.
std::string ShortGameName(const std::string& name);

}  // namespace tp
