#include "frontend/ConsoleSoundOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"

namespace tp {

namespace {

// The device asks for kDeviceSamples at a time. Sound servers ask for a
// few of them at once now and then (PulseAudio up to four within a frame),
// which the queue's mark leaves room for.
// The rate control: the queue's shortfall from its mark (its level after a
// frame, smoothed over some 20 frames) pulls the rate at once
// (proportional), and summed over the seconds finds the rates' lasting
// difference (integral); never more than half a percent either way. The
// sum starts at the difference of a window regulated to 0.01667 s a frame
// from the console's 29780 cycles: 0.185 %.
constexpr double kLevelSmoothing = 0.05;
constexpr double kProportional = 0.005;
constexpr double kIntegral = 2e-5;
constexpr double kExpectedDifference = 0.01667 * 1789773 / 29780 - 1;
constexpr double kMostAdjustment = 0.005;

// PulseAudio takes a stream's server buffer from the environment as the
// stream connects. Whether the player chose it is read before the program
// sets it for its own streams.
constexpr const char* kServerBuffer = "PULSE_LATENCY_MSEC";
const bool kPlayerChoseServerBuffer = std::getenv(kServerBuffer) != nullptr;

// The MIDI synthesizer leaves 40 ms there for its stream; with that the
// server drains this one in bursts of 16 to 32 ms, more than a queue of
// 40 ms rides out, and asked for 15 ms it takes one device period at a
// time. So 15 ms while this stream connects, and what was there put back.
class ShortServerBuffer {
public:
    ShortServerBuffer() {
        if (const char* value = std::getenv(kServerBuffer)) {
            before_ = value;
            had_ = true;
        }
        if (!kPlayerChoseServerBuffer) setenv(kServerBuffer, "15", 1);
    }
    ~ShortServerBuffer() {
        if (kPlayerChoseServerBuffer) return;
        if (had_) setenv(kServerBuffer, before_.c_str(), 1);
        else unsetenv(kServerBuffer);
    }
    ShortServerBuffer(const ShortServerBuffer&) = delete;
    ShortServerBuffer& operator=(const ShortServerBuffer&) = delete;

private:
    std::string before_;
    bool had_ = false;
};

}  // namespace

ConsoleSoundOutput::ConsoleSoundOutput()
    : ring_(new int16_t[kRingSize]()), integral_(kExpectedDifference), adjustment_(kExpectedDifference) {}

ConsoleSoundOutput::~ConsoleSoundOutput() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool ConsoleSoundOutput::Open() {
    if (tried_) return IsOpen();
    tried_ = true;
    // SDL must not take over Ctrl+C and the termination signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const ShortServerBuffer serverBuffer;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure_ = std::string("No sound output (") + SDL_GetError() + ")";
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceSamples;
    wanted.callback = FillCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!device_) {
        failure_ = std::string("No sound output (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (const char* path = std::getenv("TINPLATE_SOUND_LOG"); path && *path) {
        if (log_.Create(path) && log_.Commit())
            log_.Write("seconds  queued-ms least mean most  adjustment-%  underruns\n");
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

int32_t ConsoleSoundOutput::Queued() const {
    return static_cast<int32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

double ConsoleSoundOutput::Play(const int16_t* samples, int32_t count) {
    const uint32_t written = written_.load(std::memory_order_relaxed);
    const int32_t queued = static_cast<int32_t>(written - read_.load(std::memory_order_acquire));
    // A burst of frames after a stall: what does not fit goes, so the
    // queue never holds more than 40 ms.
    const int32_t taken = std::clamp(kMostQueued - queued, 0, count);
    for (int32_t i = 0; i < taken; ++i) ring_[(written + i) & (kRingSize - 1)] = samples[i];
    written_.store(written + static_cast<uint32_t>(taken), std::memory_order_release);

    const int32_t level = queued + taken;
    level_ += kLevelSmoothing * (level - level_);
    const double shortfall = (kQueueMark - level_) / kQueueMark;
    integral_ = std::clamp(integral_ + kIntegral * shortfall, -kMostAdjustment, kMostAdjustment);
    adjustment_ = std::clamp(kProportional * shortfall + integral_, -kMostAdjustment, kMostAdjustment);
    if (log_.IsOpen()) LogLevel(level);
    return adjustment_;
}

double ConsoleSoundOutput::PlayFastForward(const int16_t* samples, int32_t count) {
    const uint32_t written = written_.load(std::memory_order_relaxed);
    const int32_t queued = static_cast<int32_t>(written - read_.load(std::memory_order_acquire));
    if (count > kMostQueued - queued) return adjustment_;
    for (int32_t i = 0; i < count; ++i) ring_[(written + i) & (kRingSize - 1)] = samples[i];
    written_.store(written + static_cast<uint32_t>(count), std::memory_order_release);
    return adjustment_;
}

void ConsoleSoundOutput::Silence() { silenceRequested_.store(true, std::memory_order_release); }

void ConsoleSoundOutput::FillCallback(void* self, uint8_t* stream, int bytes) {
    static_cast<ConsoleSoundOutput*>(self)->Render(reinterpret_cast<int16_t*>(stream), bytes / 2);
}

void ConsoleSoundOutput::Render(int16_t* out, int32_t count) {
    uint32_t read = read_.load(std::memory_order_relaxed);
    const uint32_t written = written_.load(std::memory_order_acquire);
    if (silenceRequested_.exchange(false, std::memory_order_acq_rel)) {
        read = written;
        waiting_ = true;
    }
    const int32_t available = static_cast<int32_t>(written - read);
    if (waiting_ && available >= kResumeLevel) {
        waiting_ = false;
        fadeIn_ = kFadeSamples;
    }
    int32_t filled = 0;
    if (!waiting_) {
        filled = std::min(available, count);
        for (int32_t i = 0; i < filled; ++i) {
            float sample = ring_[(read + static_cast<uint32_t>(i)) & (kRingSize - 1)];
            if (fadeIn_ > 0) sample *= static_cast<float>(kFadeSamples - fadeIn_--) / kFadeSamples;
            out[i] = static_cast<int16_t>(sample);
            lastSample_ = sample;
        }
        read += static_cast<uint32_t>(filled);
        if (filled < count) {
            // Dry while playing: wait for a queue's worth again.
            waiting_ = true;
            underruns_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    read_.store(read, std::memory_order_release);
    if (filled > 0) fadeStep_ = 0;
    for (int32_t i = filled; i < count; ++i) {
        // A straight line from the last sample down to 0 in 2 ms.
        if (fadeStep_ == 0) fadeStep_ = lastSample_ / kFadeSamples;
        lastSample_ = std::abs(lastSample_) > std::abs(fadeStep_) ? lastSample_ - fadeStep_ : 0;
        out[i] = static_cast<int16_t>(lastSample_);
    }
}

void ConsoleSoundOutput::LogLevel(int32_t queued) {
    if (logFrames_ == 0) {
        logLeast_ = logMost_ = queued;
        logSum_ = 0;
        if (logSeconds_ == 0) logSeconds_ = SteadySeconds();
    }
    logLeast_ = std::min(logLeast_, queued);
    logMost_ = std::max(logMost_, queued);
    logSum_ += queued;
    if (++logFrames_ < 60) return;
    char line[128];
    const double perMs = kRate / 1000.0;
    const int length = std::snprintf(line, sizeof line, "%7.1f  %6.1f %6.1f %6.1f  %+8.3f  %lld\n",
                                     SteadySeconds() - logSeconds_, logLeast_ / perMs, logSum_ / logFrames_ / perMs,
                                     logMost_ / perMs, adjustment_ * 100, static_cast<long long>(Underruns()));
    log_.Write(line, static_cast<std::size_t>(length));
    log_.SyncEverySecond();
    logFrames_ = 0;
}

}  // namespace tp
