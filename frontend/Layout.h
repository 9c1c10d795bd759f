// Window geometry is given in twips, 15 to a pixel at 96 dpi: one rounding
// conversion for every size and position.
#pragma once

#include <QPoint>
#include <QRect>
#include <cmath>

namespace tp {

inline constexpr double kTwipsPerPixel = 15.0;

inline int Px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline QPoint PxAt(double x, double y) { return QPoint(Px(x), Px(y)); }
inline QRect PxRect(double x, double y, double width, double height) {
    return QRect(PxAt(x, y), QSize(Px(width), Px(height)));
}

}  // namespace tp
