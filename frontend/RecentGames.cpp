/*
 * Converts between the settings and a list of paths: RecentGamesOf reads it, WithRecentGame moves
 * a path to its front, and StoreRecentGames writes the result back.
 */
#include "frontend/RecentGames.h"

#include <QFileInfo>

#include "frontend/Settings.h"

namespace tp {

namespace {
// Relies on the ten Recent settings having consecutive enum values.
Setting RecentSetting(int n) { return static_cast<Setting>(static_cast<int>(Setting::Recent1) + n); }
}  // namespace

QStringList RecentGamesOf(const Settings& settings) {
    QStringList games;
    for (int n = 0; n < kRecentGamesKept; ++n)
        if (const QString path = settings.Text(RecentSetting(n)); !path.isEmpty() && !games.contains(path))
            games << path;
    return games;
}

void StoreRecentGames(Settings& settings, const QStringList& games) {
    // Past the end of the list value(n) gives an empty string, so a shorter list clears the
    // leftover settings, which RecentGamesOf skips.
    for (int n = 0; n < kRecentGamesKept; ++n) settings.Store(RecentSetting(n), games.value(n));
}

QStringList WithRecentGame(QStringList games, const QString& path) {
    games.removeAll(path);
    games.prepend(path);
    while (games.size() > kRecentGamesKept) games.removeLast();
    return games;
}

QString RecentGameCaption(const QString& path) { return QFileInfo(path).fileName().replace("&", "&&"); }

bool IsDroppableGame(const QString& localPath) {
    return !localPath.isEmpty() && localPath.endsWith(QStringLiteral(".nes"), Qt::CaseInsensitive);
}

}  // namespace tp
