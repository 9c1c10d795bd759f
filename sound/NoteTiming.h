// Where each frame's MIDI messages land in the synthesizer's stream of
// samples, and the queue that carries them there from the emulation.
//
// The audio thread renders a whole period at a time. A message applied as
// it arrives would sound from the start of the next period, a grain of up to
// a period; stamped with its frame's place in the sample stream instead,
// messages a frame apart sound a frame apart whatever the period.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace tp {

// The samples of a frame's messages. A frame's stamp is its number times the
// frame's length in samples, from an anchor; all of one frame's messages
// share it, and stamps never go back, so the order stays. The lead is how
// far a stamp lies past the samples the renderer has already taken: never
// negative (the message would come late), and kept about a safety margin
// above that at its least, so that the delay a player hears stays short.
class FrameStamper {
public:
    // periodSamples: what the renderer takes at once.
    FrameStamper(double samplesPerFrame, int periodSamples);

    // The stamp of a message of this frame; taken: the samples the renderer
    // has taken so far (every stamp below it sounds at once).
    int64_t Stamp(int32_t frame, int64_t taken);

    // The lead a new anchor starts with: a period and the margin, enough at
    // whatever point of the renderer's period it is set.
    int64_t StartingLead() const { return periodSamples_ + kMarginSamples; }
    // Above this a frame is too far ahead (fast forward, a state of a later
    // frame, a pause of the renderer): the anchor is set again.
    int64_t MostLead() const { return 3 * periodSamples_ + 2 * static_cast<int64_t>(samplesPerFrame_) + kMarginSamples; }

    // Kept under the least lead of a window, for the wake-ups of a busy machine.
    static constexpr int64_t kMarginSamples = 256;
    // After each window of frames the anchor moves by at most this towards
    // the margin; so two frames' messages never come closer than three
    // quarters of a frame.
    int64_t MostStep() const { return static_cast<int64_t>(samplesPerFrame_ / 4); }
    static constexpr int32_t kWindowFrames = 120;

private:
    void Anchor(int32_t frame, int64_t taken);

    double samplesPerFrame_;
    int64_t periodSamples_;
    bool anchored_ = false;
    int32_t anchorFrame_ = 0;
    int64_t anchorSample_ = 0;
    int32_t lastFrame_ = 0;
    int64_t lastStamp_ = std::numeric_limits<int64_t>::min();
    int32_t windowStart_ = 0;
    int64_t leastLead_ = std::numeric_limits<int64_t>::max();
};

struct StampedMessage {
    int64_t sample;    // sounds from this sample on
    uint32_t message;  // packed as MidiOutBackend::ShortMsg takes it
};

// One thread pushes, one other pops; neither waits nor locks.
class StampedMessageQueue {
public:
    static constexpr uint32_t kCapacity = 1024;  // some 128 frames of the busiest music

    bool Push(const StampedMessage& entry) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == kCapacity) return false;
        entries_[head % kCapacity] = entry;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // The oldest entry, nullptr when none.
    const StampedMessage* Front() const {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (head_.load(std::memory_order_acquire) == tail) return nullptr;
        return &entries_[tail % kCapacity];
    }
    void Pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::array<StampedMessage, kCapacity> entries_{};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};

}  // namespace tp
