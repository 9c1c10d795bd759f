// The picture area as a presentation surface: one cached image in the
// chosen format, shown scaled over the inner area.
#include <QImage>
#include <QScreen>
#include <cstring>

#include "frontend/ScreenSurface.h"
#include "support/TestSupport.h"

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

TEST(PictureArea, TheDepthIsTheScreens) {
    ScreenSurface screen(nullptr);
    EXPECT_EQ(screen.ScreenDepth(), screen.screen()->depth());
}

}  // namespace
}  // namespace tp::test
