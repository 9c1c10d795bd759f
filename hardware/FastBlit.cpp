// Frame presentation: palette indices become pixels of the screen's own
// format once per frame, through a 32-entry table, straight into one cached
// bitmap that the surface stretches over the picture area.
#include "hardware/FastBlit.h"

#include <cstring>

#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/Kernels.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"

namespace tp {

namespace {

// The surface that made blitDC and blitBitmap, so they go back to it.
Surface*& blitOwner = transitionalMachine.presentation.bitmapOwner;

// What the bitmap shows: the frame's palette indices and the colour table it
// was converted from. A frame is converted into it only where it differs;
// anything else that writes the bitmap, or makes a new one, invalidates it.
uint8_t (&shownIndices)[kFramePixels] = transitionalMachine.presentation.shownIndices;
uint32_t (&shownLut)[32] = transitionalMachine.presentation.shownLut;
bool& shownValid = transitionalMachine.presentation.shownValid;

void DeleteCachedBitmap() {
    if (blitOwner) {
        if (blitDC) blitOwner->DeleteContext(blitDC);
        if (blitBitmap) blitOwner->DeleteBitmap(blitBitmap);
    }
    blitDC = 0;
    blitBitmap = 0;
    blitBits = nullptr;
    blitOwner = nullptr;
    shownValid = false;
}

// The bitmap is made again only when the size or the format changes; a
// failed context is retried on the next frame (false: blitFormat stays), a
// failed bitmap only after the next change.
bool PrepareBitmap(Surface* box, int32_t width, int32_t height, PixelFormat format, const char* failure) {
    if (width <= 0 || height <= 0 || !box) return false;
    if (width != blitWidth || height != blitHeight || static_cast<int32_t>(format) != blitFormat || box != blitOwner) {
        DeleteCachedBitmap();
        blitHeight = height;
        blitWidth = width;
        blitDC = box->CreateContext();
        if (!blitDC) return false;
        blitOwner = box;
        blitBitmap = box->CreateBitmap(blitDC, width, height, format, &blitBits);
        if (blitBitmap) {
            box->SelectBitmap(blitDC, blitBitmap);
        } else {
            blitBits = nullptr;
            ShowMessage(failure, MessageIcon::None, "Tinplate");
        }
    }
    return true;
}

bool BitmapReady() { return blitBitmap && blitDC && blitBits; }

void Show(Surface* box, int32_t width, int32_t height) {
    box->StretchToTarget(blitDC, width, height, box->TargetWidth(), box->TargetHeight());
}

void Blit(const void* pixels, Surface* box, int32_t width, int32_t height, PixelFormat format,
          int32_t bytesPerPixel, const char* failure) {
    if (!PrepareBitmap(box, width, height, format, failure)) return;
    if (BitmapReady()) {
        CopyBytes(blitBits, pixels, static_cast<std::size_t>(width) * height * bytesPerPixel);
        shownValid = false;
        Show(box, width, height);
    }
    blitFormat = static_cast<int32_t>(format);
}

void Convert(const uint32_t* lut, uint32_t* out, bool all) {
    kernels::Convert32(kernels::Best(), frameBuffer, shownIndices, out, kFramePixels, lut, all);
}
void Convert(const uint16_t* lut, uint16_t* out, bool all) {
    kernels::Convert16(kernels::Best(), frameBuffer, shownIndices, out, kFramePixels, lut, all);
}

// The frame through this frame's colour table, straight into the bitmap when
// there is one (only the pixels whose index changed, unless the table did),
// else into the program's own pixel buffer.
template <typename Pixel, typename Entry>
void Present(const Entry* colours, Pixel* pixels, PixelFormat format, const char* failure) {
    const uint8_t* palette = vram + 0x3F00;
    Pixel lut[32];
    for (int i = 0; i < 32; ++i) {
        frameLut[i] = colours[palette[i]];
        lut[i] = static_cast<Pixel>(frameLut[i]);
    }
    Surface* box = CurrentSurface();
    const bool prepared = PrepareBitmap(box, kFrameWidth, kFrameHeight, format, failure);
    if (prepared && BitmapReady()) {
        const bool all = !shownValid || std::memcmp(shownLut, frameLut, sizeof shownLut) != 0;
        Convert(lut, static_cast<Pixel*>(blitBits), all);
        std::memcpy(shownLut, frameLut, sizeof shownLut);
        shownValid = true;
        Show(box, kFrameWidth, kFrameHeight);
    } else {
        Convert(lut, pixels, true);
        shownValid = false;
    }
    if (prepared) blitFormat = static_cast<int32_t>(format);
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
    if (screenDepth == 0 || (frameCount & 63) == 0) screenDepth = DetectScreenDepth(CurrentSurface());

    switch (screenDepth) {
        case 15: Present(colour15, pixels16, PixelFormat::Rgb555, "CreateDIBSection 15 Failed"); break;
        case 16: Present(colour16, pixels16, PixelFormat::Rgb565, "CreateDIBSection 16 Failed"); break;
        default: Present(colour32, pixels32, PixelFormat::Rgb32, "CreateDIBSection 32 Failed"); break;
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
