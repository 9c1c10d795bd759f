// The "Recent" list: the last games played, most recent first, at most ten,
// each path once.
#pragma once

#include <QString>
#include <QStringList>

namespace tp {

class Settings;

inline constexpr int kRecentGamesKept = 10;

// The list as the settings "Recent1" to "Recent10" hold it, and stored there.
QStringList RecentGamesOf(const Settings& settings);
void StoreRecentGames(Settings& settings, const QStringList& games);

// The list with path at its front (moved there if it was in it already).
QStringList WithRecentGame(QStringList games, const QString& path);

// The caption of a game's item: its file name, ampersands shown as they are.
QString RecentGameCaption(const QString& path);

// Whether a dropped file is a game the window loads: a local .nes file.
bool IsDroppableGame(const QString& localPath);

}  // namespace tp
