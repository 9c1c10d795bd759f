// Frames on screen: what the picture area shows is the frame the headless
// runner writes, at every zoom, and a paused game is drawn again on repaint.
#include <QImage>

#include "WindowTest.h"
#include "frontend/ScreenSurface.h"

namespace tp::test {
namespace {

using Picture = WindowTest;

TEST_F(Picture, TheWindowShowsTheFrameTheRunnerDraws) {
    const std::string rom = TestRomPath("ppu_picture.nes");
    ASSERT_EQ(RunHeadless(rom + " --frames 30 --png " + dir.File("runner.png")), 0);
    const QImage runner = QImage(QString::fromStdString(dir.File("runner.png"))).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(runner.isNull());

    MainWindow& w = OpenWindow();
    for (int zoom : {0, 2}) {
        Click(MenuId::Zoom, zoom);
        QImage shown, painted;
        PlayGame(QString::fromStdString(rom), [&](int) {
            if (Emulation().frameLoop.frameCount < 31) return false;  // frame 30 was presented, and the picture holds still
            shown = w.Screen().ShownImage();
            const QRect inner = w.Screen().contentsRect();
            painted = WindowImageUnder(w, inner.translated(w.Screen().mapTo(&w, QPoint(0, 0))));
            return true;
        });
        const QSize inner = w.Screen().contentsRect().size();
        ASSERT_EQ(shown.size(), inner) << "zoom " << zoom;
        // The window paints the frame straight into its own image, under the picture area.
        EXPECT_EQ(painted, shown) << "zoom " << zoom;
        // The middle of every frame pixel, wherever the scaling puts it.
        int differing = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 256; ++x) {
                const int tx = static_cast<int>((x + 0.5) * inner.width() / 256);
                const int ty = static_cast<int>((y + 0.5) * inner.height() / 240);
                differing += shown.pixel(tx, ty) != runner.pixel(x, y);
            }
        EXPECT_EQ(differing, 0) << "zoom " << zoom;
    }
}

TEST_F(Picture, APausedGameIsDrawnAgainOnRepaint) {
    MainWindow& w = OpenWindow();
    QColor before, after;
    uint32_t expected = 0;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step < 5) return false;
        Click(MenuId::Pause);
        before = w.Screen().ShownImage().pixelColor(0, 0);
        // A change while paused (a state restored, say) shows at the next repaint.
        for (uint8_t& pixel : Emulation().ppu.frameBuffer) pixel = 0x10;
        Emulation().ppu.vram[0x3F10] = Emulation().ppu.vram[0x3F10] == 0x16 ? 0x2A : 0x16;
        expected = Emulation().presentation.colours32[Emulation().ppu.vram[0x3F10]];
        after = w.Screen().ShownImage().pixelColor(0, 0);
        return true;
    });
    EXPECT_EQ(after, QColor(QRgb(expected)));
    EXPECT_NE(before, after);
}

}  // namespace
}  // namespace tp::test
