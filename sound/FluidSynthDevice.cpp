// The only code that knows the synthesizer library.
#include "sound/FluidSynthDevice.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <dlfcn.h>

#include "platform/Platform.h"

namespace tp {

struct FluidSynthDevice::Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    std::string soundFont;
    std::string audioDriver;

    ~Engine() {
        // The driver calls into the synthesizer, so it goes first.
        if (driver) delete_fluid_audio_driver(driver);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

namespace {

constexpr const char* kPulseLatencyMs = "60";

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
    // The synthesizer renders a period at a time, and a note sent meanwhile
    // sounds from the next one: periods of 512 frames keep notes within 12 ms
    // of their frame and wake the audio thread 86 times a second (the
    // library's 64 frames wake it 690 times, more than a tenth of a core even
    // while paused). Behind them, 60 ms of buffer ride out a busy machine:
    // 5 periods for ALSA; PulseAudio is asked for it when its output opens.
    options.settings = {{"audio.period-size", "512"}, {"audio.periods", "5"}};
    return options;
}

FluidSynthDevice::FluidSynthDevice() : FluidSynthDevice(DefaultOptions()) {}
FluidSynthDevice::FluidSynthDevice(Options options) : options_(std::move(options)) {}
FluidSynthDevice::~FluidSynthDevice() = default;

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

    if (fluid_synth_sfload(engine->synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        failure_ = "No sound: cannot read the SoundFont " + soundFont;
        return kMidiNoDriver;
    }
    engine->soundFont = soundFont;
    engine_ = std::move(engine);
    return kMidiOk;
}

bool FluidSynthDevice::OpenAudioOutput(Engine& engine, const std::vector<std::string>& order) {
    for (const std::string& name : order) {
        if (options_.openAudioOutput) {
            if (!options_.openAudioOutput(name)) continue;
        } else {
            // The library's PulseAudio output asks the server to buffer one
            // period, about 12 ms, which it overruns now and then: a gap of a
            // few milliseconds. The client library takes a longer buffer from
            // the environment (as the synthesizer sets its media role there);
            // a user's own choice stands.
            if (name == "pulseaudio") setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
            fluid_settings_setstr(engine.settings, "audio.driver", name.c_str());
            engine.driver = new_fluid_audio_driver(engine.settings, engine.synth);
            if (!engine.driver) continue;
        }
        engine.audioDriver = name;
        return true;
    }
    return false;
}

void FluidSynthDevice::Play(uint32_t message) {
    if (!engine_) return;
    int channel = static_cast<int>(message & 0x0F);
    int data1 = static_cast<int>((message >> 8) & 0xFF);
    int data2 = static_cast<int>((message >> 16) & 0xFF);
    // The library refuses data bytes above 127 itself.
    switch (message & 0xF0) {
        case 0x80: fluid_synth_noteoff(engine_->synth, channel, data1); break;
        case 0x90: fluid_synth_noteon(engine_->synth, channel, data1, data2); break;
        case 0xC0: fluid_synth_program_change(engine_->synth, channel, data1); break;
        default: break;
    }
}

void FluidSynthDevice::Stop() {
    engine_.reset();
    held_ = false;
}

void FluidSynthDevice::HoldOutput(bool held) {
    if (!engine_ || engine_->audioDriver.empty() || held == held_) return;
    held_ = held;
    if (held) {
        if (engine_->driver) delete_fluid_audio_driver(engine_->driver);
        engine_->driver = nullptr;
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
    return fluid_synth_write_float(engine_->synth, count, left, 0, 1, right, 0, 1) == FLUID_OK;
}

int FluidSynthDevice::ChannelProgram(int channel) const {
    if (!engine_) return -1;
    fluid_preset_t* preset = fluid_synth_get_channel_preset(engine_->synth, channel);
    return preset ? fluid_preset_get_num(preset) : -1;
}

std::string FluidSynthDevice::SoundFont() const { return engine_ ? engine_->soundFont : std::string(); }
std::string FluidSynthDevice::AudioDriver() const { return engine_ ? engine_->audioDriver : std::string(); }

}  // namespace tp
