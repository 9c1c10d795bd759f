// The machine as the window drives it: the commands, the facts it shows and
// the picture. The window holds one of these and sees the machine itself
// only through View(), a const reference, so everything it changes goes
// through the commands here; the frame loop, the slots and the movies do
// the work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "sound/MidiOutput.h"

namespace tp {

class MidiOutBackend;
class Surface;

class Emulator {
public:
    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Every fact of the machine, to read: the game's name, running, paused,
    // the cartridge for the ROM information, the speed figures.
    const Machine& View() const { return *machine_; }

    // ---- Set-up ----
    // The window's picture and input. Its frames return where the events
    // belong and leave the automatic speed's wait to the window's timer.
    void ConnectWindow(Surface* surface, JoypadSampler sampler, void* context);
    void UseMidiDevice(MidiOutBackend* device);
    // The MIDI output opened and the sound on; empty, or why the game is silent.
    std::string OpenSound();
    void CloseSound();
    // Every MIDI message as it is sent goes to tap as well. The instruments
    // are sent again (so the tap has them), and the notes sounding now are
    // returned as note-on messages: what a recording started mid-game
    // begins with.
    std::vector<uint32_t> TapMidi(MidiTap tap, void* context);
    void StopMidiTap();
    void Silence();
    // "Console sound": the sound chip synthesized, each frame's samples to
    // sink (the window's output and WAV recorder), or the MIDI notes.
    void ConnectConsoleSound(ConsoleSoundSink sink, void* context);
    void SetConsoleSound(bool on);
    // The synthesizer's rate nudged by the output's queue (see SetSynthRate).
    void AdjustSynthRate(double adjustment);
    void LoadPalette();
    void ReleasePicture();
    // While paused no frame presents: a repaint shows the last picture again.
    void PresentAgain();

    // ---- Games ----
    bool StartGame(const std::string& path);
    // The emulation ends before the memory goes; any movie is closed.
    void FreeGame();
    void ResetGame();
    void SetPaused(bool paused);
    // One frame: the rest of line 240, any wait left due, then up to the next
    // line 240; while paused only the rest of the line.
    void RunFrame();
    // Seconds until the next frame is due; 0 when it may run at once.
    double SecondsToNextFrame() const;

    // ---- Slots and movies ----
    bool SaveState(int slot);
    // While paused, the restored game's picture is drawn at once.
    bool RestoreState(int slot);
    void SelectMovieSlot(int slot);
    bool StartMovieRecording();
    void StopMovieRecording();
    bool StartMoviePlayback();

    // ---- Renderer, sound and speed switches ----
    void SetTileBased(bool on);
    void SetScrollFix(bool on);
    void SetAccurateEmulation(bool on);
    // The channel's "off" flag inverted, as the menu item does; channel 4 is
    // the sample channel, heard only as console sound.
    void ToggleChannel(int channel);
    void ToggleMute();
    void SelectAutoSpeed();
    // Every skip-th frame drawn (0: none), at the console's speed.
    void SelectFrameSkip(int skip);
    // The execution menu's item: 0 auto adjust, 1 150 %, then 100 % to 25 %.
    void SelectExecution(int item);
    void SetIdleDetection(bool on);
    // The cycles run and nominally due since the last call, for the
    // execution figure; the sums start again from 0.
    struct CycleSums {
        int32_t executed = 0;
        int32_t nominal = 0;
    };
    CycleSums TakeCycleSums();

    // ---- Joypad 2, battery saves and time ----
    // Joypad 2 plugged in, its buttons from sampler (joypad 1's form).
    void ConnectSecondJoypad(JoypadSampler sampler, void* context);
    // The game's battery-backed RAM written now if it changed (the session
    // ends without the game ending); false, the status line told, when not.
    bool WriteBatterySave();
    // The ring of moments to rewind through, taken as the game runs.
    void EnableRewind(bool on);
    // One step back, shown, in place of a frame; false when nothing is
    // further back. StepBackFor steps back over that many seconds of play
    // and says how many it went.
    bool StepBack();
    double StepBackFor(double seconds);
    double RewindSeconds() const;
    // As fast as it goes, a few frames drawn, the sound quiet; off, the
    // chosen speed and the sound as they were.
    void SetFastForward(bool on);

    // Tests set up what no command reaches; the window never calls this (a
    // check in the test command scans frontend/ for it).
    Machine& MachineForTests() { return *machine_; }

private:
    void DrawRestoredGame();
    void HoldSoundOutput(bool held);

    std::unique_ptr<Machine> machine_;
    bool soundOutputHeld_ = false;
    int16_t soundBeforeFastForward_ = -1;
};

}  // namespace tp
