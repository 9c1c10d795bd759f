// The picture area as a presentation surface: one cached image in the
// chosen format, shown scaled over the inner area.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <functional>

#include "frontend/ScreenSurface.h"
#include "WindowTest.h"

namespace tp::test {
namespace {

TEST(PictureArea, EachFormatShowsItsOwnPixelsScaledOverTheInnerArea) {
    struct Case {
        PixelFormat format;
        uint32_t red;
        int bytes;
    };
    for (const Case& c : {Case{PixelFormat::Rgb32, 0x00FF0000, 4}, Case{PixelFormat::Rgb565, 0xF800, 2},
                          Case{PixelFormat::Rgb555, 0x7C00, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.format));
        ScreenSurface screen(nullptr);
        screen.resize(345, 323);
        EXPECT_EQ(screen.TargetWidth(), 343) << "inside the sunken border";
        EXPECT_EQ(screen.TargetHeight(), 321);
        void* bits = nullptr;
        SurfaceHandle context = screen.CreateContext();
        SurfaceHandle bitmap = screen.CreateBitmap(context, 256, 240, c.format, &bits);
        ASSERT_NE(bitmap, 0u);
        ASSERT_NE(bits, nullptr);
        screen.SelectBitmap(context, bitmap);
        // The top-left pixel red, every other one black; 32-bit pixels leave the top byte 0.
        std::memcpy(bits, &c.red, c.bytes);
        EXPECT_FALSE(screen.ShowsFrame());
        screen.StretchToTarget(context, 256, 240, screen.TargetWidth(), screen.TargetHeight());
        ASSERT_TRUE(screen.ShowsFrame());
        QImage shown = screen.ShownImage();
        EXPECT_EQ(shown.size(), QSize(343, 321));
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(shown.pixelColor(342, 320), QColor(0, 0, 0));
        screen.Clear();
        EXPECT_FALSE(screen.ShowsFrame());
        screen.DeleteBitmap(bitmap);
        screen.DeleteContext(context);
    }
}

// The area paints every pixel itself (nothing is filled under the picture
// first): the sunken border, the background wherever no picture covers it,
// and the picture over its own rectangle, as a plain frame with the same
// background would look with the picture drawn on it.
TEST(PictureArea, EveryPixelIsPaintedAndTheBackgroundOnlyAroundThePicture) {
    const QSize size(345, 323);
    const QColor background(10, 20, 30);
    const QRgb red = 0xFFFF0000;
    struct Case {
        const char* what;
        bool frame;
        QSize target;
    };
    for (const Case& c : {Case{"no frame yet", false, {}}, Case{"a frame over the inner area", true, {343, 321}},
                          Case{"a frame smaller than the inner area", true, {200, 150}}}) {
        SCOPED_TRACE(c.what);
        QFrame plain;
        plain.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        plain.setLineWidth(1);
        QPalette colours = plain.palette();
        colours.setColor(QPalette::Window, background);
        plain.setPalette(colours);
        plain.setAutoFillBackground(true);
        plain.resize(size);
        QImage expected = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (c.frame) QPainter(&expected).fillRect(QRect(QPoint(1, 1), c.target), QColor(red));

        ScreenSurface screen(nullptr);
        screen.setPalette(colours);
        screen.resize(size);
        void* bits = nullptr;
        SurfaceHandle context = screen.CreateContext();
        SurfaceHandle bitmap = screen.CreateBitmap(context, 256, 240, PixelFormat::Rgb32, &bits);
        ASSERT_NE(bits, nullptr);
        std::fill_n(static_cast<uint32_t*>(bits), 256 * 240, red);
        if (c.frame) screen.StretchToTarget(context, 256, 240, c.target.width(), c.target.height());
        EXPECT_EQ(screen.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
        screen.DeleteBitmap(bitmap);
        screen.DeleteContext(context);
    }
}

// A shown picture area of the picture's size (inside its border) with a
// 32-bit frame of pixels each of its own colour.
struct ShownArea {
    explicit ShownArea(QSize target) : screen(nullptr) {
        screen.resize(target + QSize(2, 2));
        screen.show();
        QApplication::processEvents();
        context = screen.CreateContext();
        void* bits = nullptr;
        bitmap = screen.CreateBitmap(context, 256, 240, PixelFormat::Rgb32, &bits);
        pixels = static_cast<uint32_t*>(bits);
        if (pixels)
            for (uint32_t i = 0; i < 256 * 240; ++i) pixels[i] = 0xFF000000 | (i * 2654435761u >> 8);
    }
    ~ShownArea() {
        screen.DeleteBitmap(bitmap);
        screen.DeleteContext(context);
    }
    // The painter's own scaling of the frame as it stands.
    QImage PaintersScaling(QSize target) const {
        const QImage frame(reinterpret_cast<const uchar*>(pixels), 256, 240, QImage::Format_RGB32);
        QImage scaled(target, QImage::Format_RGB32);
        QPainter(&scaled).drawImage(QRect(QPoint(0, 0), target), frame);
        return scaled.convertToFormat(QImage::Format_RGB888);
    }

    ScreenSurface screen;
    SurfaceHandle context = 0, bitmap = 0;
    uint32_t* pixels = nullptr;
};

// A 32-bit frame is scaled by the area itself: every picture size shows the
// very pixels the painter's own scaling of the frame gives, both in a grab
// and in the window's image, where a frame is painted without the painter.
TEST(PictureArea, TheFrameScaledShowsThePaintersOwnScaling) {
    for (const QSize target : {QSize(256, 240), QSize(343, 321), QSize(515, 483), QSize(517, 485), QSize(774, 726),
                               QSize(1097, 1024), QSize(256, 480), QSize(512, 240), QSize(200, 150)}) {
        SCOPED_TRACE(testing::Message() << target.width() << "x" << target.height());
        ShownArea area(target);
        ASSERT_NE(area.pixels, nullptr);
        const QImage expected = area.PaintersScaling(target);
        area.screen.StretchToTarget(area.context, 256, 240, target.width(), target.height());
        QApplication::processEvents();
        EXPECT_EQ(WindowImageUnder(area.screen, QRect(QPoint(1, 1), target)), expected) << "in the window's image";
        EXPECT_EQ(area.screen.ShownImage(), expected) << "grabbed";
    }
}

// Counts the paints a widget gets, and keeps where they painted.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& part : region) area += part.width() * part.height();
    return area;
}

// A frame that changes a part of the picture on the screen paints that part
// alone, and the screen then shows all of the new frame at every size.
TEST(PictureArea, AChangedFramePaintsOnlyWhatChanged) {
    for (const QSize target : {QSize(256, 240), QSize(515, 483), QSize(343, 321), QSize(200, 150), QSize(10, 9)}) {
        SCOPED_TRACE(testing::Message() << target.width() << "x" << target.height());
        ShownArea area(target);
        ASSERT_NE(area.pixels, nullptr);
        uint32_t* const pixels = area.pixels;
        PaintCounter counter;
        area.screen.installEventFilter(&counter);
        const QRect picture(QPoint(1, 1), target);
        const auto flip = [&](int x, int y) { pixels[y * 256 + x] ^= 0x00FFFFFF; };
        struct Step {
            const char* what;
            std::function<void()> change;
            bool whole;  // the paint covers the whole picture
        };
        const Step steps[] = {
            {"the first frame", [] {}, true},
            {"one pixel in the middle", [&] { flip(128, 120); }, false},
            {"the last pixel", [&] { flip(255, 239); }, false},
            {"two pixels across a block's corner", [&] { flip(15, 15), flip(16, 16); }, false},
            {"the first and the last pixel", [&] { flip(0, 0), flip(255, 239); }, false},
            {"a whole line", [&] { for (int x = 0; x < 256; ++x) flip(x, 100); }, false},
            {"a whole column", [&] { for (int y = 0; y < 240; ++y) flip(37, y); }, false},
            {"every pixel", [&] { for (int i = 0; i < 256 * 240; ++i) pixels[i] ^= 0x00010101; }, true},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            counter.painted = QRegion();
            area.screen.StretchToTarget(area.context, 256, 240, target.width(), target.height());
            QApplication::processEvents();
            EXPECT_EQ(WindowImageUnder(area.screen, picture), area.PaintersScaling(target));
            const QRegion painted = counter.painted & picture;
            if (step.whole) EXPECT_EQ(painted, QRegion(picture));
            else EXPECT_LT(Area(painted), Area(picture) / 4);
        }
    }
}

// A frame that shows what is already on the screen is not painted again;
// anything that changes what the screen should show still is.
TEST(PictureArea, AFrameIsPaintedOnlyWhenItsPictureChanges) {
    ScreenSurface screen(nullptr);
    screen.resize(345, 323);
    screen.show();
    PaintCounter counter;
    screen.installEventFilter(&counter);
    void* bits = nullptr;
    SurfaceHandle context = screen.CreateContext();
    SurfaceHandle bitmap = screen.CreateBitmap(context, 256, 240, PixelFormat::Rgb32, &bits);
    ASSERT_NE(bits, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits);
    QSize target(343, 321);
    const auto present = [&] { screen.StretchToTarget(context, 256, 240, target.width(), target.height()); };
    const auto expose = [&](QRect part) {
        screen.update(part);
        QApplication::processEvents();
    };
    // What happens before the frame, and whether the frame is painted.
    struct Step {
        const char* what;
        std::function<void()> before;
        int paints;  // 0 or 1
    };
    const Step steps[] = {
        {"the first frame", [] {}, 1},
        {"the same frame again", [] {}, 0},
        {"one pixel changed", [&] { pixels[256 * 120 + 128] = 0xFF0000FF; }, 1},
        {"the same again", [] {}, 0},
        {"the colour of every pixel changed", [&] { std::fill_n(pixels, 256 * 240, 0xFF102030); }, 1},
        {"the picture at another size", [&] { target = QSize(200, 150); }, 1},
        {"at that size again", [] {}, 0},
        {"the area cleared to its background", [&] { screen.Clear(); }, 1},
        {"the whole area painted again (an expose): the frame is on the screen", [&] { expose(screen.rect()); }, 0},
        {"a part of the picture painted again: the frame paints all of it", [&] { expose(QRect(10, 10, 20, 20)); }, 1},
        {"a picture grabbed while another one is on the screen",
         [&] {
             pixels[0] = 0xFF00FF00;
             screen.ShownImage();
             pixels[0] = 0xFF102030;
         },
         0},
        {"a new bitmap with the same pixels",
         [&] {
             screen.DeleteBitmap(bitmap);
             bitmap = screen.CreateBitmap(context, 256, 240, PixelFormat::Rgb32, &bits);
             pixels = static_cast<uint32_t*>(bits);
             std::fill_n(pixels, 256 * 240, 0xFF102030);
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        counter.paints = 0;
        present();
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, step.paints);
    }
    screen.DeleteBitmap(bitmap);
    screen.DeleteContext(context);
}

TEST(PictureArea, TheDepthIsTheScreens) {
    ScreenSurface screen(nullptr);
    EXPECT_EQ(screen.ScreenDepth(), screen.screen()->depth());
}

}  // namespace
}  // namespace tp::test
