// Frame presentation: the per-frame colour table, the pixel formats and the
// cached bitmap, on a surface that records what it is asked to do.
#include <cstring>
#include <vector>

#include "cartridge/Banks.h"
#include "machine/FrameLoop.h"
#include "platform/Surface.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using namespace test;

// Drives PresentFrame and the blit functions against a surface that hands out plain memory, so the
// tests can read the pixels back and count the calls. A frame goes from the indices in frameBuffer
// through the palette bytes at 0x3F00 and a colour table into that memory, and is then stretched
// to the target. The screen depth, the bitmap and its format stay in m.presentation from frame to
// frame, and the tests on caching, retries and release depend on that. The fixture attaches the
// surface, fills the colour tables with known values and detaches it again at the end.
class RecordingSurface final : public Surface {
public:
    int depth = 32;
    int width = 512, height = 480;
    bool failContext = false, failBitmap = false;
    // The creation counts rise after the failure check, so they tell successes, not attempts.
    int contexts = 0, bitmaps = 0, stretches = 0, deletedContexts = 0, deletedBitmaps = 0;
    PixelFormat format = PixelFormat::Rgb32;
    int stretchedTo[2] = {0, 0};
    std::vector<uint32_t> memory;  // big enough for either pixel size

    int ScreenDepth() override { return depth; }
    int TargetWidth() override { return width; }
    int TargetHeight() override { return height; }
    SurfaceHandle CreateContext() override {
        if (failContext) return 0;
        // Handles start at 101 here and at 201 for bitmaps, so none equals 0, the value for
        // failure.
        return static_cast<SurfaceHandle>(100 + ++contexts);
    }
    SurfaceHandle CreateBitmap(SurfaceHandle, int w, int h, PixelFormat f, void** bits) override {
        if (failBitmap) {
            *bits = nullptr;
            return 0;
        }
        format = f;
        // One 32-bit word per pixel; the 16-bit formats fill the first half. The assignment zeroes
        // the block, so pixels of an earlier bitmap cannot pass for newly drawn ones.
        memory.assign(static_cast<size_t>(w) * h, 0);
        *bits = memory.data();
        return static_cast<SurfaceHandle>(200 + ++bitmaps);
    }
    void SelectBitmap(SurfaceHandle, SurfaceHandle) override {}
    void StretchToTarget(SurfaceHandle, int, int, int tw, int th) override {
        ++stretches;
        stretchedTo[0] = tw;
        stretchedTo[1] = th;
    }
    void DeleteContext(SurfaceHandle) override { ++deletedContexts; }
    void DeleteBitmap(SurfaceHandle) override { ++deletedBitmaps; }

    uint32_t Pixel32(int k) const { return memory[k]; }
    uint16_t Pixel16(int k) const { return reinterpret_cast<const uint16_t*>(memory.data())[k]; }
};

class Presentation : public test::MachineTest {
protected:
    void SetUp() override {
        CaptureMessages();
        ClearMessages();
        m.presentation.surface = &surface;
        // Distinct colours so a wrong entry shows.
        for (int i = 0; i < 256; ++i) {
            // The largest factor is 64, which gives 0x004080C0, so no byte carries into the next.
            // Adding 1 keeps entry 0 from being zero, the value of a fresh bitmap. The values
            // repeat every 64 entries, like those of a loaded palette.
            m.presentation.colours32[i] = 0x00010203u * static_cast<uint32_t>(i % 64 + 1);
            m.presentation.colours16[i] = static_cast<uint16_t>(0x1000 + i % 64);
            m.presentation.colours15[i] = static_cast<uint16_t>(0x2000 + i % 64);
        }
        // Index 0x10 is the backdrop, looked up at 0x3F10.
        std::memset(m.ppu.frameBuffer, 0x10, sizeof m.ppu.frameBuffer);
        // Frame 1 stays clear of frame 64, where the depth is looked up again; the zero depth
        // below makes the first frame ask the surface.
        m.frameLoop.frameCount = 1;
        m.presentation.screenDepth = 0;
    }
    void TearDown() override {
        // The release goes first because it calls the delete functions of the surface, which must
        // still be attached. The pointer is then cleared, as the surface is a member of this
        // fixture and ends with it.
        ReleaseBitmap(m.presentation);
        m.presentation.surface = nullptr;
        SetMessageHandler(nullptr);
    }
    RecordingSurface surface;
};

TEST_F(Presentation, BackdropShowsTheSpritePaletteByteWhateverThe3F00ByteHolds) {
    m.ppu.vram[0x3F00] = 0x0F;
    m.ppu.vram[0x3F10] = 0x21;
    m.ppu.frameBuffer[1000] = 0x01;
    // Pixel 0x01 reads 0x41 here and pixel 0x1F reads 0xC1 at 0x3F1F. Without bits 6 and 7 both
    // are colour 1, so the two pixels must match.
    m.ppu.vram[0x3F01] = 0x41;  // bits 6 and 7 select nothing
    m.ppu.frameBuffer[1001] = 0x1F;
    m.ppu.vram[0x3F1F] = 0xC1;
    PresentFrame(m);
    ASSERT_EQ(surface.stretches, 1);
    EXPECT_EQ(surface.format, PixelFormat::Rgb32);
    EXPECT_EQ(surface.Pixel32(0), m.presentation.colours32[0x21]);
    // 61439 is 256 * 240 - 1, the last pixel.
    EXPECT_EQ(surface.Pixel32(61439), m.presentation.colours32[0x21]);
    EXPECT_EQ(surface.Pixel32(1000), m.presentation.colours32[0x01]);
    EXPECT_EQ(surface.Pixel32(1001), m.presentation.colours32[0x01]);
    EXPECT_EQ(m.presentation.frameLut[0x10], m.presentation.colours32[0x21]);
}

TEST_F(Presentation, ScreenDepthChoosesFormatAndTable) {
    struct Case {
        int depth;
        PixelFormat format;
        // Null marks the 32-bit case, which is read back through Pixel32.
        const uint16_t* table;
    } cases[] = {{16, PixelFormat::Rgb565, m.presentation.colours16},
                 {15, PixelFormat::Rgb555, m.presentation.colours15},
                 {24, PixelFormat::Rgb32, nullptr}};
    m.ppu.vram[0x3F10] = 0x05;
    for (const Case& c : cases) {
        surface.depth = c.depth;
        // Forces a new look at the depth. The frame count stays at 1, so the format of the case
        // before would otherwise be kept.
        m.presentation.screenDepth = 0;
        PresentFrame(m);
        // A depth of 24 is recorded as 32, since both use the same pixel format.
        EXPECT_EQ(m.presentation.screenDepth, c.format == PixelFormat::Rgb32 ? 32 : c.depth);
        EXPECT_EQ(surface.format, c.format) << c.depth;
        if (c.table) {
            EXPECT_EQ(surface.Pixel16(0), c.table[5]) << c.depth;
            EXPECT_EQ(surface.Pixel16(61439), c.table[5]) << c.depth;
        } else {
            EXPECT_EQ(surface.Pixel32(61439), m.presentation.colours32[5]);
        }
    }
}

TEST_F(Presentation, DepthIsCheckedAgainEverySixtyFourthFrame) {
    surface.depth = 16;
    m.frameLoop.frameCount = 5;
    PresentFrame(m);
    ASSERT_EQ(surface.format, PixelFormat::Rgb565);
    surface.depth = 32;  // the desktop switches
    // The frame count is itself the loop variable: frames 6 to 63 are presented here, and it is
    // left at 64 for the call below.
    for (m.frameLoop.frameCount = 6; m.frameLoop.frameCount < 64; ++m.frameLoop.frameCount) PresentFrame(m);
    EXPECT_EQ(m.presentation.screenDepth, 16);
    EXPECT_EQ(surface.bitmaps, 1);
    PresentFrame(m);  // frame 64
    EXPECT_EQ(m.presentation.screenDepth, 32);
    EXPECT_EQ(surface.format, PixelFormat::Rgb32);
    EXPECT_EQ(surface.bitmaps, 2) << "a new format replaces the bitmap";
    EXPECT_EQ(surface.deletedBitmaps, 1);
    EXPECT_EQ(surface.deletedContexts, 1);
}

TEST_F(Presentation, BitmapIsKeptAndOnlyTheStretchFollowsTheAreaSize) {
    PresentFrame(m);
    surface.width = 800;
    surface.height = 700;
    PresentFrame(m);
    PresentFrame(m);
    EXPECT_EQ(surface.contexts, 1);
    EXPECT_EQ(surface.bitmaps, 1);
    EXPECT_EQ(surface.stretches, 3);
    EXPECT_EQ(surface.stretchedTo[0], 800);
    EXPECT_EQ(surface.stretchedTo[1], 700);
    EXPECT_EQ(m.presentation.bitmapWidth, 256);
    EXPECT_EQ(m.presentation.bitmapHeight, 240);

    // A width of 0 must return before the cached bitmap is touched; its size is still 256
    // afterwards.
    BlitFrame32(m.presentation, m.presentation.pixels32, &surface, 0, 240);  // nothing to show: nothing changes
    EXPECT_EQ(surface.stretches, 3);
    EXPECT_EQ(m.presentation.bitmapWidth, 256);
}

TEST_F(Presentation, FailedBitmapIsReportedOnceAndRetriedOnAFormatChange) {
    surface.failBitmap = true;
    PresentFrame(m);
    // The second frame asks for the same format that just failed, so it neither tries again nor
    // adds a message.
    PresentFrame(m);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "CreateDIBSection 32 Failed");
    EXPECT_EQ(surface.stretches, 0) << "nothing is drawn meanwhile";

    surface.failBitmap = false;
    // Another format than the failed one, so creation is tried again and now succeeds.
    BlitFrame16(m.presentation, m.presentation.pixels16, &surface, 256, 240);
    EXPECT_EQ(surface.bitmaps, 1);
    EXPECT_EQ(surface.stretches, 1);
    EXPECT_EQ(m.presentation.bitmapFormat, 16);

    surface.failBitmap = true;
    BlitFrame15(m.presentation, m.presentation.pixels16, &surface, 256, 240);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].text, "CreateDIBSection 15 Failed");
    // The format is recorded even though creation failed; this is what keeps the message from
    // repeating.
    EXPECT_EQ(m.presentation.bitmapFormat, 15);
    // 16 worked before, but the failed switch to 15 took its place, so the bitmap has to be made
    // anew and fails with its own message.
    BlitFrame16(m.presentation, m.presentation.pixels16, &surface, 256, 240);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[2].text, "CreateDIBSection 16 Failed");
}

TEST_F(Presentation, FailedContextIsSilentAndRetriedNextFrame) {
    surface.failContext = true;
    PresentFrame(m);
    EXPECT_TRUE(Messages().empty());
    // Unlike a failed bitmap, a failed context leaves the format at 0, so the next frame does not
    // take the work as done.
    EXPECT_EQ(m.presentation.bitmapFormat, 0);
    EXPECT_EQ(surface.stretches, 0);
    surface.failContext = false;
    PresentFrame(m);
    EXPECT_EQ(surface.stretches, 1);
    EXPECT_EQ(m.presentation.bitmapFormat, 32);
}

TEST_F(Presentation, ReleaseDibFreesTheBitmapAndALaterFrameStartsAfresh) {
    PresentFrame(m);
    ReleaseBitmap(m.presentation);
    EXPECT_EQ(surface.deletedContexts, 1);
    EXPECT_EQ(surface.deletedBitmaps, 1);
    ReleaseBitmap(m.presentation);
    EXPECT_EQ(surface.deletedContexts, 1) << "nothing left to release";
    PresentFrame(m);
    // The format is the same as before the release, yet a second bitmap is made: releasing also
    // forgets the cached format.
    EXPECT_EQ(surface.bitmaps, 2);
    EXPECT_EQ(surface.stretches, 2);
}

TEST_F(Presentation, MirroringTextFollowsTheMirroringMode) {
    struct Case {
        uint8_t mode;
        // Bit 0 of the mode decides: 255 is odd and gives Vertical, 2 is even and gives
        // Horizontal. The second 0 checks that the text also changes back.
        const char* text;
    } cases[] = {{0, "Horizontal"}, {1, "Vertical"}, {255, "Vertical"}, {0, "Horizontal"}, {2, "Horizontal"}};
    for (const Case& c : cases) {
        m.cartridge.mirroring = c.mode;
        PresentFrame(m);
        EXPECT_EQ(m.cartridge.mirroringText, c.text) << int(c.mode);
    }
}

// Frames go into the bitmap only where they changed; whatever happened in
// between, the bitmap must show the whole current frame.
TEST_F(Presentation, EveryFrameIsShownWholeWhateverChangedSinceTheLast) {
    // The steps run in order on one machine and their changes add up, so each frame is compared
    // with the one the step before left.
    struct Step {
        const char* what;
        void (*change)(Machine& m);
    } steps[] = {
        {"nothing", [](Machine&) {}},
        {"a pixel", [](Machine& m) { m.ppu.frameBuffer[12345] = 0x03; }},
        {"the last pixel", [](Machine& m) { m.ppu.frameBuffer[61439] = 0x1F; }},
        {"a palette byte", [](Machine& m) { m.ppu.vram[0x3F03] = 0x16; }},
        {"the backdrop", [](Machine& m) { m.ppu.vram[0x3F10] = 0x2A; }},
        {"every pixel", [](Machine& m) { std::memset(m.ppu.frameBuffer, 0x01, sizeof m.ppu.frameBuffer); }},
        {"a direct blit of other pixels", [](Machine& m) {
             // Overwrites both the converted pixels and the bitmap while frameBuffer stays the
             // same. Comparing indices alone would find nothing to redraw and leave the 0x55
             // pattern on show.
             std::memset(m.presentation.pixels32, 0x55, sizeof m.presentation.pixels32);
             BlitFrame32(m.presentation, m.presentation.pixels32, m.presentation.surface, 256, 240);
         }},
        {"the bitmap, made again", [](Machine& m) {
             // The new bitmap starts zeroed but just one index changes, so redrawing that part
             // alone would leave the rest black.
             ReleaseBitmap(m.presentation);
             m.ppu.frameBuffer[0] = 0x02;
         }},
    };
    for (const Step& step : steps) {
        step.change(m);
        PresentFrame(m);
        for (int k = 0; k < 61440; ++k)
            ASSERT_EQ(surface.Pixel32(k), m.presentation.colours32[m.ppu.vram[0x3F00 + (m.ppu.frameBuffer[k] & 0x1F)]])
                << step.what << ", pixel " << k;
    }
}

TEST_F(Presentation, WithoutASurfaceTheFrameIsStillConverted) {
    m.presentation.surface = nullptr;
    m.ppu.vram[0x3F10] = 0x07;
    PresentFrame(m);
    // The frame is filled with index 0x10, so pixel 100 takes its colour from 0x3F10. With no
    // surface to ask, the depth becomes 32 and the result is left in pixels32.
    EXPECT_EQ(m.presentation.pixels32[100], m.presentation.colours32[7]);
    EXPECT_EQ(m.presentation.screenDepth, 32);
}

}  // namespace
}  // namespace tp
