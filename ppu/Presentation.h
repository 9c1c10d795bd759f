// The state of frame presentation: the colours of the palette file, the
// colour table of the frame shown, the bitmap cached on the surface and what
// it shows.
#pragma once

#include <cstdint>

#include "platform/Surface.h"

namespace tp {

constexpr int32_t kFrameWidth = 256;
constexpr int32_t kFrameHeight = 240;
constexpr int32_t kFramePixels = kFrameWidth * kFrameHeight;

struct Presentation {
    // The 64 colours of the palette file in the three pixel formats,
    // repeated four times (bits 6 and 7 of a palette byte select nothing).
    uint32_t colours32[256] = {};
    uint16_t colours16[256] = {};
    uint16_t colours15[256] = {};

    int32_t screenDepth = 0;  // 15, 16 or 32; 0 until first detected
    // Pixel of each palette-memory entry $3F00-$3F1F for the frame being
    // shown; 16-bit formats use the low half.
    uint32_t frameLut[32] = {};
    // The converted frame where no bitmap takes it (no surface, or no bitmap
    // could be made); a frame with a bitmap is converted straight into it.
    uint16_t pixels16[kFramePixels] = {};
    uint32_t pixels32[kFramePixels] = {};

    // The cached bitmap, made again only when the size or the format changes.
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    int32_t bitmapFormat = 0;  // 15, 16 or 32; 0 before the first blit
    SurfaceHandle context = 0;
    SurfaceHandle bitmap = 0;
    void* bitmapBits = nullptr;
    Surface* bitmapOwner = nullptr;  // the surface that made context and bitmap, so they go back to it

    // What the bitmap shows: the frame's palette indices and the colour
    // table it was converted from. A frame is converted into it only where it
    // differs; anything else that writes the bitmap, or makes a new one,
    // invalidates it.
    uint8_t shownIndices[kFramePixels] = {};
    uint32_t shownLut[32] = {};
    bool shownValid = false;
};

}  // namespace tp
