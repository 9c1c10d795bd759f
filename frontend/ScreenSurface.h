// The picture area: a sunken frame that shows the emulated screen. Frame
// presentation writes into one cached QImage of 256 x 240 in the screen's
// format, which is painted scaled over the frame's inner area (a 32-bit frame
// straight into the window's image where it can). Of a frame over the picture
// already on the screen only the blocks that changed are painted, and of a
// frame that shows the very same picture nothing.
#pragma once

#include <QFrame>
#include <QImage>
#include <QRegion>
#include <vector>

#include "platform/Surface.h"

namespace tp {

class Emulator;

class ScreenSurface final : public QFrame, public Surface {
    Q_OBJECT
public:
    explicit ScreenSurface(QWidget* parent);

    // Surface
    int ScreenDepth() override;
    int TargetWidth() override;
    int TargetHeight() override;
    SurfaceHandle CreateContext() override;
    SurfaceHandle CreateBitmap(SurfaceHandle context, int width, int height, PixelFormat format,
                               void** bits) override;
    void SelectBitmap(SurfaceHandle context, SurfaceHandle bitmap) override;
    void StretchToTarget(SurfaceHandle context, int width, int height, int targetWidth, int targetHeight) override;
    void DeleteContext(SurfaceHandle context) override;
    void DeleteBitmap(SurfaceHandle bitmap) override;

    // The machine whose picture a repaint shows again while it is paused.
    void SetEmulator(Emulator* emulator) { emulator_ = emulator; }
    // Shows the background only, until the next frame.
    void Clear();
    // A text shown over the background while no frame is (empty: none).
    void SetHint(const QString& hint);
    const QString& Hint() const { return hint_; }
    // Whether a frame is on show, and the inner area as it is painted.
    bool ShowsFrame() const { return shown_; }
    QImage ShownImage();
    // The frame on show as the console made it, or a null image.
    QImage Frame() const { return shown_ ? bitmap_.copy() : QImage(); }

signals:
    void rightButtonReleased(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The frame at the picture's size.
    const QImage& ScaledFrame();
    // Writes a part of the 32-bit frame at the picture's size (in the
    // picture's coordinates) into the picture's rows of pixels, `stride`
    // bytes apart.
    void ScaleFrameInto(uchar* picture, qsizetype stride, const QRect& part);
    // The sample tables for the picture's size.
    void PrepareScaling();
    // Where the picture of this frame differs from the frame on the screen.
    QRegion ChangedParts();
    // Scales the frame straight into the window's image over the region (a
    // part of the picture), where this paint goes there; false where not.
    bool PaintIntoBackingStore(const QRect& picture, const QRegion& region);
    // After a paint of the picture over the region (not a grab).
    void PictureShown(const QRect& picture, const QRegion& region);
    // Keeps the frame as now on the screen.
    void RememberOnScreen();


    QImage bitmap_;
    QImage scaled_;
    QImage onScreen_;  // the frame the screen shows under the whole picture, or null
    QRegion damage_;   // what frames changed since the last paint, over onScreen_
    std::vector<int> columns_, rows_;  // the frame's column (row) behind each of the picture's
    std::vector<int> columnStarts_, rowStarts_;  // the picture's first column (row) of each of the frame's
    QSize scalingTo_, scalingFrom_;             // the sizes the tables are for
    bool shown_ = false;
    bool painting_ = false;
    bool grabbing_ = false;
    QSize target_;
    QString hint_;
    Emulator* emulator_ = nullptr;
};

}  // namespace tp
