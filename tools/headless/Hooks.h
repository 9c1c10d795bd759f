// What the headless runner needs from each subsystem beyond the core calls.
#pragma once

#include <cstdint>
#include <string>

namespace tp::headless {

// The in-memory presentation surface that stands in for the window.
void InstallSurface();
// The last frame as the window would show it, 256 x 240, through the palette.
bool WriteFramePng(const std::string& path);

// MIDI: capture instead of an audio device, then write what was sent.
void UseMidiCapture();
bool WriteMidiLog(const std::string& path);
bool WriteStandardMidiFile(const std::string& path);

// State and movies.
bool DumpState(const std::string& path);
bool StartMovieFile(const std::string& path, bool record);
void FinishMovie();

}  // namespace tp::headless
