// What the headless runner needs beyond the core calls: a surface for the
// picture, a recorder for the music, and the state and movie files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "sound/MidiDevice.h"

namespace tp {
struct Machine;
}

namespace tp::headless {

// The in-memory presentation surface that stands in for the window: one
// context and one bitmap at a time, like the window. The program writes the
// bitmap only right before it is shown, so the bitmap is the picture.
class MemorySurface final : public Surface {
public:
    int ScreenDepth() override { return 32; }
    int TargetWidth() override { return 256; }
    int TargetHeight() override { return 240; }

    SurfaceHandle CreateContext() override { return 1; }
    SurfaceHandle CreateBitmap(SurfaceHandle, int width, int height, PixelFormat format, void** bits) override;
    void SelectBitmap(SurfaceHandle, SurfaceHandle) override {}
    void StretchToTarget(SurfaceHandle, int, int, int, int) override { shown_ = !bitmap_.empty(); }
    void DeleteContext(SurfaceHandle) override {}
    void DeleteBitmap(SurfaceHandle) override {
        bitmap_.clear();
        shown_ = false;
    }

    bool HasShown() const { return shown_; }
    // The last frame as the window would show it, 256 x 240, through the
    // palette; a machine that has shown nothing yet shows its buffer first.
    bool WritePng(Machine& m, const std::string& path);

private:
    int BytesPerPixel() const { return format_ == PixelFormat::Rgb32 ? 4 : 2; }

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Rgb32;
    std::vector<unsigned char> bitmap_;
    bool shown_ = false;
};

// MIDI: the machine's messages into the recorder instead of an audio
// device, then written as a log or a Standard MIDI File ending at endFrame.
void UseMidiCapture(Machine& m, MidiCaptureDevice& capture);
bool WriteMidiLog(const MidiCaptureDevice& capture, const std::string& path);
bool WriteStandardMidiFile(const MidiCaptureDevice& capture, int32_t endFrame, const std::string& path);

// Without a window the status line goes to standard error.
void PrintStatus(const std::string& text);

// State and movies.
bool DumpState(Machine& m, const std::string& path);
bool StartMovieFile(Machine& m, const std::string& path, bool record);
void FinishMovie(Machine& m);

}  // namespace tp::headless
