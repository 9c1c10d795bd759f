// The state of frame presentation: the colours of the palette file, the
// colour table of the frame shown, the bitmap cached on the surface and what
// it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Surface.h"

namespace tp {

constexpr int32_t kFrameWidth = 256;
constexpr int32_t kFrameHeight = 240;
constexpr int32_t kFramePixels = kFrameWidth * kFrameHeight;

struct Ppu;

struct Presentation {
    // Where frames are shown: the window's picture area or the runner's
    // memory; none, and nothing is shown.
    Surface* surface = nullptr;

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

// Reads the palette file from the program's own files. A missing or short
// file reads as zeros: the colours it lacks are black.
void LoadPalette(Presentation& presentation);
uint16_t RgbTo565(int red, int green, int blue);
uint16_t RgbTo555(int red, int green, int blue);

// The PPU's finished frame on the surface, in the screen's pixel format.
void PresentFrame(Presentation& presentation, const Ppu& ppu, int32_t frameCount);
int32_t DetectScreenDepth(Surface* surface);
// Each shows width x height pixels of the buffer on the surface, scaled to its size.
void BlitFrame32(Presentation& presentation, const uint32_t* pixels, Surface* surface, int32_t width, int32_t height);
void BlitFrame15(Presentation& presentation, const uint16_t* pixels, Surface* surface, int32_t width, int32_t height);
void BlitFrame16(Presentation& presentation, const uint16_t* pixels, Surface* surface, int32_t width, int32_t height);
// Gives the cached bitmap back to its surface; the next frame makes a new one.
void ReleaseBitmap(Presentation& presentation);

// FNV-1a 64 over bytes, continuing from hash; a fingerprint of frames for
// the headless runner and the tests.
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
uint64_t HashBytes(uint64_t hash, const uint8_t* data, size_t size);
// The picture as shown: the frame buffer and palette memory $3F00-$3F1F.
uint64_t FrameHash(const Ppu& ppu);

}  // namespace tp
