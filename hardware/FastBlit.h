// Presentation of finished frames: palette lookup, pixel conversion and the
// cached bitmap on the platform's surface.
#pragma once

#include <cstdint>
#include <string>

#include "machine/FrameLoop.h"
#include "machine/Machine.h"
#include "platform/Surface.h"
#include "ppu/Presentation.h"

namespace tp {

inline int32_t& screenDepth = transitionalMachine.presentation.screenDepth;  // 15, 16 or 32; 0 until first detected
// Pixel of each palette-memory entry $3F00-$3F1F for the frame being shown;
// 16-bit formats use the low half.
inline uint32_t (&frameLut)[32] = transitionalMachine.presentation.frameLut;
// The converted frame where no bitmap takes it (no surface, or no bitmap
// could be made); a frame with a bitmap is converted straight into it.
inline uint16_t (&pixels16)[256 * 240] = transitionalMachine.presentation.pixels16;
inline uint32_t (&pixels32)[256 * 240] = transitionalMachine.presentation.pixels32;
inline int32_t& blitWidth = transitionalMachine.presentation.bitmapWidth;
inline int32_t& blitHeight = transitionalMachine.presentation.bitmapHeight;
inline int32_t& blitFormat = transitionalMachine.presentation.bitmapFormat;  // 15, 16 or 32; 0 before the first blit
inline SurfaceHandle& blitDC = transitionalMachine.presentation.context;
inline SurfaceHandle& blitBitmap = transitionalMachine.presentation.bitmap;
inline void*& blitBits = transitionalMachine.presentation.bitmapBits;
inline std::string& mirroringText = transitionalMachine.cartridge.mirroringText;

// The same on the process's one machine, for callers not yet given theirs.
inline void PresentFrame() { PresentFrame(transitionalMachine); }
inline void BlitFrame32(const uint32_t* pixels, Surface* box, int32_t width, int32_t height) {
    BlitFrame32(transitionalMachine.presentation, pixels, box, width, height);
}
inline void BlitFrame15(const uint16_t* pixels, Surface* box, int32_t width, int32_t height) {
    BlitFrame15(transitionalMachine.presentation, pixels, box, width, height);
}
inline void BlitFrame16(const uint16_t* pixels, Surface* box, int32_t width, int32_t height) {
    BlitFrame16(transitionalMachine.presentation, pixels, box, width, height);
}
inline void ReleaseDib() { ReleaseDib(transitionalMachine.presentation); }
inline uint64_t FrameHash() { return FrameHash(transitionalMachine.ppu); }

}  // namespace tp
