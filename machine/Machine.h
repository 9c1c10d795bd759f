// The whole emulated machine: one of each component, and the state of what
// wires them together (the frame loop, the joypad, the speed regulation, the
// movie). Everything that changes while a game runs is in here, so two
// machines run side by side and a test makes its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/Cartridge.h"
#include "cpu/Cpu.h"
#include "platform/FileWriter.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"
#include "ppu/Presentation.h"
#include "sound/Sound.h"

namespace tp {

// The cycles a scanline has at the normal execution setting.
constexpr int32_t kNominalLineCycles = 114;

// A joypad byte as a $4016 read returns it: bit 0 the button, bit 6 always set.
constexpr uint8_t kButtonReleased = 0x40;
constexpr uint8_t kButtonPressed = 0x41;

// Writes the eight buttons as the player holds them in the frame of that
// number (the keyboard or a joystick, the runner's held buttons, a test's
// script); called once a frame, at line 240.
using JoypadSampler = void (*)(void* context, uint8_t (&buttons)[8], int32_t frameCount);

// Joypad 1 as the CPU reads it through $4016.
struct Joypad {
    uint8_t buttons[8] = {};  // A, B, Select, Start, Up, Down, Left, Right: kButtonPressed or kButtonReleased
    uint8_t index = 0;        // the button the next read returns
    // Where the buttons come from; none: they stay as they are.
    JoypadSampler sampler = nullptr;
    void* samplerContext = nullptr;
};

struct FrameLoop {
    int32_t frameCount = 0;      // frames since the game was loaded
    int32_t renderedFrames = 0;  // of them drawn
    bool renderFrame = false;    // the frame being run is drawn
    int32_t cyclesPerLine = kNominalLineCycles;  // the execution setting
    int32_t lineBudget = 0;      // the cycles of the scanline being run
    // The execution setting "auto adjust": lines keep the budget they have.
    bool keepLineBudget = false;
    bool running = false;  // a game is loaded and runs
    bool paused = false;
};

// "Auto Speed" and frame skip. The regulation's state is kept from frame to
// frame; a game load starts it afresh.
struct SpeedRegulation {
    bool autoSpeed = true;
    int32_t frameSkip = 1;  // every frameSkip-th frame is drawn (0: none) without automatic speed
    // Without automatic speed: frames still keep to the console's 60 a second
    // (the window's frame-skip items). Off, they run as fast as they can (the
    // headless runner, tests).
    bool holdFrameRate = false;
    double timeBalance = 0.0;
    double lastTimer = 0.0;
    double skipCredit = 0.0;
    int32_t lastRenderedFrame = 0;
};

// The one open movie, recording or playing, and how messages name it.
struct MovieState {
    bool recording = false;
    bool playing = false;
    int16_t slot = 0;
    // The last recording lost records (a full disk, say): its file ends
    // early, possibly inside a record. A new recording clears it.
    bool recordingFailed = false;
    // A recording's records go to the system as each frame ends, so a
    // program that is killed loses none, and to the disk once a second.
    FileWriter recordingFile;
    BinaryFile playbackFile;
    std::string where;  // how messages name the movie
};

// The battery-backed cartridge RAM of the loaded game and its file,
// GAME.sav: read when the game starts, written when it ends and a little
// while after the game last changed it.
struct BatterySave {
    bool active = false;  // the loaded game has the battery bit
    // Set by every CPU write to cartridge RAM (and by a state restore);
    // looked at and cleared once a frame.
    bool ramWritten = false;
    // The RAM may differ from what the file holds, for so many frames, and
    // without a write for so many.
    bool pending = false;
    int32_t pendingFrames = 0;
    int32_t quietFrames = 0;
    // What the file holds, or the cleared RAM the game started with when it
    // has none that could be loaded; a write is needed only when the RAM
    // differs from it.
    std::vector<uint8_t> written;
    // The last write failed and the status line said so; it says so again
    // only after one succeeds.
    bool failing = false;
    // The last problem with the file, as the status line showed it.
    std::string problem;
};

struct Machine {
    Machine() {
        cartridge.vram = ppu.vram;
        cartridge.nameTableBase = &ppu.nameTableBase;
        ppu.mirrorXor = &cartridge.mirrorXor;
        ppu.chrRomBanks = &cartridge.chrRomBanks;
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Cpu cpu;
    Ppu ppu;
    Cartridge cartridge;
    Sound sound;
    Joypad joypad;
    FrameLoop frameLoop;
    SpeedRegulation speed;
    MovieState movie;
    BatterySave battery;
    Presentation presentation;

    // The game's name: its file name without folders and extension; slot and
    // movie files are named after it.
    std::string gameName;

    // Bytes of the state layout that no part of the machine uses: read into
    // and written from, nothing else. And the current address of accurate
    // scrolling as a state stores it.
    uint8_t stateReserved[17] = {};
    uint16_t stateScrollAddress = 0;
};

}  // namespace tp
