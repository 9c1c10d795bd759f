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
    const bool sameView = shown_ && target == target_ && !bitmap_.isNull() && !onScreen_.isNull() &&
                          onScreen_.format() == bitmap_.format() && onScreen_.size() == bitmap_.size();
    target_ = target;
    shown_ = !bitmap_.isNull();
    if (!sameView) onScreen_ = QImage();
    // A frame shown again from within a paint: what it changed is not known.
    if (painting_) {
        damage_ = QRect(contentsRect().topLeft(), target_);
        return;
    }
    // Frames come from the frame loop, outside any paint event: the picture
    // is painted by the event loop once the frame has returned. Over the
    // picture already on the screen only the parts that changed are, so a
    // still picture costs nothing to show again.
    if (!sameView) {
        damage_ = QRegion();
        update(contentsRect());
        return;
    }
    const QRegion changed = ChangedParts();
    if (changed.isEmpty()) return;
    damage_ += changed;
    update(changed);
}

QRegion ScreenSurface::ChangedParts() {
    PrepareScaling();
    constexpr int kTile = 16;  // square blocks of the frame's pixels
    const int width = bitmap_.width(), height = bitmap_.height();
    const int bytesPerPixel = bitmap_.depth() / 8;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    const size_t tileBytes = static_cast<size_t>(kTile) * bytesPerPixel;
    const int tilesAcross = (width + kTile - 1) / kTile;
    // Whole 8-byte words, where the rows are made of whole blocks of them.
    const bool byWords = tileBytes % 8 == 0 && rowBytes % tileBytes == 0;
    const size_t wordsPerTile = tileBytes / 8;
    const QPoint origin = contentsRect().topLeft();
    std::vector<char> dirty(tilesAcross);
    std::vector<QRect> parts;
    size_t previousBand = 0;  // where the rectangles of the band above begin
    for (int band = 0; band < height; band += kTile) {
        const int bandEnd = std::min(band + kTile, height);
        std::fill(dirty.begin(), dirty.end(), 0);
        bool any = false;
        for (int y = band; y < bandEnd; ++y) {
            const uchar* now = bitmap_.constScanLine(y);
            const uchar* shown = onScreen_.constScanLine(y);
            if (std::memcmp(now, shown, rowBytes) == 0) continue;
            any = true;
            if (byWords) {
                for (int tile = 0; tile < tilesAcross; ++tile) {
                    uint64_t difference = 0;
                    for (size_t word = tile * wordsPerTile; word < (tile + 1) * wordsPerTile; ++word) {
                        uint64_t a, b;
                        std::memcpy(&a, now + word * 8, 8);
                        std::memcpy(&b, shown + word * 8, 8);
                        difference |= a ^ b;
                    }
                    dirty[tile] |= difference != 0;
                }
                continue;
            }
            for (int tile = 0; tile < tilesAcross; ++tile) {
                const size_t from = static_cast<size_t>(tile) * tileBytes;
                if (!dirty[tile] && std::memcmp(now + from, shown + from, std::min(rowBytes - from, tileBytes)) != 0)
                    dirty[tile] = 1;
            }
        }
        if (!any) continue;
        // Each run of changed blocks in the band, where the picture shows it.
        const int top = rowStarts_[band], bottom = rowStarts_[bandEnd];
        const size_t bandStart = parts.size();
        for (int tile = 0; tile < tilesAcross;) {
            if (!dirty[tile]) {
                ++tile;
                continue;
            }
            int end = tile;
            while (end < tilesAcross && dirty[end]) ++end;
            const int left = columnStarts_[tile * kTile], right = columnStarts_[std::min(end * kTile, width)];
            if (right > left && bottom > top) {
                // Runs apart in the frame may meet in a picture smaller than it.
                if (parts.size() > bandStart && parts.back().right() + 1 == origin.x() + left)
                    parts.back().setRight(origin.x() + right - 1);
                else
                    parts.emplace_back(origin.x() + left, origin.y() + top, right - left, bottom - top);
            }
            tile = end;
        }
        // A band that changed just as the one right above it joins it, as a
        // region would join them.
        const size_t count = parts.size() - bandStart;
        const bool joins = count > 0 && bandStart - previousBand == count &&
                           parts[previousBand].bottom() + 1 == origin.y() + top &&
                           std::equal(parts.begin() + previousBand, parts.begin() + bandStart,
                                      parts.begin() + bandStart, [](const QRect& above, const QRect& below) {
                                          return above.left() == below.left() && above.right() == below.right();
                                      });
        if (joins) {
            for (size_t i = previousBand; i < bandStart; ++i) parts[i].setBottom(parts[i + count].bottom());
            parts.resize(bandStart);
        } else if (count > 0) {
            previousBand = bandStart;
        }
    }
    // The parts come band by band, left to right, none overlapping: the
    // order a region keeps its rectangles in.
    QRegion changed;
    changed.setRects(parts.data(), static_cast<int>(parts.size()));
    return changed;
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
    damage_ = QRegion();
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
    // A frame asks for parts of its picture alone: they are scaled straight
    // into the window's image, with no painter and no copy in between.
    if (shown_ && (region - picture).isEmpty() && PaintIntoBackingStore(picture, region)) {
        PictureShown(picture, region);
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
        if (!grabbing_) PictureShown(picture, region);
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

void ScreenSurface::PictureShown(const QRect& picture, const QRegion& region) {
    // All of this frame is on the screen after a paint over the whole
    // picture, or over all that changed since the frame on the screen.
    const bool whole = (QRegion(picture) - region).isEmpty() ||
                       (!onScreen_.isNull() && !damage_.isEmpty() && (damage_ - region).isEmpty());
    damage_ = QRegion();
    if (whole) RememberOnScreen();
    else onScreen_ = QImage();
}

void ScreenSurface::RememberOnScreen() {
    if (onScreen_.size() != bitmap_.size() || onScreen_.format() != bitmap_.format())
        onScreen_ = QImage(bitmap_.size(), bitmap_.format());
    std::memcpy(onScreen_.bits(), bitmap_.constBits(), static_cast<size_t>(bitmap_.sizeInBytes()));
}

bool ScreenSurface::PaintIntoBackingStore(const QRect& picture, const QRegion& region) {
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
    uchar* const origin = image->bits() + into.y() * stride + static_cast<qsizetype>(into.x()) * 4;
    for (const QRect& part : region) ScaleFrameInto(origin, stride, part.translated(-picture.topLeft()));
    return true;
}

namespace {

// QPainter's nearest-pixel scaling of a line of `from` pixels to `to`: the
// step from one sample to the next and the first sample, in 16.16 fixed
// point, each taken in the middle of its pixel.
int ScaleStep(int from, int to) { return static_cast<int>(65536.0 / (static_cast<double>(to) / from)); }
int FirstSample(int step) { return static_cast<int>(std::ceil(0.5 * step)) - 1; }

// Where each of `to` pixels takes its sample among `from`, as QPainter's
// nearest-pixel scaling does.
std::vector<int> Samples(int from, int to) {
    std::vector<int> samples(std::max(to, 0));
    if (samples.empty() || from <= 0) return samples;
    const int step = ScaleStep(from, to);
    int at = FirstSample(step);
    for (int& sample : samples) {
        sample = std::min(at >> 16, from - 1);
        at += step;
    }
    return samples;
}

// The first of the scaled pixels that shows each of the `from` pixels (or a
// later one), and at [from] the end of the line.
std::vector<int> Starts(const std::vector<int>& samples, int from) {
    std::vector<int> starts(from + 1);
    int at = 0;
    for (int pixel = 0; pixel <= from; ++pixel) {
        while (at < static_cast<int>(samples.size()) && samples[at] < pixel) ++at;
        starts[pixel] = at;
    }
    return starts;
}

}  // namespace

void ScreenSurface::PrepareScaling() {
    if (scalingTo_ == target_ && scalingFrom_ == bitmap_.size()) return;
    columns_ = Samples(bitmap_.width(), target_.width());
    rows_ = Samples(bitmap_.height(), target_.height());
    columnStarts_ = Starts(columns_, bitmap_.width());
    rowStarts_ = Starts(rows_, bitmap_.height());
    scalingTo_ = target_;
    scalingFrom_ = bitmap_.size();
}

const QImage& ScreenSurface::ScaledFrame() {
    if (scaled_.size() != target_ || scaled_.format() != bitmap_.format()) scaled_ = QImage(target_, bitmap_.format());
    ScaleFrameInto(scaled_.bits(), scaled_.bytesPerLine(), QRect(QPoint(0, 0), target_));
    return scaled_;
}

void ScreenSurface::ScaleFrameInto(uchar* picture, qsizetype stride, const QRect& part) {
    PrepareScaling();
    const QRect area = part & QRect(QPoint(0, 0), target_);
    if (area.isEmpty()) return;
    const bool unscaled = target_ == bitmap_.size();
    const size_t bytes = static_cast<size_t>(area.width()) * 4;
    const auto line = [&](int y) { return reinterpret_cast<uint32_t*>(picture + y * stride) + area.left(); };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uint32_t* out = line(y);
        const int source = rows_[y];
        // A row that repeats the one above is copied whole.
        if (y > area.top() && rows_[y - 1] == source) {
            std::memcpy(out, line(y - 1), bytes);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(bitmap_.constScanLine(source));
        if (unscaled) {
            std::memcpy(out, in + area.left(), bytes);
            continue;
        }
        for (int x = area.left(); x <= area.right(); ++x) *out++ = in[columns_[x]];
    }
}

void ScreenSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) emit rightButtonReleased(event->globalPosition().toPoint());
    QFrame::mouseReleaseEvent(event);
}

}  // namespace tp
