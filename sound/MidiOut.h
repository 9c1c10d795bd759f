// The platform's MIDI output as the MIDI library sees it: numbered devices,
// integer handles and packed short messages (status in bits 0-7, data 1 in
// bits 8-15, data 2 in bits 16-23). Device 0 is the built-in synthesizer
// unless a test or the headless runner puts another backend in its place.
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

// The whole output interface; replaceable so that nothing reaches a sound
// card in tests and in the headless runner.
class MidiOutBackend {
public:
    virtual ~MidiOutBackend() = default;
    virtual uint32_t Open(uint32_t deviceId, int32_t& handle) = 0;
    virtual uint32_t ShortMsg(int32_t handle, uint32_t message) = 0;
    virtual uint32_t Close(int32_t handle) = 0;
    // Why the last Open failed, for the user; empty: its result says it all.
    virtual std::string OpenFailure() const { return {}; }
};

// A backend with the single device 0, which is open at most once at a time.
// Handles are numbered across the process, so a stale one never names a
// device that was opened later.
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
};

// The operations the MIDI library calls, on the current backend.
uint32_t MidiOutOpen(int32_t& handle, uint32_t deviceId);
uint32_t MidiOutShortMsg(int32_t handle, uint32_t message);
uint32_t MidiOutClose(int32_t handle);

// Makes backend the MIDI output; nullptr restores the synthesizer. The
// backend is not owned and must outlive its use.
void SetMidiOutBackend(MidiOutBackend* backend);
MidiOutBackend& CurrentMidiOutBackend();

struct CapturedMidiMessage {
    int32_t frame;  // frameCount when sent
    uint32_t message;
    uint8_t Status() const { return static_cast<uint8_t>(message); }
    uint8_t Data1() const { return static_cast<uint8_t>(message >> 8); }
    uint8_t Data2() const { return static_cast<uint8_t>(message >> 16); }
};

// Device 0 as a recorder: keeps every message instead of playing it, opens
// no audio device, and can be told to refuse opens.
class MidiCaptureDevice : public MidiOutDevice {
public:
    uint32_t Open(uint32_t deviceId, int32_t& handle) override;
    uint32_t Close(int32_t handle) override;

    std::vector<CapturedMidiMessage> messages;
    std::vector<int32_t> closeRequests;  // every handle asked to close, known or not
    int openRequests = 0;
    int opensToRefuse = 0;  // this many of the next opens fail; negative: every one
    uint32_t refusal = kMidiAllocated;

protected:
    uint32_t Start() override;
    void Play(uint32_t message) override;
    void Stop() override {}
};

}  // namespace tp
