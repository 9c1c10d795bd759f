// Video memory as the PPU and the cartridge share it: one block for the
// PPU's address space, the pattern tables at $0000-$1FFF (CHR banks are
// copied there), the name tables at $2000-$2FFF, the palette at $3F00.
#pragma once

#include <cstddef>

namespace tp {

constexpr std::size_t kVideoMemorySize = 0x4000;

}  // namespace tp
