#include "machine/Emulator.h"

#include <algorithm>
#include <array>

#include "machine/BatterySave.h"
#include "machine/ConsoleSound.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Movie.h"
#include "machine/Rewind.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiDevice.h"
#include "sound/BandLimitedSynth.h"

namespace tp {

Emulator::Emulator() : machine_(std::make_unique<Machine>()) {}

Emulator::~Emulator() {
    // The cached bitmap belongs to the window's surface, which goes with it.
    ReleaseBitmap(machine_->presentation);
}

void Emulator::ConnectWindow(Surface* surface, JoypadSampler sampler, void* context) {
    Machine& m = *machine_;
    m.presentation.surface = surface;
    m.joypad.sampler = sampler;
    m.joypad.samplerContext = context;
    m.frameLoop.eventsBetweenFrames = true;
    m.speed.callerWaits = true;
}

void Emulator::UseMidiDevice(MidiOutBackend* device) {
    machine_->sound.midi.device = device;
    if (device) device->UseFrameClock(&machine_->frameLoop.frameCount, kFrameSeconds);
}

std::string Emulator::OpenSound() {
    Sound& sound = machine_->sound;
    sound.soundOn = -1;
    OpenMidiOut(sound.midi);
    BuildSoundTables(sound);
    // Until a game runs nothing sounds: the output waits, held.
    soundOutputHeld_ = false;
    HoldSoundOutput(!machine_->frameLoop.running);
    return sound.midi.openFailure;
}

void Emulator::CloseSound() {
    CloseMidiOut(machine_->sound.midi);
    soundOutputHeld_ = false;
}

std::vector<uint32_t> Emulator::TapMidi(MidiTap tap, void* context) {
    Sound& sound = machine_->sound;
    SetMidiTap(sound.midi, tap, context);
    BuildSoundTables(sound);
    std::vector<uint32_t> sounding;
    for (int32_t c = 0; c < 4; ++c)
        if (const uint32_t noteOn = SoundingNoteOn(sound, c)) sounding.push_back(noteOn);
    return sounding;
}

void Emulator::StopMidiTap() { SetMidiTap(machine_->sound.midi, nullptr, nullptr); }

void Emulator::Silence() { SilenceAll(machine_->sound); }

void Emulator::ConnectConsoleSound(ConsoleSoundSink sink, void* context) {
    machine_->sound.sink = sink;
    machine_->sound.sinkContext = context;
}

void Emulator::SetConsoleSound(bool on) { tp::SetConsoleSound(*machine_, on); }

void Emulator::AdjustSynthRate(double adjustment) { SetSynthRate(machine_->sound.synth, adjustment); }

void Emulator::LoadPalette() { tp::LoadPalette(machine_->presentation); }

void Emulator::ReleasePicture() { ReleaseBitmap(machine_->presentation); }

void Emulator::PresentAgain() { PresentFrame(*machine_); }

// ---- Games ----

bool Emulator::StartGame(const std::string& path) { return tp::StartGame(*machine_, path); }

void Emulator::FreeGame() {
    // The emulation ends before the memory goes: no frame follows.
    machine_->frameLoop.running = false;
    EndAnyMovie(*machine_);
    ReleaseGameMemory(*machine_);
    SilenceAll(machine_->sound);
    HoldSoundOutput(true);
}

void Emulator::ResetGame() { tp::ResetGame(*machine_); }

void Emulator::SetPaused(bool paused) {
    machine_->frameLoop.paused = paused;
    HoldSoundOutput(paused || !machine_->frameLoop.running);
}

void Emulator::HoldSoundOutput(bool held) {
    if (held == soundOutputHeld_) return;
    soundOutputHeld_ = held;
    if (MidiOutBackend* device = machine_->sound.midi.device) device->HoldOutput(held);
}

void Emulator::RunFrame() {
    // However the pause or the wait for a game ended (a new game clears the
    // pause too), a frame that runs is heard; the rest of a frame's line that
    // a pause still finishes is not.
    if (!machine_->frameLoop.paused) HoldSoundOutput(false);
    tp::RunFrame(*machine_);
}

double Emulator::SecondsToNextFrame() const {
    const Machine& m = *machine_;
    if (!m.speed.waitDue || m.frameLoop.paused) return 0;
    return std::max(0.0, m.speed.waitUntil - SteadySeconds());
}

// ---- Slots and movies ----

bool Emulator::SaveState(int slot) { return tp::SaveState(*machine_, slot); }

bool Emulator::RestoreState(int slot) {
    if (!LoadState(*machine_, slot)) return false;
    if (machine_->frameLoop.paused) DrawRestoredGame();
    return true;
}

void Emulator::SelectMovieSlot(int slot) { machine_->movie.slot = static_cast<int16_t>(slot); }

bool Emulator::StartMovieRecording() { return tp::StartMovieRecording(*machine_, machine_->movie.slot); }

void Emulator::StopMovieRecording() { tp::StopMovieRecording(*machine_); }

bool Emulator::StartMoviePlayback() { return tp::StartMoviePlayback(*machine_, machine_->movie.slot); }

// ---- Switches ----

void Emulator::SetTileBased(bool on) { machine_->ppu.tileBased = on; }

void Emulator::SetScrollFix(bool on) { machine_->ppu.scrollFix = on; }

void Emulator::SetAccurateEmulation(bool on) { tp::SetAccurateEmulation(*machine_, on); }

void Emulator::ToggleChannel(int channel) {
    int32_t& off = channel < 4 ? machine_->sound.channelOff[channel] : machine_->sound.sampleChannelOff;
    off = ~off;
}

void Emulator::ToggleMute() { machine_->sound.soundOn = static_cast<int16_t>(~machine_->sound.soundOn); }

void Emulator::SelectAutoSpeed() { tp::SelectAutoSpeed(*machine_); }

void Emulator::SelectFrameSkip(int skip) {
    // The game keeps the console's speed; only the drawing is thinned out.
    SpeedRegulation& speed = machine_->speed;
    speed.autoSpeed = false;
    speed.holdFrameRate = true;
    speed.frameSkip = skip;
}

void Emulator::SelectExecution(int item) {
    FrameLoop& loop = machine_->frameLoop;
    if (item == 0) {
        loop.keepLineBudget = true;
    } else if (item == 1) {
        loop.cyclesPerLine = 171;
        loop.keepLineBudget = false;
    } else {
        loop.keepLineBudget = false;
        // A share of a 262-line frame of 114 cycles, less the 44 lines that
        // keep 114 cycles, spread over the other 218 lines.
        loop.cyclesPerLine = ((6 - item) * 29868 / 4 - 5016) / 218;
    }
}

void Emulator::SetIdleDetection(bool on) { machine_->cpu.idleDetection = on; }

// ---- Joypad 2, battery saves and time ----

void Emulator::ConnectSecondJoypad(JoypadSampler sampler, void* context) {
    SecondJoypad& joypad = machine_->joypad2;
    joypad.connected = true;
    joypad.sampler = sampler;
    joypad.samplerContext = context;
}

bool Emulator::WriteBatterySave() { return tp::WriteBatterySave(*machine_); }

void Emulator::EnableRewind(bool on) { tp::EnableRewind(*machine_, on); }

bool Emulator::StepBack() { return RewindStep(*machine_); }

double Emulator::StepBackFor(double seconds) {
    const int steps = static_cast<int>(seconds * 60.0 / kRewindInterval + 0.5);
    int taken = 0;
    while (taken < steps && RewindStep(*machine_)) ++taken;
    return taken * kRewindInterval / 60.0;
}

double Emulator::RewindSeconds() const { return tp::RewindSeconds(*machine_); }

void Emulator::SetFastForward(bool on) {
    Machine& m = *machine_;
    if (on == m.speed.fastForward) return;
    tp::SetFastForward(m, on);
    // Music at four times its pace and more is noise: quiet until the game
    // is back at its speed.
    if (on) {
        soundBeforeFastForward_ = m.sound.soundOn;
        m.sound.soundOn = 0;
        SilenceAll(m.sound);
    } else {
        m.sound.soundOn = soundBeforeFastForward_;
    }
}

Emulator::CycleSums Emulator::TakeCycleSums() {
    Cpu& cpu = machine_->cpu;
    const CycleSums sums{cpu.executedCycles, cpu.nominalCycles};
    cpu.executedCycles = 0;
    cpu.nominalCycles = 0;
    return sums;
}

namespace {

// The machine as a slot holds it, and what running it changes beyond that:
// the frame loop's counters and the sound registers, which no state keeps.
struct RunningMachine {
    Machine& m;
    std::vector<uint8_t> state = CaptureState(m);
    int32_t frames = m.frameLoop.frameCount, rendered = m.frameLoop.renderedFrames, budget = m.frameLoop.lineBudget;
    int32_t cycles = m.cpu.cycles, idleStart = m.cpu.idleStartLine, executed = m.cpu.executedCycles;
    int32_t nominal = m.cpu.nominalCycles;
    bool drawing = m.frameLoop.renderFrame, lineDue = m.frameLoop.restOfLine240Due, sprites = m.ppu.spriteWritten;
    bool sram = m.cartridge.prgRamEnabled;
    uint8_t op = m.cpu.opcode, apuOn = m.sound.enabledChannels;
    std::array<uint8_t, sizeof m.sound.registers> apu = std::to_array(m.sound.registers);
    std::array<int16_t, 4> written = std::to_array(m.sound.channelWritten);

    void Restore() const {
        RestoreState(m, state.data(), state.size());
        m.frameLoop.frameCount = frames;
        m.frameLoop.renderedFrames = rendered;
        m.frameLoop.lineBudget = budget;
        m.cpu.cycles = cycles;
        m.cpu.idleStartLine = idleStart;
        m.cpu.executedCycles = executed;
        m.cpu.nominalCycles = nominal;
        m.frameLoop.renderFrame = drawing;
        m.frameLoop.restOfLine240Due = lineDue;
        m.ppu.spriteWritten = sprites;
        m.cartridge.prgRamEnabled = sram;
        m.cpu.opcode = op;
        m.sound.enabledChannels = apuOn;
        std::copy(apu.begin(), apu.end(), m.sound.registers);
        std::copy(written.begin(), written.end(), m.sound.channelWritten);
    }
};

}  // namespace

void Emulator::DrawRestoredGame() {
    // While paused no frame runs, and a restored game would show the old
    // picture until it goes on. So the restored game runs up to its next
    // picture with nothing reaching the player (no sound, no input, no
    // waiting) and is then put back as it was restored: the picture is the
    // one the game goes on from.
    Machine& m = *machine_;
    const RunningMachine restored{m};
    // The regulation as it stands, a wait due at the next frame included.
    const SpeedRegulation speed = m.speed;
    const int16_t sound = m.sound.soundOn;
    const JoypadSampler sampler = m.joypad.sampler;
    const JoypadSampler secondSampler = m.joypad2.sampler;
    m.speed.autoSpeed = false;
    m.speed.holdFrameRate = false;
    m.speed.frameSkip = 1;
    m.speed.waitDue = false;
    m.sound.soundOn = 0;
    m.frameLoop.paused = false;
    m.joypad.sampler = nullptr;
    m.joypad2.sampler = nullptr;
    // A state saved during a frame's line 240 (F5 while the game runs) first
    // finishes that line; the whole next frame makes the picture.
    const bool withinAFrame = m.ppu.scanline > 0 && m.ppu.scanline <= 240;
    tp::RunFrame(m);
    if (withinAFrame) tp::RunFrame(m);
    m.joypad.sampler = sampler;
    m.joypad2.sampler = secondSampler;
    restored.Restore();
    m.speed = speed;
    m.sound.soundOn = sound;
    m.frameLoop.paused = true;
}

}  // namespace tp
