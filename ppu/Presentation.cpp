// Frame presentation: palette indices become pixels of the screen's own
// format once per frame, through a 32-entry table, straight into one cached
// bitmap that the surface stretches over the picture area.
#include "ppu/Presentation.h"

#include <cstring>

#include "ppu/Kernels.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"

namespace tp {

namespace {

void DeleteCachedBitmap(Presentation& presentation) {
    if (Surface* owner = presentation.bitmapOwner) {
        if (presentation.context) owner->DeleteContext(presentation.context);
        if (presentation.bitmap) owner->DeleteBitmap(presentation.bitmap);
    }
    presentation.context = 0;
    presentation.bitmap = 0;
    presentation.bitmapBits = nullptr;
    presentation.bitmapOwner = nullptr;
    presentation.shownValid = false;
}

// The bitmap is made again only when the size or the format changes; a
// failed context is retried on the next frame (false: the format stays), a
// failed bitmap only after the next change.
bool PrepareBitmap(Presentation& presentation, Surface* surface, int32_t width, int32_t height, PixelFormat format,
                   const char* failure) {
    if (width <= 0 || height <= 0 || !surface) return false;
    if (width != presentation.bitmapWidth || height != presentation.bitmapHeight ||
        static_cast<int32_t>(format) != presentation.bitmapFormat || surface != presentation.bitmapOwner) {
        DeleteCachedBitmap(presentation);
        presentation.bitmapHeight = height;
        presentation.bitmapWidth = width;
        presentation.context = surface->CreateContext();
        if (!presentation.context) return false;
        presentation.bitmapOwner = surface;
        presentation.bitmap =
            surface->CreateBitmap(presentation.context, width, height, format, &presentation.bitmapBits);
        if (presentation.bitmap) {
            surface->SelectBitmap(presentation.context, presentation.bitmap);
        } else {
            presentation.bitmapBits = nullptr;
            ShowMessage(failure, MessageIcon::None, "Tinplate");
        }
    }
    return true;
}

bool BitmapReady(const Presentation& presentation) {
    return presentation.bitmap && presentation.context && presentation.bitmapBits;
}

void Show(Presentation& presentation, Surface* surface, int32_t width, int32_t height) {
    surface->StretchToTarget(presentation.context, width, height, surface->TargetWidth(), surface->TargetHeight());
}

void Blit(Presentation& presentation, const void* pixels, Surface* surface, int32_t width, int32_t height,
          PixelFormat format, int32_t bytesPerPixel, const char* failure) {
    if (!PrepareBitmap(presentation, surface, width, height, format, failure)) return;
    if (BitmapReady(presentation)) {
        CopyBytes(presentation.bitmapBits, pixels, static_cast<std::size_t>(width) * height * bytesPerPixel);
        presentation.shownValid = false;
        Show(presentation, surface, width, height);
    }
    presentation.bitmapFormat = static_cast<int32_t>(format);
}

void Convert(Presentation& presentation, const Ppu& ppu, const uint32_t* lut, uint32_t* out, bool all) {
    kernels::Convert32(ppu.kernels.kernel, ppu.frameBuffer, presentation.shownIndices, out, kFramePixels, lut, all);
}
void Convert(Presentation& presentation, const Ppu& ppu, const uint16_t* lut, uint16_t* out, bool all) {
    kernels::Convert16(ppu.kernels.kernel, ppu.frameBuffer, presentation.shownIndices, out, kFramePixels, lut, all);
}

// Lines first .. end - 1, all of them.
void ConvertLines(const Ppu& ppu, uint8_t* shadow, const uint32_t* lut, uint32_t* out, int32_t first, int32_t end) {
    const std::size_t at = static_cast<std::size_t>(first) * kFrameWidth;
    kernels::Convert32(ppu.kernels.kernel, ppu.frameBuffer + at, shadow + at, out + at,
                       static_cast<std::size_t>(end - first) * kFrameWidth, lut, true);
}
void ConvertLines(const Ppu& ppu, uint8_t* shadow, const uint16_t* lut, uint16_t* out, int32_t first, int32_t end) {
    const std::size_t at = static_cast<std::size_t>(first) * kFrameWidth;
    kernels::Convert16(ppu.kernels.kernel, ppu.frameBuffer + at, shadow + at, out + at,
                       static_cast<std::size_t>(end - first) * kFrameWidth, lut, true);
}

// A frame whose colours change between its lines, each run of lines through
// its own table, all of it converted; the next frame is converted whole again.
template <typename Pixel, typename Entry>
void PresentLineByLine(Presentation& presentation, const Ppu& ppu, const Entry* colours, Pixel* pixels,
                       PixelFormat format, const char* failure) {
    Surface* surface = presentation.surface;
    const bool prepared = PrepareBitmap(presentation, surface, kFrameWidth, kFrameHeight, format, failure);
    const bool toBitmap = prepared && BitmapReady(presentation);
    Pixel* out = toBitmap ? static_cast<Pixel*>(presentation.bitmapBits) : pixels;
    for (int32_t change = 0; change < ppu.lineColoursCount; ++change) {
        const int32_t first = ppu.lineColoursFrom[change];
        const int32_t end = change + 1 < ppu.lineColoursCount ? ppu.lineColoursFrom[change + 1] : kFrameHeight;
        for (int i = 0; i < 32; ++i) presentation.frameLut[i] = colours[ppu.lineColours[change][i]];
        Pixel lut[32];
        for (int i = 0; i < 32; ++i) lut[i] = static_cast<Pixel>(presentation.frameLut[i]);
        ConvertLines(ppu, presentation.shownIndices, lut, out, first, end);
    }
    // frameLut: the table of the last lines.
    presentation.shownValid = false;
    if (toBitmap) Show(presentation, surface, kFrameWidth, kFrameHeight);
    if (prepared) presentation.bitmapFormat = static_cast<int32_t>(format);
}

// The frame through this frame's colour table, straight into the bitmap when
// there is one (only the pixels whose index changed, unless the table did),
// else into the program's own pixel buffer.
template <typename Pixel, typename Entry>
void Present(Presentation& presentation, const Ppu& ppu, const Entry* colours, Pixel* pixels, PixelFormat format,
             const char* failure) {
    // Accurate emulation: each line through the colours it began with; a
    // frame whose lines all had the same is shown as any other.
    uint8_t folded[32];
    const uint8_t* palette = ppu.vram + 0x3F00;
    if (ppu.accurate) {
        if (ppu.lineColoursCount > 1) {
            PresentLineByLine(presentation, ppu, colours, pixels, format, failure);
            return;
        }
        if (ppu.lineColoursCount == 1) {
            palette = ppu.lineColours[0];
        } else {
            ReadLineColours(ppu, folded);
            palette = folded;
        }
    }
    Pixel lut[32];
    for (int i = 0; i < 32; ++i) {
        presentation.frameLut[i] = colours[palette[i]];
        lut[i] = static_cast<Pixel>(presentation.frameLut[i]);
    }
    Surface* surface = presentation.surface;
    const bool prepared = PrepareBitmap(presentation, surface, kFrameWidth, kFrameHeight, format, failure);
    if (prepared && BitmapReady(presentation)) {
        const bool all =
            !presentation.shownValid || std::memcmp(presentation.shownLut, presentation.frameLut, 32 * 4) != 0;
        Convert(presentation, ppu, lut, static_cast<Pixel*>(presentation.bitmapBits), all);
        std::memcpy(presentation.shownLut, presentation.frameLut, 32 * 4);
        presentation.shownValid = true;
        Show(presentation, surface, kFrameWidth, kFrameHeight);
    } else {
        Convert(presentation, ppu, lut, pixels, true);
        presentation.shownValid = false;
    }
    if (prepared) presentation.bitmapFormat = static_cast<int32_t>(format);
}

}  // namespace

int32_t DetectScreenDepth(Surface* surface) {
    int depth = surface ? surface->ScreenDepth() : 32;
    return depth == 16 ? 16 : depth == 15 ? 15 : 32;
}

void PresentFrame(Presentation& presentation, const Ppu& ppu, int32_t frameCount) {
    // Re-checked about once a second, so a change of the desktop's depth is followed.
    if (presentation.screenDepth == 0 || (frameCount & 63) == 0)
        presentation.screenDepth = DetectScreenDepth(presentation.surface);

    switch (presentation.screenDepth) {
        case 15:
            Present(presentation, ppu, presentation.colours15, presentation.pixels16, PixelFormat::Rgb555,
                    "CreateDIBSection 15 Failed");
            break;
        case 16:
            Present(presentation, ppu, presentation.colours16, presentation.pixels16, PixelFormat::Rgb565,
                    "CreateDIBSection 16 Failed");
            break;
        default:
            Present(presentation, ppu, presentation.colours32, presentation.pixels32, PixelFormat::Rgb32,
                    "CreateDIBSection 32 Failed");
            break;
    }
}

void BlitFrame32(Presentation& presentation, const uint32_t* pixels, Surface* surface, int32_t width, int32_t height) {
    Blit(presentation, pixels, surface, width, height, PixelFormat::Rgb32, 4, "CreateDIBSection 32 Failed");
}

void BlitFrame15(Presentation& presentation, const uint16_t* pixels, Surface* surface, int32_t width, int32_t height) {
    Blit(presentation, pixels, surface, width, height, PixelFormat::Rgb555, 2, "CreateDIBSection 15 Failed");
}

void BlitFrame16(Presentation& presentation, const uint16_t* pixels, Surface* surface, int32_t width, int32_t height) {
    Blit(presentation, pixels, surface, width, height, PixelFormat::Rgb565, 2, "CreateDIBSection 16 Failed");
}

void ReleaseBitmap(Presentation& presentation) {
    DeleteCachedBitmap(presentation);
    // A later frame starts afresh instead of writing into released memory.
    presentation.bitmapWidth = 0;
    presentation.bitmapHeight = 0;
    presentation.bitmapFormat = 0;
}

uint64_t HashBytes(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t FrameHash(const Ppu& ppu) {
    const uint64_t hash = HashBytes(HashBytes(kHashStart, ppu.frameBuffer, sizeof ppu.frameBuffer), ppu.vram + 0x3F00, 32);
    // Accurate emulation shows the lines in the colours they began with.
    if (ppu.accurate && LineColoursDiffer(ppu)) {
        const auto count = static_cast<std::size_t>(ppu.lineColoursCount);
        return HashBytes(HashBytes(hash, &ppu.lineColours[0][0], count * 32),
                         reinterpret_cast<const uint8_t*>(ppu.lineColoursFrom), count * sizeof ppu.lineColoursFrom[0]);
    }
    return hash;
}

}  // namespace tp
