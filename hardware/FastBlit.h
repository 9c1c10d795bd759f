// Presentation of finished frames: palette lookup, pixel conversion and the
// cached bitmap on the platform's surface.
#pragma once

#include <string>

namespace tp {

inline std::string mirroringText;

void PresentFrame();

}  // namespace tp
