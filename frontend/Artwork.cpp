/*
 * Paints the program's pictures with QPainter, each onto a new pixmap and from back to front, so
 * that later shapes cover earlier ones. The splash picture and the window icon share PaintIcon,
 * which scales one design to the size asked for; the joypad is put together from helpers for its
 * cross, keys and round buttons, in fixed pixel coordinates. Except for PaintIcon, the painting
 * helpers leave their pen, brush or font set on the painter, so a caller sets its own before it
 * draws on. The pixmaps need a running QGuiApplication.
 */
#include "frontend/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tp {

namespace {

const QColor kRed(0xD4, 0x30, 0x2C);

// The style hint lets Qt choose another sans serif face where no family has this name. The size is
// in pixels, not points, so the lettering keeps its proportion to the pictures at any dpi.
QFont BoldFont(int pixelSize, bool italic = false) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

// A sheet of tin with four rivets and a small joypad on it, designed on a
// 64 x 64 grid; tinplate.svg is the same drawing.
void PaintIcon(QPainter& painter, int size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the units are those of the 64 grid: at size 96 one unit is 1.5 pixels, and the
    // outline of width 2 comes out 3 pixels wide. The save and restore around it all keep the
    // scale from the caller.
    painter.scale(size / 64.0, size / 64.0);

    QLinearGradient tin(4, 4, 60, 60);
    tin.setColorAt(0.0, QColor(0xF4, 0xF6, 0xF8));
    tin.setColorAt(0.45, QColor(0xAA, 0xB2, 0xBC));
    tin.setColorAt(0.7, QColor(0xE1, 0xE5, 0xEA));
    tin.setColorAt(1.0, QColor(0x9A, 0xA3, 0xAD));
    painter.setPen(QPen(QColor(0x5E, 0x66, 0x70), 2));
    painter.setBrush(tin);
    // The outline straddles the edge, so the sheet reaches from 3 to 61 and stays inside the grid.
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);

    painter.setPen(Qt::NoPen);
    // Each rivet is a dark disc with a small highlight moved up and left, as if lit from that
    // corner.
    for (QPointF rivet : {QPointF(12, 12), QPointF(52, 12), QPointF(12, 52), QPointF(52, 52)}) {
        painter.setBrush(QColor(0x7D, 0x86, 0x90));
        painter.drawEllipse(rivet, 2.6, 2.6);
        painter.setBrush(QColor(0xF8, 0xFA, 0xFC));
        painter.drawEllipse(rivet - QPointF(0.8, 0.8), 0.9, 0.9);
    }

    painter.setBrush(QColor(0x26, 0x29, 0x2E));
    painter.drawRoundedRect(QRectF(9, 21, 46, 23), 5, 5);
    painter.setBrush(QColor(0xD9, 0xDD, 0xE2));
    // Both bars are centred on (20, 32.5). They are drawn without a pen, so their overlap shows no
    // seam.
    painter.drawRect(QRectF(14, 30.7, 12, 3.6));  // the cross
    painter.drawRect(QRectF(18.2, 26.5, 3.6, 12));
    painter.setBrush(QColor(0x8A, 0x90, 0x98));
    painter.drawRoundedRect(QRectF(27.5, 35, 4.5, 2.2), 1.1, 1.1);
    painter.drawRoundedRect(QRectF(33, 35, 4.5, 2.2), 1.1, 1.1);
    painter.setBrush(kRed);
    painter.drawEllipse(QPointF(42, 35), 3.6, 3.6);
    painter.drawEllipse(QPointF(50, 30), 3.6, 3.6);
    painter.restore();
}

QPixmap TransparentPixmap(int width, int height) {
    QPixmap pixmap(width, height);
    // A new pixmap's contents are undefined; without this, whatever the picture leaves unpainted
    // could show garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void PaintDpad(QPainter& painter, QPointF centre) {
    // The arm is the width of a bar and reach the distance from the centre to its end, so each bar
    // is 54 x 17.
    const qreal arm = 17, reach = 27;
    QPainterPath cross;
    cross.addRect(QRectF(centre.x() - reach, centre.y() - arm / 2, 2 * reach, arm));
    cross.addRect(QRectF(centre.x() - arm / 2, centre.y() - reach, arm, 2 * reach));
    // Needed before simplified(): under the default odd-even rule the square where the bars
    // overlap would count as a hole. The simplified path is one outline, with no lines across the
    // middle.
    cross.setFillRule(Qt::WindingFill);
    painter.setPen(QPen(QColor(0x08, 0x08, 0x09), 2));
    painter.setBrush(QColor(0x34, 0x34, 0x37));
    painter.drawPath(cross.simplified());

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1A, 0x1A, 0x1C));
    painter.drawEllipse(centre, 5, 5);
    // An arrow on each arm, pointing outwards.
    painter.setBrush(QColor(0x5C, 0x5C, 0x60));
    // The arrow is given for the right arm, its tip 23 from the centre, and turned by 0, 90, 180
    // and 270 degrees: right, down, left, up. Restoring after each one keeps the turns from adding
    // up.
    for (int turn = 0; turn < 4; ++turn) {
        painter.save();
        painter.translate(centre);
        painter.rotate(90 * turn);
        const QPointF arrow[] = {QPointF(reach - 4, 0), QPointF(reach - 10, -4.5), QPointF(reach - 10, 4.5)};
        painter.drawPolygon(arrow, 3);
        painter.restore();
    }
}

// A rubber Select or Start key in its place.
void PaintPill(QPainter& painter, QRectF place) {
    painter.setPen(QPen(QColor(0x05, 0x05, 0x05), 1));
    painter.setBrush(QColor(0x3A, 0x3A, 0x3D));
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(place, place.height() / 2, place.height() / 2);
    painter.setPen(QPen(QColor(0x6A, 0x6A, 0x6E), 1));
    painter.drawLine(QPointF(place.left() + 4, place.top() + 2), QPointF(place.right() - 4, place.top() + 2));
}

void PaintRoundButton(QPainter& painter, QPointF centre, const QString& label) {
    painter.setPen(Qt::NoPen);
    QLinearGradient well(centre - QPointF(15, 14), centre + QPointF(15, 14));
    well.setColorAt(0, QColor(0xD6, 0xD6, 0xD2));
    well.setColorAt(1, QColor(0x9E, 0x9E, 0x9A));
    painter.setBrush(well);
    painter.drawRoundedRect(QRectF(centre.x() - 15, centre.y() - 14, 30, 28), 3, 3);

    // The gradient's centre lies up and left of the button's, which puts the highlight there. The
    // disc's far edge is about 15 from it, beyond the radius of 13, and keeps the last, darkest
    // colour.
    QRadialGradient rubber(centre - QPointF(3, 3), 13);
    rubber.setColorAt(0, QColor(0xFF, 0x6A, 0x5E));
    rubber.setColorAt(0.7, kRed);
    rubber.setColorAt(1, QColor(0x8E, 0x1B, 0x16));
    painter.setPen(QPen(QColor(0x5A, 0x10, 0x0C), 1));
    painter.setBrush(rubber);
    painter.drawEllipse(centre, 11, 11);

    painter.setPen(kRed);
    painter.setFont(BoldFont(9));
    // The label's box begins at the lower edge of the well, 14 below the centre, and to the right
    // of the middle.
    painter.drawText(QRectF(centre.x() + 8, centre.y() + 14, 12, 9), Qt::AlignCenter, label);
}

}  // namespace

QPixmap DrawJoypadPicture() {
    QPixmap pixmap = TransparentPixmap(320, 120);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3C, 0x3C, 0x3E));
    // Drawn before the shell, which starts at 8 and so covers the cord's lower end.
    painter.drawRect(QRectF(156, 0, 8, 10));  // the cord

    QLinearGradient shell(0, 8, 0, 112);
    shell.setColorAt(0, QColor(0xE2, 0xE2, 0xDE));
    shell.setColorAt(1, QColor(0xB4, 0xB4, 0xB0));
    painter.setPen(QPen(QColor(0x6C, 0x6C, 0x68), 1.5));
    painter.setBrush(shell);
    painter.drawRoundedRect(QRectF(5, 8, 310, 108), 9, 9);

    painter.setPen(QPen(QColor(0x4A, 0x4A, 0x4C), 1));
    painter.setBrush(QColor(0x1C, 0x1C, 0x1E));
    painter.drawRoundedRect(QRectF(15, 25, 290, 86), 4, 4);

    PaintDpad(painter, QPointF(60, 70));

    // The middle: grey stripes, the names, and the two rubber keys in their
    // dark recess.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xA6, 0xA6, 0xA2));
    // Three stripes 5 high at a pitch of 10; the taller one after them carries the names of the
    // keys.
    for (int y : {33, 43, 53}) painter.drawRoundedRect(QRectF(98, y, 90, 5), 2, 2);
    painter.drawRoundedRect(QRectF(98, 63, 90, 16), 2, 2);
    painter.setPen(kRed);
    painter.setFont(BoldFont(8));
    painter.drawText(QRectF(98, 64, 42, 14), Qt::AlignCenter, QStringLiteral("SELECT"));
    painter.drawText(QRectF(145, 64, 40, 14), Qt::AlignCenter, QStringLiteral("START"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0C, 0x0C, 0x0D));
    painter.drawRoundedRect(QRectF(98, 83, 90, 19), 4, 4);
    // These keys and the A and B buttons further down lie under the dialog's hot spots, so moving
    // one here means moving its hot spot as well.
    PaintPill(painter, QRectF(104, 88.5, 28, 8.5));
    PaintPill(painter, QRectF(151, 87.5, 28, 8.5));

    painter.setPen(kRed);
    painter.setFont(BoldFont(17, true));
    painter.drawText(QRectF(206, 32, 90, 26), Qt::AlignCenter, QStringLiteral("Tinplate"));

    PaintRoundButton(painter, QPointF(226, 89.5), QStringLiteral("B"));
    PaintRoundButton(painter, QPointF(265, 89.5), QStringLiteral("A"));
    return pixmap;
}

QPixmap DrawSplashPicture() {
    QPixmap pixmap(433, 134);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient night(0, 0, 0, 134);
    night.setColorAt(0, QColor(0x12, 0x26, 0x42));
    night.setColorAt(0.55, QColor(0x22, 0x4E, 0x78));
    night.setColorAt(1, QColor(0x0C, 0x19, 0x2B));
    // Covers the whole pixmap, so this one needs no transparent fill first.
    painter.fillRect(pixmap.rect(), night);
    // A faint sheen across the sheet.
    painter.setPen(QPen(QColor(255, 255, 255, 18), 10));
    // Each stroke leans 90 to the right on its way up. Starting at -60 lets the first one, which
    // meets the top at 30, cross the left part of the picture; the last starts at 430.
    for (int x = -60; x < 433; x += 70) painter.drawLine(x, 134, x + 90, 0);

    painter.save();
    // PaintIcon draws from the origin, so the origin is moved. With 96 of the 134 rows taken, 19
    // are left above and below.
    painter.translate(20, 19);
    PaintIcon(painter, 96);
    painter.restore();

    QPainterPath word;
    // As a path the word can take both a gradient and an outline. The 74 is the baseline, not the
    // top of the letters.
    word.addText(132, 74, BoldFont(58), QStringLiteral("Tinplate"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    // The shadow is the same path, moved and drawn first so that the word covers most of it.
    painter.drawPath(word.translated(2.5, 3));
    QLinearGradient silver(0, 28, 0, 76);
    silver.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    silver.setColorAt(0.45, QColor(0xC7, 0xCF, 0xD8));
    // The quick change from light to dark between 0.45 and 0.55, about y 50 to 54, looks like a
    // horizon mirrored in polished metal.
    silver.setColorAt(0.55, QColor(0x8C, 0x98, 0xA6));
    silver.setColorAt(1, QColor(0xE9, 0xEE, 0xF3));
    painter.setPen(QPen(QColor(0x0A, 0x12, 0x1E), 1.5));
    painter.setBrush(silver);
    painter.drawPath(word);

    painter.setPen(QColor(0xCF, 0xE0, 0xF0));
    painter.setFont(BoldFont(15));
    painter.drawText(QPointF(136, 98), QStringLiteral("NES emulator  \u00B7  version 1.4"));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted afresh instead of being scaled from a larger one, so its edges are
    // smoothed for its own pixels.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap = TransparentPixmap(size, size);
        QPainter painter(&pixmap);
        PaintIcon(painter, size);
        // Painting has to be finished before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tp
