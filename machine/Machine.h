// The whole emulated machine: one of each component, and the state of what
// wires them together (the frame loop, the joypad, the speed regulation, the
// movie). Everything that changes while a game runs is in here, so two
// machines run side by side and a test makes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cartridge/Banks.h"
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

// Joypad 2 as the CPU reads it through $4017. Unlike joypad 1 it keeps the
// console's rules: while the strobe ($4016 bit 0) is held every read gives
// A; after it, the eight buttons one a read, then 1s. Bit 6 is the open bus.
// Unplugged (the owner plugs it in), $4017 reads 0 and nothing of it moves,
// as on a machine with one joypad; a movie of one joypad plays that way.
struct SecondJoypad {
    bool connected = false;
    // Bit n set: button n held (A, B, Select, Start, Up, Down, Left, Right).
    uint8_t pressed = 0;
    // Bits 0-3: the reads since the strobe (8 and more: past the eighth);
    // bit 7: the strobe is held. One byte, as a state stores it.
    uint8_t shift = 0;
    // Where the buttons come from, in joypad 1's form (bit 0 of each byte);
    // none: they stay as they are.
    JoypadSampler sampler = nullptr;
    void* samplerContext = nullptr;
};

constexpr uint8_t kStrobeHeld = 0x80;
constexpr uint8_t kShiftReads = 0x0F;

// Eight button bytes (bit 0 the button) as a pressed mask, and back.
inline uint8_t PressedMask(const uint8_t* buttons) {
    uint8_t mask = 0;
    for (int i = 0; i < 8; ++i) mask = static_cast<uint8_t>(mask | ((buttons[i] & 1) << i));
    return mask;
}
inline void ButtonBytes(uint8_t mask, uint8_t* buttons) {
    for (int i = 0; i < 8; ++i) buttons[i] = ((mask >> i) & 1) ? kButtonPressed : kButtonReleased;
}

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
    // Set by a caller with its own event loop (the window): RunFrame returns
    // at line 240 where the events would be delivered, and the rest of that
    // line runs at the start of the next call; the events are the caller's
    // between the two. Off, RunFrame delivers them itself (PumpEvents).
    bool eventsBetweenFrames = false;
    bool restOfLine240Due = false;  // RunFrame stopped for the caller's events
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
    // With a caller that waits itself (the window's event loop): the wait the
    // end of a frame asks for is left as a deadline on the steady clock
    // rather than slept, and charged when the next frame starts.
    bool callerWaits = false;
    bool waitDue = false;
    double waitStart = 0.0;
    double waitUntil = 0.0;
    // Fast-forward: frames run as fast as the host allows, whatever the
    // settings say, a few of them drawn (SetFastForward).
    bool fastForward = false;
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
    // The open movie has both joypads (the format with a header); and
    // whether joypad 2 was plugged in before a playback changed that.
    bool twoJoypads = false;
    bool joypad2WasConnected = false;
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

// What a rewind entry keeps beside the state layout, so that the game goes
// on from it as it went on the first time: the frame counter (the auto-fire
// rule and a recorded input follow it), the cycles the scanline has left and
// its budget, and the sound registers (a game may read them back, and the
// console's sound chip starts from them in an entry taken without it).
struct RewindMoment {
    int32_t frameCount = 0;
    int32_t cycles = 0;
    int32_t lineBudget = 0;
    uint8_t soundRegisters[22] = {};
    uint8_t enabledChannels = 0;
    uint8_t frameCounterWritten = 0;
};

// An entry older than the newest: its state as the XOR with the state of
// the next newer entry, run-length coded (consecutive states differ in a few
// hundred bytes, so most of it is one long run of zeros); or, when the two
// differ in size (accurate emulation or console sound switched between
// them), its whole state coded.
struct RewindEntry {
    std::vector<uint8_t> coded;
    bool wholeState = false;
    RewindMoment moment;
};

// Rewind: every kRewindInterval frames the state is taken into a ring; a
// step back restores the newest entry and shows it, and the one before it
// becomes the newest. Off until the owner turns it on.
struct RewindRing {
    bool enabled = false;
    int32_t framesUntilEntry = 0;
    // The newest entry, whole.
    bool hasNewest = false;
    std::vector<uint8_t> newest;
    RewindMoment newestMoment;
    // The older entries, the oldest first, and the bytes they hold.
    std::deque<RewindEntry> older;
    std::size_t olderBytes = 0;
    // A step back is running the frame that shows where it went.
    bool stepping = false;
};

struct Machine;
void ConnectSoundChip(Machine& m);

struct Machine {
    Machine() {
        cartridge.vram = ppu.vram;
        cartridge.patternPages = ppu.patternPages;
        cartridge.patternTables = ppu.patternTables;
        ShowVramPatterns(cartridge);
        cartridge.nameTableBase = &ppu.nameTableBase;
        ppu.mirrorXor = &cartridge.mirrorXor;
        ppu.chrRomBanks = &cartridge.chrRomBanks;
        ConnectSoundChip(*this);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Cpu cpu;
    Ppu ppu;
    Cartridge cartridge;
    Sound sound;
    Joypad joypad;
    SecondJoypad joypad2;
    FrameLoop frameLoop;
    SpeedRegulation speed;
    MovieState movie;
    BatterySave battery;
    RewindRing rewind;
    Presentation presentation;

    // The game's name: its file name without folders and extension; slot and
    // movie files are named after it.
    std::string gameName;

    // Bytes of the state layout that no part of the machine uses: read into
    // and written from, nothing else (joypad 2 has the two before them). And
    // the current address of accurate scrolling as a state stores it.
    uint8_t stateReserved[15] = {};
    uint16_t stateScrollAddress = 0;
};

// "Accurate emulation" (the CPU menu's switch, the runner's --accurate): the
// console's rules where the coarse model simplifies them. Off, the machine
// runs exactly as the coarse model has it.
inline void SetAccurateEmulation(Machine& m, bool on) {
    SetAccurate(m.ppu, on);
    SetConsoleRules(m.cpu, on);
}
inline bool AccurateEmulation(const Machine& m) { return m.ppu.accurate; }

}  // namespace tp
