// The frame loop: instructions scanline by scanline, and everything tied to
// the video timing; automatic speed.
#pragma once

#include <cstdint>

namespace tp {

struct Machine;
struct SpeedRegulation;

// One frame in real time; the regulation counts 0.01667 s, not 1/60.
inline constexpr double kFrameSeconds = 0.01667;

// Scanlines until a frame is counted (at line 240) or the game ends;
// while paused, only the window's events. With eventsBetweenFrames it
// returns where line 240 would deliver them, and first runs the rest of that
// line (and any wait left to the caller) when called again.
void RunFrame(Machine& m);
// The end of a scanline: the cycle sums, drawing, the mapper's step, the
// frame's end at line 240 (presentation, events, input, movie), vertical
// blank and the NMI, the end of the frame at line 262, the next budget.
void FinishScanline(Machine& m);
// Line 240 from its input on (and every other line's end after drawing).
void FinishScanlineAfterEvents(Machine& m);
// The machine's finished frame on its surface, and its mirroring named for
// the information display.
void PresentFrame(Machine& m);

// "Auto Speed": every frame drawn unless the regulator skips it.
void SelectAutoSpeed(Machine& m);
// The auto-speed rule at the end of a frame.
void DecideAutoSpeedFrame(Machine& m);
// The frame's real time charged against its 1/60 s, and a wait while the
// game is ahead; the part of the auto-speed rule that frame skip uses too.
void RegulateFrameTime(SpeedRegulation& speed);
// The wait a frame's end left due (callerWaits): slept to its deadline if
// that is still ahead, and charged.
void FinishFrameWait(SpeedRegulation& speed);
// Nothing ahead, nothing behind, the time counted from now.
void RestartSpeedRegulation(Machine& m);

}  // namespace tp
