// MIDI device 0: a General MIDI synthesizer built into the program, playing
// through the desktop's audio output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sound/MidiDevice.h"

namespace tp {

class FrameStamper;

class FluidSynthDevice : public MidiOutDevice {
public:
    struct Options {
        std::vector<std::string> soundFonts;    // the first that exists is loaded
        std::vector<std::string> audioDrivers;  // tried in order; none: samples only through Render
        std::vector<std::pair<std::string, std::string>> settings;  // further synthesizer settings
        // Opens the named audio output in place of the library's driver, which
        // is used when this is empty; true when it opened. For tests: nothing
        // plays, and samples still come through Render.
        std::function<bool(const std::string& driver)> openAudioOutput;
    };
    // The General MIDI banks of the system; the desktop's sound server
    // (PulseAudio, also what PipeWire desktops serve), PipeWire itself, then
    // plain ALSA.
    static Options DefaultOptions();

    static constexpr int kSampleRate = 44100;
    // What the audio thread renders at once (23 ms).
    static constexpr int kPeriodFrames = 1024;

    FluidSynthDevice();
    explicit FluidSynthDevice(Options options);
    ~FluidSynthDevice() override;
    FluidSynthDevice(const FluidSynthDevice&) = delete;
    FluidSynthDevice& operator=(const FluidSynthDevice&) = delete;

    // Given a frame clock, each message sounds from its frame's sample, a
    // fixed delay after the frame (see FrameStamper); without one, from the
    // next period the synthesizer renders.
    void UseFrameClock(const int32_t* frameCount, double frameSeconds) override;

    // Without an audio driver: the next count sample frames, stereo.
    bool Render(float* left, float* right, int count);
    // The samples rendered so far with the stamped messages among them.
    int64_t SamplesTaken() const;
    // The program number of the instrument sounding on a channel, -1 for none.
    int ChannelProgram(int channel) const;
    // What the open device uses; empty while closed.
    std::string SoundFont() const;
    std::string AudioDriver() const;
    // Why the last open failed, in words for the status line.
    std::string OpenFailure() const override { return failure_; }
    // Held, the audio output is closed (the synthesizer keeps its notes and
    // the bank): a paused game neither drones on nor keeps the audio thread
    // and the sound server busy. Released, the same output opens again.
    void HoldOutput(bool held) override;
    bool OutputHeld() const { return held_; }

protected:
    uint32_t Start() override;
    void Play(uint32_t message) override;
    void Stop() override;

private:
    struct Engine;
    // The first of the outputs named that opens.
    bool OpenAudioOutput(Engine& engine, const std::vector<std::string>& order);
    void PlayQueuedNow();
    // count samples from where the last ended, each due message played at its sample.
    static void RenderTimed(Engine& engine, float* left, float* right, int count);
    // The audio driver's period.
    static int RenderForDriver(void* engine, int count, int effects, float* effectOut[], int outputs, float* out[]);

    Options options_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<FrameStamper> stamper_;
    const int32_t* frameClock_ = nullptr;
    double frameSeconds_ = 1.0 / 60;
    int periodFrames_ = kPeriodFrames;
    std::string failure_;
    bool held_ = false;
};

}  // namespace tp
