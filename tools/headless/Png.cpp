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

#include "hardware/FastBlit.h"
#include "platform/FileWriter.h"
#include "platform/Surface.h"

namespace tp::headless {

namespace {

// One context and one bitmap at a time, like the window. The program writes
// the bitmap only right before it is shown, so the bitmap is the picture.
class MemorySurface final : public Surface {
public:
    int ScreenDepth() override { return 32; }
    int TargetWidth() override { return 256; }
    int TargetHeight() override { return 240; }

    SurfaceHandle CreateContext() override { return 1; }
    SurfaceHandle CreateBitmap(SurfaceHandle, int width, int height, PixelFormat format, void** bits) override {
        width_ = width;
        height_ = height;
        format_ = format;
        shown_ = false;
        bitmap_.assign(static_cast<size_t>(width) * height * BytesPerPixel(), 0);
        *bits = bitmap_.data();
        return 2;
    }
    void SelectBitmap(SurfaceHandle, SurfaceHandle) override {}
    void StretchToTarget(SurfaceHandle, int, int, int, int) override { shown_ = !bitmap_.empty(); }
    void DeleteContext(SurfaceHandle) override {}
    void DeleteBitmap(SurfaceHandle) override {
        bitmap_.clear();
        shown_ = false;
    }

    bool HasShown() const { return shown_; }

#ifdef TINPLATE_HEADLESS_PNG
    QImage ShownImage() const {
        QImage::Format format = format_ == PixelFormat::Rgb32   ? QImage::Format_RGB32
                                : format_ == PixelFormat::Rgb565 ? QImage::Format_RGB16
                                                                 : QImage::Format_RGB555;
        QImage image(width_, height_, format);
        const int rowBytes = width_ * BytesPerPixel();
        for (int y = 0; y < height_; ++y) std::memcpy(image.scanLine(y), bitmap_.data() + y * rowBytes, rowBytes);
        return image;
    }
#endif

private:
    int BytesPerPixel() const { return format_ == PixelFormat::Rgb32 ? 4 : 2; }

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Rgb32;
    std::vector<unsigned char> bitmap_;
    bool shown_ = false;
};

MemorySurface surface;

}  // namespace

void InstallSurface() { SetSurface(&surface); }

bool WriteFramePng(const std::string& path) {
    // Nothing shown yet (no frame ran): show the buffer as it stands, as the
    // window's repaint does.
    if (!surface.HasShown()) PresentFrame();
    if (!surface.HasShown()) return false;
#ifdef TINPLATE_HEADLESS_PNG
    // The 32-bit pixels carry a zero top byte; make the picture plainly opaque.
    QImage image = surface.ShownImage().convertToFormat(QImage::Format_RGB888);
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
