// The only code that knows the synthesizer library.
#include "sound/FluidSynthDevice.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <dlfcn.h>

#include "platform/Platform.h"
#include "sound/NoteTiming.h"

namespace tp {

struct FluidSynthDevice::Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    std::string soundFont;
    std::string audioDriver;
    // Messages go through the queue, each played at its sample, while this
    // engine's samples come from RenderTimed: the audio driver's callback, or
    // Render without a driver. Otherwise they play as they arrive.
    bool timed = false;
    StampedMessageQueue queue;
    // The samples RenderTimed has taken so far; only it writes them.
    std::atomic<int64_t> taken{0};

    ~Engine() {
        // The driver calls into the synthesizer, so it goes first.
        if (driver) delete_fluid_audio_driver(driver);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

namespace {

constexpr const char* kPulseLatencyMs = "40";

void PlayNow(fluid_synth_t* synth, uint32_t message) {
    int channel = static_cast<int>(message & 0x0F);
    int data1 = static_cast<int>((message >> 8) & 0xFF);
    int data2 = static_cast<int>((message >> 16) & 0xFF);
    // The library refuses data bytes above 127 itself.
    switch (message & 0xF0) {
        case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
        case 0x90: fluid_synth_noteon(synth, channel, data1, data2); break;
        case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
        default: break;
    }
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Trying the outputs one after the other is expected to fail on many
// machines; what went wrong reaches the user as one line of ours, so the
// libraries print nothing. ALSA writes its errors itself unless it is given
// a handler, and it is in the process only as the synthesizer's dependency,
// so its setter is looked up rather than linked.
void QuietLibraryLogs() {
    static const bool done = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);
        if (void* setter = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            reinterpret_cast<SetAlsaErrorHandler>(setter)(IgnoreAlsaError);
        return true;
    }();
    (void)done;
}

// The name a user knows an audio output by.
std::string OutputName(const std::string& driver) {
    if (driver == "pulseaudio") return "PulseAudio";
    if (driver == "pipewire") return "PipeWire";
    if (driver == "alsa") return "ALSA";
    return driver;
}

void ApplySetting(fluid_settings_t* settings, const std::string& name, const std::string& value) {
    switch (fluid_settings_get_type(settings, name.c_str())) {
        case FLUID_NUM_TYPE: fluid_settings_setnum(settings, name.c_str(), std::strtod(value.c_str(), nullptr)); break;
        case FLUID_INT_TYPE:
            fluid_settings_setint(settings, name.c_str(), static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
            break;
        case FLUID_STR_TYPE: fluid_settings_setstr(settings, name.c_str(), value.c_str()); break;
        default: break;
    }
}

}  // namespace

FluidSynthDevice::Options FluidSynthDevice::DefaultOptions() {
    Options options;
    for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"})
        options.soundFonts.push_back(std::string("/usr/share/sounds/sf2/") + name);
    options.audioDrivers = {"pulseaudio", "pipewire", "alsa"};
    // The synthesizer renders a period at a time; the messages are stamped
    // with their frame's sample (RenderTimed), so a period's length no longer
    // moves a note. Periods of 1024 frames wake the audio thread 43 times a
    // second (the library's 64 frames wake it 690 times, more than a tenth of
    // a core even while paused). Behind them a buffer rides out a busy
    // machine: 3 periods for ALSA (the write waits for a free one); PulseAudio
    // is asked for 40 ms when its output opens. A note is heard about 70 ms
    // after its frame, as before, when it waited for the next period.
    options.settings = {{"audio.period-size", std::to_string(kPeriodFrames)}, {"audio.periods", "3"}};
    return options;
}

FluidSynthDevice::FluidSynthDevice() : FluidSynthDevice(DefaultOptions()) {}
FluidSynthDevice::FluidSynthDevice(Options options) : options_(std::move(options)) {}
FluidSynthDevice::~FluidSynthDevice() = default;

void FluidSynthDevice::UseFrameClock(const int32_t* frameCount, double frameSeconds) {
    frameClock_ = frameCount;
    frameSeconds_ = frameSeconds;
    if (engine_) stamper_ = std::make_unique<FrameStamper>(kSampleRate * frameSeconds_, periodFrames_);
}

uint32_t FluidSynthDevice::Start() {
    QuietLibraryLogs();
    failure_.clear();
    std::string soundFont;
    for (const std::string& path : options_.soundFonts)
        if (FileExists(path)) {
            soundFont = path;
            break;
        }
    if (soundFont.empty()) {
        failure_ = "No sound: no SoundFont";
        if (!options_.soundFonts.empty()) failure_ += " at " + options_.soundFonts.front();
        return kMidiNoDriver;
    }

    auto engine = std::make_unique<Engine>();
    engine->settings = new_fluid_settings();
    if (!engine->settings) return kMidiError;
    fluid_settings_setnum(engine->settings, "synth.sample-rate", kSampleRate);
    for (const auto& [name, value] : options_.settings) ApplySetting(engine->settings, name, value);
    if (fluid_settings_getint(engine->settings, "audio.period-size", &periodFrames_) != FLUID_OK) periodFrames_ = 64;
    engine->synth = new_fluid_synth(engine->settings);
    if (!engine->synth) return kMidiError;

    // The audio output before the bank: without one there is no point in
    // reading a large bank from disk.
    if (!options_.audioDrivers.empty() && !OpenAudioOutput(*engine, options_.audioDrivers)) {
        std::string tried;
        for (const std::string& name : options_.audioDrivers) tried += (tried.empty() ? "" : ", ") + OutputName(name);
        failure_ = "No sound output (" + tried + ")";
        return kMidiNoDriver;
    }
    // Without a driver the samples come only through Render.
    if (options_.audioDrivers.empty()) engine->timed = true;

    if (fluid_synth_sfload(engine->synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        failure_ = "No sound: cannot read the SoundFont " + soundFont;
        return kMidiNoDriver;
    }
    engine->soundFont = soundFont;
    engine_ = std::move(engine);
    stamper_ = std::make_unique<FrameStamper>(kSampleRate * frameSeconds_, periodFrames_);
    return kMidiOk;
}

int FluidSynthDevice::RenderForDriver(void* engine, int count, int, float*[], int outputs, float* out[]) {
    if (outputs < 2) return FLUID_FAILED;
    RenderTimed(*static_cast<Engine*>(engine), out[0], out[1], count);
    return FLUID_OK;
}

bool FluidSynthDevice::OpenAudioOutput(Engine& engine, const std::vector<std::string>& order) {
    for (const std::string& name : order) {
        if (options_.openAudioOutput) {
            if (!options_.openAudioOutput(name)) continue;
            // Nothing plays; samples come through Render.
            engine.timed = true;
        } else {
            // The library's PulseAudio output asks the server to buffer one
            // period, which it overruns now and then: a gap of a few
            // milliseconds. The client library takes a longer buffer from
            // the environment (as the synthesizer sets its media role there);
            // a user's own choice stands.
            if (name == "pulseaudio") setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
            fluid_settings_setstr(engine.settings, "audio.driver", name.c_str());
            // Our own period, for the stamped messages; an output that
            // cannot call back plays them as they arrive.
            engine.driver = new_fluid_audio_driver2(engine.settings, RenderForDriver, &engine);
            engine.timed = engine.driver != nullptr;
            if (!engine.driver) engine.driver = new_fluid_audio_driver(engine.settings, engine.synth);
            if (!engine.driver) continue;
        }
        engine.audioDriver = name;
        return true;
    }
    engine.timed = false;
    return false;
}

void FluidSynthDevice::RenderTimed(Engine& engine, float* left, float* right, int count) {
    const int64_t start = engine.taken.load(std::memory_order_relaxed);
    const int64_t end = start + count;
    // Taken at once: a message stamped from here on waits for the next period.
    engine.taken.store(end, std::memory_order_release);
    int done = 0;
    while (done < count) {
        const int64_t at = start + done;
        const StampedMessage* next = engine.queue.Front();
        for (; next && next->sample <= at; next = engine.queue.Front()) {
            PlayNow(engine.synth, next->message);
            engine.queue.Pop();
        }
        const int slice = next && next->sample < end ? static_cast<int>(next->sample - at) : count - done;
        fluid_synth_write_float(engine.synth, slice, left, done, 1, right, done, 1);
        done += slice;
    }
}

// The messages still queued, played now in their order. Only while nothing
// renders: no driver runs.
void FluidSynthDevice::PlayQueuedNow() {
    for (const StampedMessage* next = engine_->queue.Front(); next; next = engine_->queue.Front()) {
        PlayNow(engine_->synth, next->message);
        engine_->queue.Pop();
    }
}

void FluidSynthDevice::Play(uint32_t message) {
    if (!engine_) return;
    if (engine_->timed && !held_ && frameClock_) {
        const int64_t stamp = stamper_->Stamp(*frameClock_, engine_->taken.load(std::memory_order_acquire));
        if (engine_->queue.Push({stamp, message})) return;
        // Full: nothing has rendered for seconds. With no driver nothing
        // will (a test's output), so the queue is played out first.
        if (!engine_->driver) PlayQueuedNow();
    }
    PlayNow(engine_->synth, message);
}

void FluidSynthDevice::Stop() {
    engine_.reset();
    stamper_.reset();
    held_ = false;
}

void FluidSynthDevice::HoldOutput(bool held) {
    if (!engine_ || engine_->audioDriver.empty() || held == held_) return;
    held_ = held;
    if (held) {
        if (engine_->driver) delete_fluid_audio_driver(engine_->driver);
        engine_->driver = nullptr;
        // What was on its way still reaches the synthesizer, so a held note
        // ends as it would have.
        PlayQueuedNow();
        return;
    }
    // The output that was open, or failing that any other; none (the server
    // went away meanwhile): silent, as after a failed open.
    std::vector<std::string> order{engine_->audioDriver};
    for (const std::string& name : options_.audioDrivers)
        if (name != engine_->audioDriver) order.push_back(name);
    if (!OpenAudioOutput(*engine_, order)) engine_->audioDriver.clear();
}

bool FluidSynthDevice::Render(float* left, float* right, int count) {
    if (!engine_ || engine_->driver || held_) return false;
    if (engine_->timed) RenderTimed(*engine_, left, right, count);
    else return fluid_synth_write_float(engine_->synth, count, left, 0, 1, right, 0, 1) == FLUID_OK;
    return true;
}

int64_t FluidSynthDevice::SamplesTaken() const {
    return engine_ ? engine_->taken.load(std::memory_order_acquire) : 0;
}

int FluidSynthDevice::ChannelProgram(int channel) const {
    if (!engine_) return -1;
    fluid_preset_t* preset = fluid_synth_get_channel_preset(engine_->synth, channel);
    return preset ? fluid_preset_get_num(preset) : -1;
}

std::string FluidSynthDevice::SoundFont() const { return engine_ ? engine_->soundFont : std::string(); }
std::string FluidSynthDevice::AudioDriver() const { return engine_ ? engine_->audioDriver : std::string(); }

}  // namespace tp
