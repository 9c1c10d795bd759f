#include "persistence/GameFiles.h"

#include <filesystem>

#include "cartridge/MMC.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// Anything under the name counts, so a file the program cannot read is
// reported as such rather than passed over.
bool Present(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string ShortGameName(const std::string& name) { return name.substr(0, name.find('.')); }

std::string GameFilePath(const std::string& suffix) { return ProgramDirectory() + "/" + romName + suffix; }

std::string ExistingGameFilePath(const std::string& suffix) {
    const std::string path = GameFilePath(suffix);
    const std::string shortName = ShortGameName(romName);
    if (shortName == romName || Present(path)) return path;
    const std::string older = ProgramDirectory() + "/" + shortName + suffix;
    return Present(older) ? older : path;
}

}  // namespace tp
