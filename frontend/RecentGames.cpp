#include "frontend/RecentGames.h"

#include <QFileInfo>

namespace tp {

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
