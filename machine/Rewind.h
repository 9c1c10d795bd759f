// Rewind and fast-forward: stepping back through the last half minute and
// more of a game, shown as it goes, and running it as fast as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

struct Machine;

// An entry every two frames: 30 s are 900 entries. The ring keeps 60 s
// (1,800 entries) unless they would pass the budget; an entry is never more
// than twice a state (the coder's worst case, under 55 KB), so 30 s always
// fit in it.
constexpr int32_t kRewindInterval = 2;
constexpr std::size_t kRewindMostEntries = 60 * 60 / kRewindInterval;
constexpr std::size_t kRewindBudgetBytes = 64u << 20;

// Turns the ring on or off; either way it starts empty.
void EnableRewind(Machine& m, bool enabled);
// Forgets every entry (a game loaded or released).
void ClearRewind(Machine& m);
// Once a frame, after it ran: takes an entry every kRewindInterval frames.
void RewindFrameStep(Machine& m);

// One step back, called in place of RunFrame for each frame the rewind key
// is held: restores the newest entry older than the frame before the one
// the game is at, runs one frame from it, drawn and silent (the picture of
// that moment; the input of the frame comes in as usual), and makes the
// entry before it the newest: each step goes kRewindInterval frames back.
// A movie that records or plays ends first, as on a state restore. False,
// with nothing changed, when there is nothing further back: the ring is off
// or empty, no game runs, or the step before reached the oldest entry.
bool RewindStep(Machine& m);

// Entries held, the seconds they reach back, and the bytes they take.
std::size_t RewindEntries(const Machine& m);
double RewindSeconds(const Machine& m);
std::size_t RewindBytes(const Machine& m);

// Fast-forward while the key is held: no waiting for real time, one frame
// in four drawn; released, the chosen speed comes back at once.
void SetFastForward(Machine& m, bool on);
constexpr int32_t kFastForwardDrawEvery = 4;

}  // namespace tp
