#include "hardware/FastBlit.h"

namespace tp {

void PresentFrame() {}

}  // namespace tp
