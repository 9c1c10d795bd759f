// The sound's state: the APU registers as the CPU writes them, the notes
// they were turned into, and the machine's MIDI output; or, with "Console
// sound", the sound chip itself and its synthesizer.
#pragma once

#include <cstdint>
#include <string>

#include "sound/BandLimitedSynth.h"
#include "sound/SoundChip.h"

namespace tp {

class MidiOutBackend;

// Sees every message the machine sends, packed, also while no device is open
// (the sends then go nowhere else).
using MidiTap = void (*)(uint32_t message, void* context);

// The machine's end of the MIDI output: the device its messages go to, the
// handle it opened there, and a tap.
struct MidiOutput {
    MidiOutBackend* device = nullptr;  // not owned; none: nothing can be opened
    int32_t handle = 0;
    int16_t open = 0;  // -1 while the handle is open
    MidiTap tap = nullptr;
    void* tapContext = nullptr;
    // Why the last open left the machine silent; empty once it opened.
    std::string openFailure;
};

// Receives the samples of a frame of console sound, 16-bit at 48 kHz, at
// the end of the frame.
using ConsoleSoundSink = void (*)(void* context, const int16_t* samples, int32_t count);

struct Sound {
    // $4000-$4013 as written, and $4015 (never written).
    uint8_t registers[22] = {};
    uint8_t enabledChannels = 0;  // $4015 as written
    int16_t channelWritten[4] = {};  // -1 written since the last update, 0 consumed

    // The note of each tone channel: the MIDI note sounding (0: none), the
    // volume (1-15) it started with, and the frame it is stopped at.
    int32_t soundingNote[4] = {};
    int32_t noteVolume[4] = {};
    int32_t noteEndFrame[4] = {};
    int32_t noteLengths[32] = {};  // in frames, by bits 3-7 of a channel's fourth register
    int16_t soundOn = -1;          // 0: muted
    int32_t channelOff[4] = {};    // -1 silences the channel

    MidiOutput midi;

    // "Console sound": the chip is emulated and heard instead of the notes.
    bool consoleSound = false;
    int32_t sampleChannelOff = 0;  // -1 silences the sample channel (like channelOff)
    uint8_t frameCounterWritten = 0;  // $4017 as last written, for a chip started mid-game
    // The chip's cycle at line 0 of the frame being run.
    int64_t frameStartCycle = 0;
    SoundChip chip;
    BandLimitedSynth synth;
    // Where each frame's samples go (the window's audio device, a WAV file);
    // none: nowhere.
    ConsoleSoundSink sink = nullptr;
    void* sinkContext = nullptr;
};

}  // namespace tp
