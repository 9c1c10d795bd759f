// "Console sound" out of the speakers: SDL2's audio output at 48 kHz, fed
// a frame of samples at a time through a queue of at most 40 ms.
//
// The emulation's frames and the device's clock never run at quite the same
// rate (a console frame is 16.64 ms, the window's 16.67 ms, and the device
// has a crystal of its own), so the queue would slowly run dry or fill up.
// Each frame's level of the queue nudges the synthesizer's rate by at most
// half a percent, which keeps it near its mark for as long as the game runs,
// with automatic speed or frame skip alike. When the queue runs dry (a
// pause, a dialog, a menu held open, a machine too slow) the last sound
// fades out in 2 ms instead of holding or clicking, and the output waits
// for a queue's worth before it plays again, fading in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileWriter.h"

namespace tp {

class ConsoleSoundOutput {
public:
    static constexpr int kRate = 48000;
    static constexpr int32_t kMostQueued = kRate * 40 / 1000;  // 40 ms
    static constexpr int32_t kQueueMark = kRate * 32 / 1000;   // the level after a frame it keeps to
    static constexpr int32_t kResumeLevel = kQueueMark * 2 / 3;  // a dry queue plays again from here
    static constexpr int kDeviceSamples = 256;                 // asked for at a time: 5.3 ms

    ConsoleSoundOutput();
    ~ConsoleSoundOutput();
    ConsoleSoundOutput(const ConsoleSoundOutput&) = delete;
    ConsoleSoundOutput& operator=(const ConsoleSoundOutput&) = delete;

    // Opens the device. Once only: a second call says how the first went.
    bool Open();
    bool IsOpen() const { return device_ != 0; }
    // Why there is no output, for the status line ("No sound output ...").
    const std::string& Failure() const { return failure_; }

    // Plays a frame's samples (queued also while no device is open). Returns the adjustment of the synthesizer's
    // rate that keeps the queue at its mark (see SetSynthRate), between
    // -0.005 and 0.005.
    double Play(const int16_t* samples, int32_t count);
    // A frame's samples while the game runs fast-forward: frames come
    // faster than they play, so a frame is queued whole while it fits and
    // dropped while it does not (the player hears every few frames' sound,
    // never a delay), and the rate control holds still, so that it does not
    // learn from a level that says nothing about the clocks. Returns the
    // adjustment as it stands.
    double PlayFastForward(const int16_t* samples, int32_t count);
    // What is queued fades out at once and goes (pause, a game ended, the
    // option switched off).
    void Silence();

    // The device's side of the queue: the next count samples it plays.
    // Its callback calls this; so do tests, without a device.
    void Render(int16_t* out, int32_t count);

    // Samples in the queue now, and the times it ran dry while playing.
    int32_t Queued() const;
    int64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
    double Adjustment() const { return adjustment_; }

private:
    static void FillCallback(void* self, uint8_t* stream, int bytes);
    void LogLevel(int32_t queued);

    static constexpr int32_t kRingSize = 4096;  // a power of two above kMostQueued
    static constexpr int32_t kFadeSamples = kRate * 2 / 1000;

    uint32_t device_ = 0;
    bool tried_ = false;
    std::string failure_;

    // The queue: the window writes, the device's thread reads.
    std::unique_ptr<int16_t[]> ring_;
    std::atomic<uint32_t> written_{0};
    std::atomic<uint32_t> read_{0};
    std::atomic<bool> silenceRequested_{false};
    std::atomic<int64_t> underruns_{0};

    // The device's thread only.
    bool waiting_ = true;  // for a queue's worth before playing
    int32_t fadeIn_ = 0;
    float lastSample_ = 0;
    float fadeStep_ = 0;  // of the fade out under way

    // The rate control, the window's thread only.
    double level_ = kQueueMark;  // the queue after a frame, smoothed
    double integral_;
    double adjustment_;

    // TINPLATE_SOUND_LOG=FILE: the queue's level once a second.
    FileWriter log_;
    int32_t logFrames_ = 0;
    int32_t logLeast_ = 0, logMost_ = 0;
    double logSum_ = 0;
    double logSeconds_ = 0;
};

}  // namespace tp
