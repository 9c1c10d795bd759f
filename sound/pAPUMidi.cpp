#include "sound/pAPUMidi.h"

#include <cmath>

#include "cpu/M6502AddrModes.h"
#include "hardware/NESHardware.h"
#include "sound/MidiLib.h"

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
void UpdateChannel(int32_t c, int32_t volume, int32_t period, bool checkVolume) {
    if ((apuEnable & bitMask[c]) == 0) {
        // Marked written, so enabling the channel again starts its note at once.
        channelWritten[c] = -1;
        StopNote(c);
    } else if ((checkVolume && volume == 0) || period <= 1) {
        StopNote(c);
    } else if (channelWritten[c]) {
        channelWritten[c] = 0;
        noteEndFrame[c] = frameCount + lengthTable[apuRegs[4 * c + 3] >> 3];
        StartOrHoldNote(c, PeriodToNote(period), volume);
    }
    if (frameCount >= noteEndFrame[c]) StopNote(c);
}

int32_t TonePeriod(int32_t c) { return (apuRegs[4 * c + 3] & 7) * 256 + apuRegs[4 * c + 2]; }

}  // namespace

void BuildSoundTables() {
    for (int i = 0; i < 32; ++i) lengthTable[i] = kLengths[i];
    for (int32_t c = 0; c < 4; ++c) MidiProgramChange(c, kPrograms[c]);
}

void UpdateSound() {
    if (!soundOn) {
        SilenceAll();
        return;
    }
    if (channelOff[0]) StopNote(0);
    else UpdateSquare(0);
    if (channelOff[1]) StopNote(1);
    else UpdateSquare(1);
    if (channelOff[2]) StopNote(2);
    else UpdateTriangle(2);
    if (channelOff[3]) StopNote(3);
    else UpdateNoise(3);
}

void SilenceAll() {
    for (int32_t c = 0; c < 4; ++c) StopNote(c);
}

void StopNote(int32_t c) {
    if (lastNote[c] == 0) return;
    MidiNoteOff(c, lastNote[c]);
    lastNote[c] = 0;
    lastVolume[c] = 0;
}

void StartOrHoldNote(int32_t c, int32_t note, int32_t volume) {
    // A note that fades by up to three steps from its start keeps sounding.
    if (note == lastNote[c] && volume >= lastVolume[c] - 3 && volume <= lastVolume[c] && volume != 0) return;
    StopNote(c);
    if (note != 0 && soundOn && volume > 0) {
        lastVolume[c] = volume;
        lastNote[c] = note;
        MidiNoteOn(c, note, Velocity(volume));
    }
}

int32_t PeriodToNote(int32_t period) {
    if (period <= 0) return 0;
    double f = std::nearbyint(65536.0 / period);
    // 8.176 Hz is MIDI note 0; 17.31234 is 12 / ln 2.
    auto n = static_cast<int32_t>(std::nearbyint(std::log(f / 8.176) * 17.31234));
    return n < 1 ? 1 : n > 127 ? 127 : n;
}

uint32_t SoundingNoteOn(int32_t c) {
    if (lastNote[c] == 0) return 0;
    return PackMidiMessage(0x90 | c, lastNote[c], Velocity(lastVolume[c]));
}

void UpdateSquare(int32_t c) { UpdateChannel(c, apuRegs[4 * c] & 0x0F, TonePeriod(c), true); }

void UpdateTriangle(int32_t c) { UpdateChannel(c, kTriangleVolume, TonePeriod(c), false); }

void UpdateNoise(int32_t c) { UpdateChannel(c, kNoiseVolume, (apuRegs[4 * c + 2] & 0x0F) * 128, false); }

}  // namespace tp
