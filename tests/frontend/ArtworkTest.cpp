// The pictures the program draws, and the icon and menu entry it installs.
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "frontend/Artwork.h"

namespace tp {
namespace {

bool Reddish(QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110; }
// The alpha test matters: a fully transparent pixel has red, green and blue of 0 and would
// otherwise count as dark.
bool Dark(QRgb pixel) { return qAlpha(pixel) == 255 && qRed(pixel) < 90 && qGreen(pixel) < 90 && qBlue(pixel) < 90; }

TEST(Artwork, PicturesHaveTheirSizes) {
    EXPECT_EQ(DrawSplashPicture().size(), QSize(433, 134));
    EXPECT_EQ(DrawJoypadPicture().size(), QSize(320, 120));
    QIcon icon = ProgramIcon();
    // QIcon scales a picture down but not up, so an exact size shows that the icon holds one at
    // least that large.
    for (int size : {16, 32, 48, 256}) EXPECT_EQ(icon.pixmap(size).size(), QSize(size, size)) << size;
}

// The key dialog shows the drawing 3 pixels left of its edge; its hot spots
// must lie on the buttons.
TEST(Artwork, JoypadButtonsLieUnderTheKeyDialogsHotSpots) {
    QImage pad = DrawJoypadPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    struct Spot {
        const char* name;
        QRect dialogPlace;
        bool (*looks)(QRgb);
    } spots[] = {
        {"A", {251, 81, 22, 17}, Reddish},
        {"B", {212, 81, 22, 17}, Reddish},
        {"Select", {100, 88, 30, 9}, Dark},
        {"Start", {147, 87, 30, 9}, Dark},
    };
    for (const Spot& spot : spots) {
        // Moves the spot from dialog to picture coordinates: A's left edge goes from 251 to 254.
        QRect place = spot.dialogPlace.translated(3, 0);
        int matching = 0, total = 0;
        // QRect's bottom() and right() are the last pixels inside it, hence "<=".
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x, ++total) matching += spot.looks(pad.pixel(x, y));
        // More than three quarters must match, which leaves room for lettering and edges. A's spot
        // has 22 * 17 = 374 pixels, and 374 * 3 / 4 is 280, so 281 are needed.
        EXPECT_GT(matching, total * 3 / 4) << spot.name;
    }
}

TEST(Artwork, DesktopEntryAndIconFileAreWhatTheDesktopReads) {
    QFile desktop(QStringLiteral(TP_SOURCE_DIR "/frontend/tinplate.desktop.in"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(desktop.readAll()).split('\n');
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    // Whole lines are compared, in any order. This is the template, so Exec still has its
    // placeholder.
    for (const char* line : {"Type=Application", "Name=Tinplate", "Exec=@TINPLATE_EXEC@ %f", "Icon=tinplate",
                             "Terminal=false", "Categories=Game;Emulator;", "MimeType=application/x-nes-rom;"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;

    QFile svg(QStringLiteral(TP_SOURCE_DIR "/frontend/tinplate.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value("viewBox"), QStringLiteral("0 0 64 64"));
    while (!xml.atEnd()) xml.readNext();
    // The reader finds errors only as it advances, so this check counts only after the loop has
    // read to the end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

}  // namespace
}  // namespace tp
