// Frame presentation: palette indices become pixels of the screen's own
// format once per frame, through a 32-entry table, and go into one cached
// bitmap that the surface stretches over the picture area.
#include "hardware/FastBlit.h"

#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr int32_t kFrameWidth = 256;
constexpr int32_t kFrameHeight = 240;
constexpr int32_t kFramePixels = kFrameWidth * kFrameHeight;

// The surface that made blitDC and blitBitmap, so they go back to it.
Surface* blitOwner = nullptr;

void DeleteCachedBitmap() {
    if (blitOwner) {
        if (blitDC) blitOwner->DeleteContext(blitDC);
        if (blitBitmap) blitOwner->DeleteBitmap(blitBitmap);
    }
    blitDC = 0;
    blitBitmap = 0;
    blitBits = nullptr;
    blitOwner = nullptr;
}

// The bitmap is made again only when the size or the format changes; a
// failed context is retried on the next frame (blitFormat stays), a failed
// bitmap only after the next change.
void Blit(const void* pixels, Surface* box, int32_t width, int32_t height, PixelFormat format,
          int32_t bytesPerPixel, const char* failure) {
    if (width <= 0 || height <= 0 || !box) return;
    const auto formatNumber = static_cast<int32_t>(format);
    if (width != blitWidth || height != blitHeight || formatNumber != blitFormat || box != blitOwner) {
        DeleteCachedBitmap();
        blitHeight = height;
        blitWidth = width;
        blitDC = box->CreateContext();
        if (!blitDC) return;
        blitOwner = box;
        blitBitmap = box->CreateBitmap(blitDC, width, height, format, &blitBits);
        if (blitBitmap) {
            box->SelectBitmap(blitDC, blitBitmap);
        } else {
            blitBits = nullptr;
            ShowMessage(failure, MessageIcon::None, "Tinplate");
        }
    }
    if (blitBitmap && blitDC && blitBits) {
        CopyBytes(blitBits, pixels, static_cast<std::size_t>(width) * height * bytesPerPixel);
        box->StretchToTarget(blitDC, width, height, box->TargetWidth(), box->TargetHeight());
    }
    blitFormat = formatNumber;
}

template <typename Pixel, typename Entry>
void ConvertFrame(const Entry* colours, Pixel* out) {
    const uint8_t* palette = vram + 0x3F00;
    Pixel lut[32];
    for (int i = 0; i < 32; ++i) {
        frameLut[i] = colours[palette[i]];
        lut[i] = static_cast<Pixel>(frameLut[i]);
    }
    // The renderer writes only values below $20; the mask keeps a stray
    // byte (a restored state, say) inside the table.
    for (int32_t k = 0; k < kFramePixels; ++k) out[k] = lut[frameBuffer[k] & 0x1F];
}

}  // namespace

int32_t DetectScreenDepth(Surface* box) {
    int depth = box ? box->ScreenDepth() : 32;
    return depth == 16 ? 16 : depth == 15 ? 15 : 32;
}

void PresentFrame() {
    if (mirroring == 0) mirroringText = "Horizontal";
    else if (mirroring == 1) mirroringText = "Vertical";

    // Re-checked about once a second, so a change of the desktop's depth is followed.
    Surface* box = CurrentSurface();
    if (screenDepth == 0 || (frameCount & 63) == 0) screenDepth = DetectScreenDepth(box);

    switch (screenDepth) {
        case 15:
            ConvertFrame(colour15, pixels16);
            BlitFrame15(pixels16, box, kFrameWidth, kFrameHeight);
            break;
        case 16:
            ConvertFrame(colour16, pixels16);
            BlitFrame16(pixels16, box, kFrameWidth, kFrameHeight);
            break;
        default:
            ConvertFrame(colour32, pixels32);
            BlitFrame32(pixels32, box, kFrameWidth, kFrameHeight);
            break;
    }
}

void BlitFrame32(const uint32_t* pixels, Surface* box, int32_t width, int32_t height) {
    Blit(pixels, box, width, height, PixelFormat::Rgb32, 4, "CreateDIBSection 32 Failed");
}

void BlitFrame15(const uint16_t* pixels, Surface* box, int32_t width, int32_t height) {
    Blit(pixels, box, width, height, PixelFormat::Rgb555, 2, "CreateDIBSection 15 Failed");
}

void BlitFrame16(const uint16_t* pixels, Surface* box, int32_t width, int32_t height) {
    Blit(pixels, box, width, height, PixelFormat::Rgb565, 2, "CreateDIBSection 16 Failed");
}

void ReleaseDib() {
    DeleteCachedBitmap();
    // A later frame starts afresh instead of writing into released memory.
    blitWidth = 0;
    blitHeight = 0;
    blitFormat = 0;
}

uint64_t HashBytes(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t FrameHash() { return HashBytes(HashBytes(kHashStart, frameBuffer, sizeof frameBuffer), vram + 0x3F00, 32); }

}  // namespace tp
