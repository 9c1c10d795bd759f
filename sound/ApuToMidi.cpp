#include "sound/ApuToMidi.h"

#include <cmath>

#include "sound/MidiOutput.h"

namespace tp {

namespace {

constexpr int32_t kLengths[32] = {5,  127, 10, 1,  19, 2,  40, 3,  80, 4,  30, 5,  7,  6,  13, 7,
                                  6,  8,   12, 9,  24, 10, 48, 11, 96, 12, 36, 13, 8,  14, 16, 15};

// General MIDI programs, counted from 0: square lead for both squares, a
// whistle for the triangle, a gunshot for the noise.
constexpr int32_t kPrograms[4] = {80, 80, 78, 127};

constexpr int32_t kTriangleVolume = 9;  // velocity 76
constexpr int32_t kNoiseVolume = 5;     // velocity 42

int32_t Velocity(int32_t volume) { return static_cast<int32_t>(std::nearbyint(volume * 127.0 / 15.0)); }

// What every channel shares once its volume and period are known.
// checkVolume is false for the triangle and the noise, which have no
// volume of their own to silence them.
void UpdateChannel(Sound& sound, int32_t c, int32_t volume, int32_t period, bool checkVolume, int32_t frameCount) {
    if ((sound.enabledChannels & (1 << c)) == 0) {
        // Marked written, so enabling the channel again starts its note at once.
        sound.channelWritten[c] = -1;
        StopNote(sound, c);
    } else if ((checkVolume && volume == 0) || period <= 1) {
        StopNote(sound, c);
    } else if (sound.channelWritten[c]) {
        sound.channelWritten[c] = 0;
        sound.noteEndFrame[c] = frameCount + sound.noteLengths[sound.registers[4 * c + 3] >> 3];
        StartOrHoldNote(sound, c, PeriodToNote(period), volume);
    }
    if (frameCount >= sound.noteEndFrame[c]) StopNote(sound, c);
}

int32_t TonePeriod(const Sound& sound, int32_t c) {
    return (sound.registers[4 * c + 3] & 7) * 256 + sound.registers[4 * c + 2];
}

}  // namespace

void BuildSoundTables(Sound& sound) {
    for (int i = 0; i < 32; ++i) sound.noteLengths[i] = kLengths[i];
    for (int32_t c = 0; c < 4; ++c) MidiProgramChange(sound.midi, c, kPrograms[c]);
}

void UpdateSound(Sound& sound, int32_t frameCount) {
    if (!sound.soundOn) {
        SilenceAll(sound);
        return;
    }
    if (sound.channelOff[0]) StopNote(sound, 0);
    else UpdateSquare(sound, 0, frameCount);
    if (sound.channelOff[1]) StopNote(sound, 1);
    else UpdateSquare(sound, 1, frameCount);
    if (sound.channelOff[2]) StopNote(sound, 2);
    else UpdateTriangle(sound, 2, frameCount);
    if (sound.channelOff[3]) StopNote(sound, 3);
    else UpdateNoise(sound, 3, frameCount);
}

void SilenceAll(Sound& sound) {
    for (int32_t c = 0; c < 4; ++c) StopNote(sound, c);
}

void StopNote(Sound& sound, int32_t c) {
    if (sound.soundingNote[c] == 0) return;
    MidiNoteOff(sound.midi, c, sound.soundingNote[c]);
    sound.soundingNote[c] = 0;
    sound.noteVolume[c] = 0;
}

void StartOrHoldNote(Sound& sound, int32_t c, int32_t note, int32_t volume) {
    // A note that fades by up to three steps from its start keeps sounding.
    const int32_t started = sound.noteVolume[c];
    if (note == sound.soundingNote[c] && volume >= started - 3 && volume <= started && volume != 0) return;
    StopNote(sound, c);
    if (note != 0 && sound.soundOn && volume > 0) {
        sound.noteVolume[c] = volume;
        sound.soundingNote[c] = note;
        MidiNoteOn(sound.midi, c, note, Velocity(volume));
    }
}

int32_t PeriodToNote(int32_t period) {
    if (period <= 0) return 0;
    double f = std::nearbyint(65536.0 / period);
    // 8.176 Hz is MIDI note 0; 17.31234 is 12 / ln 2.
    auto n = static_cast<int32_t>(std::nearbyint(std::log(f / 8.176) * 17.31234));
    return n < 1 ? 1 : n > 127 ? 127 : n;
}

uint32_t SoundingNoteOn(const Sound& sound, int32_t c) {
    if (sound.soundingNote[c] == 0) return 0;
    return PackMidiMessage(0x90 | c, sound.soundingNote[c], Velocity(sound.noteVolume[c]));
}

void UpdateSquare(Sound& sound, int32_t c, int32_t frameCount) {
    UpdateChannel(sound, c, sound.registers[4 * c] & 0x0F, TonePeriod(sound, c), true, frameCount);
}

void UpdateTriangle(Sound& sound, int32_t c, int32_t frameCount) {
    UpdateChannel(sound, c, kTriangleVolume, TonePeriod(sound, c), false, frameCount);
}

void UpdateNoise(Sound& sound, int32_t c, int32_t frameCount) {
    UpdateChannel(sound, c, kNoiseVolume, (sound.registers[4 * c + 2] & 0x0F) * 128, false, frameCount);
}

}  // namespace tp
