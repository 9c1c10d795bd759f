// Screenshots: the picture as the console made it, 256 x 240, saved as PNG.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace tp {

// "GAME-YYYYMMDD-HHMMSS.png" in folder, or with "-2", "-3"... before the
// ".png" when a screenshot of that second is there already.
QString ScreenshotPath(const QString& folder, const QString& gameName, const QDateTime& when);

// Writes the picture through the program's one file writer (a whole file
// or none); an empty string when it is there, else why not.
QString SaveScreenshot(const QImage& picture, const QString& path);

}  // namespace tp
