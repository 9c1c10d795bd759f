// Window geometry is given in twips, 15 to a pixel.
#pragma once

#include <cmath>

namespace tp {

inline int Px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

}  // namespace tp
