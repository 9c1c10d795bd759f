// The platform's MIDI output as the MIDI library sees it: numbered devices,
// integer handles and packed short messages (status in bits 0-7, data 1 in
// bits 8-15, data 2 in bits 16-23). Each machine sends to the backend its
// MIDI output names: the window's built-in synthesizer, or a recorder in the
// headless runner and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tp {

// Results, numbered like the multimedia error codes they stand in for.
enum MidiResult : uint32_t {
    kMidiOk = 0,
    kMidiError = 1,
    kMidiBadDeviceId = 2,
    kMidiAllocated = 4,  // the device is open already
    kMidiInvalidHandle = 5,
    kMidiNoDriver = 6,  // no sound bank or no audio output
};

// The whole output interface; a recorder stands in for it so that nothing
// reaches a sound card in tests and in the headless runner.
class MidiOutBackend {
public:
    virtual ~MidiOutBackend() = default;
    virtual uint32_t Open(uint32_t deviceId, int32_t& handle) = 0;
    virtual uint32_t ShortMsg(int32_t handle, uint32_t message) = 0;
    virtual uint32_t Close(int32_t handle) = 0;
    // Why the last Open failed, for the user; empty: its result says it all.
    virtual std::string OpenFailure() const { return {}; }
    // While held (a paused game) an output that plays in time stands still
    // and costs nothing; released, it goes on from where it stood.
    virtual void HoldOutput(bool /*held*/) {}
    // The machine's frame count and a frame's length in real time: an
    // output that plays in time places each message by its frame.
    virtual void UseFrameClock(const int32_t* /*frameCount*/, double /*frameSeconds*/) {}
};

// A backend with the single device 0, which is open at most once at a time.
// Each open gets a new handle, so a stale one never names the device once it
// was opened again.
class MidiOutDevice : public MidiOutBackend {
public:
    uint32_t Open(uint32_t deviceId, int32_t& handle) override;
    uint32_t ShortMsg(int32_t handle, uint32_t message) override;
    uint32_t Close(int32_t handle) override;
    bool IsOpen() const { return open_; }
    int32_t Handle() const { return handle_; }

protected:
    virtual uint32_t Start() = 0;  // kMidiOk once the device can play
    virtual void Play(uint32_t message) = 0;
    virtual void Stop() = 0;

private:
    bool open_ = false;
    int32_t handle_ = 0;
    int32_t lastHandle_ = 0;
};

struct CapturedMidiMessage {
    int32_t frame;  // the frame when sent
    uint32_t message;
    uint8_t Status() const { return static_cast<uint8_t>(message); }
    uint8_t Data1() const { return static_cast<uint8_t>(message >> 8); }
    uint8_t Data2() const { return static_cast<uint8_t>(message >> 16); }
};

// Device 0 as a recorder: keeps every message instead of playing it, opens
// no audio device, and can be told to refuse opens. Messages are stamped
// with the frame count it is given (a machine's), 0 without.
class MidiCaptureDevice : public MidiOutDevice {
public:
    const int32_t* frameClock = nullptr;

    uint32_t Open(uint32_t deviceId, int32_t& handle) override;
    uint32_t Close(int32_t handle) override;

    std::vector<CapturedMidiMessage> messages;
    std::vector<int32_t> closeRequests;  // every handle asked to close, known or not
    std::vector<bool> holds;             // every HoldOutput, in turn
    void HoldOutput(bool held) override { holds.push_back(held); }
    int openRequests = 0;
    int opensToRefuse = 0;  // this many of the next opens fail; negative: every one
    uint32_t refusal = kMidiAllocated;

protected:
    uint32_t Start() override;
    void Play(uint32_t message) override;
    void Stop() override {}
};

}  // namespace tp
