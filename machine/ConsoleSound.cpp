#include "machine/ConsoleSound.h"

#include <algorithm>

#include "machine/Bus.h"
#include "machine/Machine.h"
#include "sound/ApuToMidi.h"

namespace tp {

namespace {

// The most samples a frame gives: about 800, a few more while the window
// nudges the rate.
constexpr int32_t kMostFrameSamples = 2048;

int64_t LineOffset(int32_t line) { return static_cast<int64_t>(line) * kSoundCyclesPerFrame / kSoundLinesPerFrame; }

uint8_t ReadSampleByte(void* context, uint16_t address) { return CpuRead(*static_cast<Machine*>(context), address); }

// The channel items and "Mute sound" of the menu.
uint8_t AudibleChannels(const Sound& sound) {
    if (!sound.soundOn) return 0;
    uint8_t channels = 0;
    for (int c = 0; c < 4; ++c)
        if (!sound.channelOff[c]) channels |= static_cast<uint8_t>(1 << c);
    if (!sound.sampleChannelOff) channels |= 1 << static_cast<int>(SoundChannel::Sample);
    return channels;
}

// Where the machine is now: in the current line, at the cycles the CPU has
// run of it (between frames, the start of the next line).
int64_t CurrentSoundCycle(const Machine& m) { return SoundCycleAt(m, m.cpu.cycles); }

void Settle(Machine& m) {
    Sound& sound = m.sound;
    SetAudibleChannels(sound.chip, AudibleChannels(sound));
    SettleSynth(sound.synth, sound.chip.now);
}

}  // namespace

void ConnectSoundChip(Machine& m) {
    m.sound.chip.synth = &m.sound.synth;
    m.sound.chip.readMemory = ReadSampleByte;
    m.sound.chip.readContext = &m;
}

int64_t SoundCycleAt(const Machine& m, int32_t lineCycles) {
    const int32_t line = m.ppu.scanline;
    const int32_t budget = m.frameLoop.lineBudget;
    const int64_t start = SoundLineStart(m, line);
    if (budget <= 0 || lineCycles <= 0) return start;
    const int64_t length = SoundLineStart(m, line + 1) - start;
    if (lineCycles >= budget) return start + length;
    return start + lineCycles * length / budget;
}

void SetConsoleSound(Machine& m, bool on) {
    Sound& sound = m.sound;
    if (sound.consoleSound == on) return;
    sound.consoleSound = on;
    if (on) {
        SilenceAll(sound);
        ResyncConsoleSound(m);
    }
}

void PowerOnConsoleSound(Machine& m) {
    AnchorSoundClock(m);
    m.sound.frameCounterWritten = 0;
    PowerOnSoundChip(m.sound.chip);
    Settle(m);
}

void ResetConsoleSound(Machine& m) {
    if (!m.sound.consoleSound) return;
    RunSoundChip(m.sound.chip, CurrentSoundCycle(m));
    ResetSoundChip(m.sound.chip);
}

void ResyncConsoleSound(Machine& m) {
    Sound& sound = m.sound;
    SoundChip& chip = sound.chip;
    chip.now = std::max(chip.now, CurrentSoundCycle(m));
    PowerOnSoundChip(chip);
    const int64_t now = chip.now;
    WriteSoundRegister(chip, now, 0x4017, sound.frameCounterWritten);
    // The channels enabled first, so that the length counters load; a
    // sample is left to the game to start.
    WriteSoundRegister(chip, now, 0x4015, sound.enabledChannels & 0x0F);
    for (uint16_t address = 0x4000; address <= 0x4013; ++address)
        WriteSoundRegister(chip, now, address, sound.registers[address - 0x4000]);
    Settle(m);
}

void RestoredConsoleSound(Machine& m) {
    SoundChipStateRestored(m.sound.chip, m.sound.chip.now);
    Settle(m);
}

void AnchorSoundClock(Machine& m) { m.sound.frameStartCycle = m.sound.chip.now - LineOffset(m.ppu.scanline); }

void FinishSoundFrame(Machine& m) {
    Sound& sound = m.sound;
    const int64_t end = SoundCycleAtLineEnd(m);
    RunSoundChip(sound.chip, end);
    const uint8_t audible = AudibleChannels(sound);
    if (audible != sound.chip.audible) SetAudibleChannels(sound.chip, audible);
    int16_t samples[kMostFrameSamples];
    const int32_t count = TakeSamples(sound.synth, end, samples, kMostFrameSamples);
    if (sound.sink) sound.sink(sound.sinkContext, samples, count);
}

}  // namespace tp
