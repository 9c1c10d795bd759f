// The runner's picture: an in-memory surface standing in for the window, and
// the last frame shown on it written as a PNG.
#include "tools/headless/Hooks.h"

#ifdef TINPLATE_HEADLESS_PNG
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#endif

#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/FrameLoop.h"
#include "platform/FileWriter.h"

namespace tp::headless {

SurfaceHandle MemorySurface::CreateBitmap(SurfaceHandle, int width, int height, PixelFormat format, void** bits) {
    width_ = width;
    height_ = height;
    format_ = format;
    shown_ = false;
    bitmap_.assign(static_cast<size_t>(width) * height * BytesPerPixel(), 0);
    *bits = bitmap_.data();
    return 2;
}

bool MemorySurface::WritePng(Machine& m, const std::string& path) {
    // Nothing shown yet (no frame ran): show the buffer as it stands, as the
    // window's repaint does.
    if (!shown_) PresentFrame(m);
    if (!shown_) return false;
#ifdef TINPLATE_HEADLESS_PNG
    QImage::Format qtFormat = format_ == PixelFormat::Rgb32   ? QImage::Format_RGB32
                              : format_ == PixelFormat::Rgb565 ? QImage::Format_RGB16
                                                               : QImage::Format_RGB555;
    QImage shown(width_, height_, qtFormat);
    const int rowBytes = width_ * BytesPerPixel();
    for (int y = 0; y < height_; ++y) std::memcpy(shown.scanLine(y), bitmap_.data() + y * rowBytes, rowBytes);
    // The 32-bit pixels carry a zero top byte; make the picture plainly opaque.
    QImage image = shown.convertToFormat(QImage::Format_RGB888);
    // Encoded in memory, then written as every file of the program is.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && WriteWholeFile(path, png.constData(), static_cast<std::size_t>(png.size()));
#else
    std::fprintf(stderr, "tinplate-headless: built without QtGui, so %s cannot be written as a PNG\n", path.c_str());
    return false;
#endif
}

}  // namespace tp::headless
