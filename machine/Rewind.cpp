#include "machine/Rewind.h"

#include <cstring>
#include <utility>

#include "machine/FrameLoop.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"

namespace tp {

namespace {

RewindMoment CaptureMoment(const Machine& m) {
    RewindMoment moment;
    moment.frameCount = m.frameLoop.frameCount;
    moment.cycles = m.cpu.cycles;
    moment.lineBudget = m.frameLoop.lineBudget;
    std::memcpy(moment.soundRegisters, m.sound.registers, sizeof moment.soundRegisters);
    moment.enabledChannels = m.sound.enabledChannels;
    moment.frameCounterWritten = m.sound.frameCounterWritten;
    return moment;
}

void RestoreMoment(Machine& m, const RewindMoment& moment) {
    m.frameLoop.frameCount = moment.frameCount;
    m.cpu.cycles = moment.cycles;
    m.frameLoop.lineBudget = moment.lineBudget;
    std::memcpy(m.sound.registers, moment.soundRegisters, sizeof m.sound.registers);
    m.sound.enabledChannels = moment.enabledChannels;
    m.sound.frameCounterWritten = moment.frameCounterWritten;
    // The frame-skip rule counts from the last frame drawn; back in time, it
    // counts from here.
    m.speed.lastRenderedFrame = moment.frameCount;
}

std::size_t EntryBytes(const RewindEntry& entry) { return sizeof entry + entry.coded.capacity(); }

// The XOR of two states of one size, in place into the first.
void Combine(std::vector<uint8_t>& into, const std::vector<uint8_t>& with) {
    for (std::size_t i = 0; i < into.size(); ++i) into[i] ^= with[i];
}

// The entry before the newest becomes the newest; false when there is none.
bool DropNewest(RewindRing& ring) {
    if (ring.older.empty()) return false;
    RewindEntry& entry = ring.older.back();
    std::vector<uint8_t> stored;
    ExpandRuns(entry.coded.data(), entry.coded.size(), stored);
    if (entry.wholeState) ring.newest = std::move(stored);
    else Combine(ring.newest, stored);
    ring.newestMoment = entry.moment;
    ring.olderBytes -= EntryBytes(entry);
    ring.older.pop_back();
    return true;
}

}  // namespace

void EnableRewind(Machine& m, bool enabled) {
    ClearRewind(m);
    m.rewind.enabled = enabled;
}

void ClearRewind(Machine& m) {
    RewindRing& ring = m.rewind;
    ring.hasNewest = false;
    ring.newest.clear();
    ring.older.clear();
    ring.olderBytes = 0;
    ring.framesUntilEntry = 0;
}

void RewindFrameStep(Machine& m) {
    RewindRing& ring = m.rewind;
    if (!ring.enabled || ring.stepping) return;
    if (--ring.framesUntilEntry > 0) return;
    ring.framesUntilEntry = kRewindInterval;
    std::vector<uint8_t> state = CaptureState(m);
    if (ring.hasNewest) {
        RewindEntry entry;
        entry.moment = ring.newestMoment;
        if (ring.newest.size() == state.size()) {
            Combine(ring.newest, state);
            entry.coded = CompressRuns(ring.newest);
        } else {
            entry.wholeState = true;
            entry.coded = CompressRuns(ring.newest);
        }
        entry.coded.shrink_to_fit();
        ring.olderBytes += EntryBytes(entry);
        ring.older.push_back(std::move(entry));
        while (!ring.older.empty() &&
               (ring.older.size() > kRewindMostEntries || ring.olderBytes + state.size() > kRewindBudgetBytes)) {
            ring.olderBytes -= EntryBytes(ring.older.front());
            ring.older.pop_front();
        }
    }
    ring.newest = std::move(state);
    ring.newestMoment = CaptureMoment(m);
    ring.hasNewest = true;
}

bool RewindStep(Machine& m) {
    RewindRing& ring = m.rewind;
    if (!ring.enabled || !ring.hasNewest || ring.stepping || !m.frameLoop.running) return false;
    // Only an entry before the frame the game is at goes back: shown, it is
    // a frame on.
    while (ring.newestMoment.frameCount + 1 >= m.frameLoop.frameCount)
        if (!DropNewest(ring)) return false;  // the oldest entry: as far back as it goes
    EndAnyMovie(m);
    // Silent from the restore on: no note starts, and the console's sound
    // chip, restored with the state (or started from the moment's registers
    // in an entry taken without it), runs its frame unheard.
    const int16_t soundOn = m.sound.soundOn;
    m.sound.soundOn = 0;
    // The moment first: the chip's clock is placed by the line's cycles.
    RestoreMoment(m, ring.newestMoment);
    RestoreState(m, ring.newest.data(), ring.newest.size());
    DropNewest(ring);  // the oldest stays, for the next step to find
    // The moment shown: one frame from the entry, drawn, even while paused.
    ring.stepping = true;
    const bool paused = m.frameLoop.paused;
    m.frameLoop.paused = false;
    RunFrame(m);
    m.sound.soundOn = soundOn;
    m.frameLoop.paused = paused && m.frameLoop.running;
    ring.stepping = false;
    // Played on from here, the next entry comes a whole interval on.
    ring.framesUntilEntry = kRewindInterval;
    return true;
}

std::size_t RewindEntries(const Machine& m) { return m.rewind.older.size() + (m.rewind.hasNewest ? 1 : 0); }

double RewindSeconds(const Machine& m) {
    return m.rewind.older.empty() ? 0.0 : (m.rewind.newestMoment.frameCount - m.rewind.older.front().moment.frameCount) / 60.0;
}

std::size_t RewindBytes(const Machine& m) { return m.rewind.olderBytes + m.rewind.newest.capacity(); }

void SetFastForward(Machine& m, bool on) {
    if (m.speed.fastForward == on) return;
    m.speed.fastForward = on;
    // Back at the chosen speed, nothing is owed and nothing is ahead.
    if (!on) RestartSpeedRegulation(m);
}

}  // namespace tp
