#include "frontend/ScreenSurface.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/Emulator.h"

namespace tp {

namespace {

constexpr SurfaceHandle kContext = 1;
constexpr SurfaceHandle kBitmap = 2;

QImage::Format ImageFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb555: return QImage::Format_RGB555;
        case PixelFormat::Rgb565: return QImage::Format_RGB16;
        case PixelFormat::Rgb32: break;
    }
    return QImage::Format_RGB32;
}

}  // namespace

ScreenSurface::ScreenSurface(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted here (paintEvent): the background only where
    // no picture covers it, so a frame costs one scaled copy and no fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ScreenSurface::ScreenDepth() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 32;
}

int ScreenSurface::TargetWidth() { return contentsRect().width(); }
int ScreenSurface::TargetHeight() { return contentsRect().height(); }

SurfaceHandle ScreenSurface::CreateContext() { return kContext; }

SurfaceHandle ScreenSurface::CreateBitmap(SurfaceHandle, int width, int height, PixelFormat format, void** bits) {
    bitmap_ = QImage(width, height, ImageFormat(format));
    scaled_ = QImage();
    onScreen_ = QImage();
    if (bitmap_.isNull()) {
        *bits = nullptr;
        return 0;
    }
    bitmap_.fill(0);
    // The rows of a 256-pixel image carry no padding in any of the formats.
    *bits = bitmap_.bits();
    return kBitmap;
}

void ScreenSurface::SelectBitmap(SurfaceHandle, SurfaceHandle) {}

void ScreenSurface::StretchToTarget(SurfaceHandle, int, int, int targetWidth, int targetHeight) {
    const QSize target(targetWidth, targetHeight);
    // A still picture costs nothing to show again: the scaling, the painting
    // and the copy to the window system are skipped while nothing changed.
    const bool unchanged = FrameOnScreen(target);
    target_ = target;
    shown_ = !bitmap_.isNull();
    // Frames come from the frame loop, outside any paint event: the copy is
    // painted by the event loop once the frame has returned.
    if (!painting_ && !unchanged) update(contentsRect());
}

bool ScreenSurface::FrameOnScreen(QSize target) const {
    if (!shown_ || target != target_ || onScreen_.isNull() || onScreen_.format() != bitmap_.format() ||
        onScreen_.size() != bitmap_.size())
        return false;
    return std::memcmp(onScreen_.constBits(), bitmap_.constBits(), static_cast<size_t>(bitmap_.sizeInBytes())) == 0;
}

void ScreenSurface::DeleteContext(SurfaceHandle) {}

void ScreenSurface::DeleteBitmap(SurfaceHandle) {
    bitmap_ = QImage();
    scaled_ = QImage();
    onScreen_ = QImage();
    shown_ = false;
}

void ScreenSurface::Clear() {
    shown_ = false;
    onScreen_ = QImage();
    update();
}

void ScreenSurface::SetHint(const QString& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    update();
}

QImage ScreenSurface::ShownImage() {
    if (!shown_) return QImage();
    // A grab paints into an image of its own, not onto the screen.
    grabbing_ = true;
    QImage shown = grab(contentsRect()).toImage().convertToFormat(QImage::Format_RGB888);
    grabbing_ = false;
    return shown;
}

void ScreenSurface::paintEvent(QPaintEvent* event) {
    // While paused the frame loop draws nothing, so a repaint shows the
    // buffer again itself (a restored state shows at once).
    if (emulator_ && emulator_->View().frameLoop.paused && emulator_->View().frameLoop.running) {
        painting_ = true;
        emulator_->PresentAgain();
        painting_ = false;
    }
    const QRect picture(contentsRect().topLeft(), target_);
    const QRegion& region = event->region();
    // A frame asks for its picture's rectangle alone: it is scaled straight
    // into the window's image, with no painter and no copy in between.
    if (shown_ && region == QRegion(picture) && PaintIntoBackingStore(picture)) {
        RememberOnScreen();
        return;
    }
    QPainter painter(this);
    QRegion background = region;
    if (shown_) background -= picture;
    for (const QRect& part : background) painter.fillRect(part, palette().brush(backgroundRole()));
    // The border lies outside the inner area, which is painted whole below.
    if (!(region - contentsRect()).isEmpty()) drawFrame(&painter);
    if (shown_) {
        // A 32-bit frame is scaled here, the same pixels as the painter's
        // own nearest-pixel scaling gives but with each repeated row copied
        // whole; the painter then copies it unscaled.
        if (target_ != bitmap_.size() && bitmap_.depth() == 32) painter.drawImage(picture.topLeft(), ScaledFrame());
        else painter.drawImage(picture, bitmap_);
        // Only a paint over the whole picture puts all of this frame on the screen.
        if (!grabbing_) {
            if ((QRegion(picture) - region).isEmpty()) RememberOnScreen();
            else onScreen_ = QImage();
        }
    } else if (!hint_.isEmpty()) {
        // Light on the dark background, or dark on a light one; larger as
        // the picture grows.
        const QColor background = palette().color(QPalette::Window);
        painter.setPen(background.lightness() < 128 ? QColor(230, 230, 230) : QColor(20, 20, 20));
        QFont text = font();
        text.setPixelSize(std::max(11, contentsRect().height() / 20));
        painter.setFont(text);
        const QRect room = contentsRect().adjusted(12, 12, -12, -12);
        painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, hint_);
    }
}

void ScreenSurface::RememberOnScreen() {
    if (onScreen_.size() != bitmap_.size() || onScreen_.format() != bitmap_.format())
        onScreen_ = QImage(bitmap_.size(), bitmap_.format());
    std::memcpy(onScreen_.bits(), bitmap_.constBits(), static_cast<size_t>(bitmap_.sizeInBytes()));
}

bool ScreenSurface::PaintIntoBackingStore(const QRect& picture) {
    // Only a paint of the window itself goes there (a grab paints elsewhere),
    // and only where the window's image holds 32-bit pixels, one to one. The
    // painter copies an opaque 32-bit frame byte for byte into either 32-bit
    // format of the window's image, so the bytes written here are its own.
    if (grabbing_ || bitmap_.format() != QImage::Format_RGB32) return false;
    QBackingStore* store = backingStore();
    QPoint offset;
    QPaintDevice* device = redirected(&offset);
    if (!store || !device || device != store->paintDevice() || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    const QRect into = picture.translated(-offset);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || devicePixelRatio() != 1.0 ||
        !image->isDetached() || !image->rect().contains(into))
        return false;
    const qsizetype stride = image->bytesPerLine();
    ScaleFrameInto(image->bits() + into.y() * stride + static_cast<qsizetype>(into.x()) * 4, stride);
    return true;
}

namespace {

// QPainter's nearest-pixel scaling of a line of `from` pixels to `to`: the
// step from one sample to the next and the first sample, in 16.16 fixed
// point, each taken in the middle of its pixel.
int ScaleStep(int from, int to) { return static_cast<int>(65536.0 / (static_cast<double>(to) / from)); }
int FirstSample(int step) { return static_cast<int>(std::ceil(0.5 * step)) - 1; }

}  // namespace

const QImage& ScreenSurface::ScaledFrame() {
    if (scaled_.size() != target_ || scaled_.format() != bitmap_.format()) scaled_ = QImage(target_, bitmap_.format());
    ScaleFrameInto(scaled_.bits(), scaled_.bytesPerLine());
    return scaled_;
}

void ScreenSurface::ScaleFrameInto(uchar* rows, qsizetype stride) {
    const int width = target_.width(), height = target_.height();
    const auto row = [&](int y) { return reinterpret_cast<uint32_t*>(rows + y * stride); };
    if (target_ == bitmap_.size()) {
        for (int y = 0; y < height; ++y)
            std::memcpy(row(y), bitmap_.constScanLine(y), static_cast<size_t>(width) * 4);
        return;
    }
    if (static_cast<int>(columns_.size()) != width || columnsFrom_ != bitmap_.width()) {
        const int step = ScaleStep(bitmap_.width(), width);
        columns_.resize(width);
        for (int x = 0, at = FirstSample(step); x < width; ++x, at += step)
            columns_[x] = std::min(at >> 16, bitmap_.width() - 1);
        columnsFrom_ = bitmap_.width();
    }
    const int step = ScaleStep(bitmap_.height(), height);
    int previous = -1;
    for (int y = 0, at = FirstSample(step); y < height; ++y, at += step) {
        const int source = std::min(at >> 16, bitmap_.height() - 1);
        uint32_t* out = row(y);
        if (source == previous) {
            std::memcpy(out, row(y - 1), static_cast<size_t>(width) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(bitmap_.constScanLine(source));
        for (int x = 0; x < width; ++x) out[x] = in[columns_[x]];
        previous = source;
    }
}

void ScreenSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) emit rightButtonReleased(event->globalPosition().toPoint());
    QFrame::mouseReleaseEvent(event);
}

}  // namespace tp
