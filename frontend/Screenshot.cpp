/*
 * Picks an unused file name for a screenshot and writes the picture there as a PNG, reporting
 * failure as text and success as an empty string.
 */
#include "frontend/Screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include "platform/FileWriter.h"

namespace tp {

QString ScreenshotPath(const QString& folder, const QString& gameName, const QDateTime& when) {
    const QString stem = folder + "/" + (gameName.isEmpty() ? QStringLiteral("Tinplate") : gameName) + "-" +
                         when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem + ".png";
    // If stem.png exists, tries stem-2.png, then stem-3.png, until a name is free. The file isn't
    // created here, so the name is not reserved.
    for (int n = 2; QFileInfo::exists(path); ++n) path = stem + QStringLiteral("-%1.png").arg(n);
    return path;
}

QString SaveScreenshot(const QImage& picture, const QString& path) {
    if (picture.isNull()) return QStringLiteral("No picture to save");
    // Any other size is stretched to 256 x 240 without keeping its proportions.
    const QImage shot = picture.size() == QSize(256, 240)
                            ? picture.convertToFormat(QImage::Format_RGB888)
                            : picture.scaled(256, 240).convertToFormat(QImage::Format_RGB888);
    // The PNG is encoded in memory first, so a failed encoding touches neither folder nor file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(shot)) return QStringLiteral("Cannot make the PNG: ") + writer.errorString();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot make the folder ") + QFileInfo(path).absolutePath();
    if (!WriteWholeFile(path.toStdString(), png.constData(), static_cast<std::size_t>(png.size())))
        return QStringLiteral("Cannot write ") + QFileInfo(path).fileName();
    return {};
}

}  // namespace tp
