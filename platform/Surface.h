// The picture area as frame presentation sees it: a memory context holding
// one cached bitmap whose pixels the program writes directly, and a scaled
// copy of that bitmap over the whole area. The window implements it with a
// QImage painted by QPainter; the headless runner and tests keep it in memory.
#pragma once

#include <cstdint>

namespace tp {

// Pixel formats of the bitmap, named by their depth: 5-5-5 and 5-6-5 in 16-bit
// words, and 0x00RRGGBB in 32-bit words (the top byte is 0, so a QImage in
// Format_RGB32 must be drawn as opaque). Rows run top-down without padding.
enum class PixelFormat : int32_t { Rgb555 = 15, Rgb565 = 16, Rgb32 = 32 };

// Names a context or bitmap the surface made; 0 is none.
using SurfaceHandle = std::uintptr_t;

class Surface {
public:
    virtual ~Surface() = default;

    // Bits per pixel of the screen the area is shown on (15, 16, 24, 32...).
    virtual int ScreenDepth() = 0;
    // Inner size of the picture area in whole pixels.
    virtual int TargetWidth() = 0;
    virtual int TargetHeight() = 0;

    // A memory context a bitmap can be selected into; 0 when it fails.
    virtual SurfaceHandle CreateContext() = 0;
    // A width x height bitmap in the format; bits receives its pixel memory.
    // 0 (and bits nullptr) when it fails. The pixels are the program's: they
    // keep what it wrote until the bitmap is deleted (presentation rewrites
    // only the pixels that changed), and the surface only reads them.
    virtual SurfaceHandle CreateBitmap(SurfaceHandle context, int width, int height, PixelFormat format,
                                       void** bits) = 0;
    virtual void SelectBitmap(SurfaceHandle context, SurfaceHandle bitmap) = 0;
    // Shows the width x height pixels of the context's bitmap scaled onto the
    // area at (0, 0), targetWidth x targetHeight.
    virtual void StretchToTarget(SurfaceHandle context, int width, int height, int targetWidth,
                                 int targetHeight) = 0;
    virtual void DeleteContext(SurfaceHandle context) = 0;
    virtual void DeleteBitmap(SurfaceHandle bitmap) = 0;
};

}  // namespace tp
