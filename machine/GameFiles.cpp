#include "machine/GameFiles.h"

#include <filesystem>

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

std::string GameFilePath(const std::string& gameName, const std::string& suffix) {
    return ProgramDirectory() + "/" + gameName + suffix;
}

std::string ExistingGameFilePath(const std::string& gameName, const std::string& suffix) {
    const std::string path = GameFilePath(gameName, suffix);
    const std::string shortName = ShortGameName(gameName);
    if (shortName == gameName || Present(path)) return path;
    const std::string older = ProgramDirectory() + "/" + shortName + suffix;
    return Present(older) ? older : path;
}

}  // namespace tp
