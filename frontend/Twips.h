// The window layouts are measured in twips: 15 to the pixel.
#pragma once

#include <QPoint>
#include <QRect>

namespace tp {

inline constexpr int kTwipsPerPixel = 15;

inline QPoint TwipsAt(int x, int y) { return QPoint(x / kTwipsPerPixel, y / kTwipsPerPixel); }
inline QRect Twips(int x, int y, int width, int height) {
    return QRect(TwipsAt(x, y), QSize(width / kTwipsPerPixel, height / kTwipsPerPixel));
}

}  // namespace tp
