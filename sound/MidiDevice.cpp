/*
 * Checks the device number or handle before the Start, Play and Stop hooks run; the capture
 * variant logs each request first, so refused opens and stale closes are recorded too.
 */
#include "sound/MidiDevice.h"

namespace tp {

uint32_t MidiOutDevice::Open(uint32_t deviceId, int32_t& handle) {
    if (deviceId != 0) return kMidiBadDeviceId;
    if (open_) return kMidiAllocated;
    // State changes only after Start succeeds, so a failed open leaves the caller's handle
    // untouched and can be retried.
    if (uint32_t result = Start(); result != kMidiOk) return result;
    open_ = true;
    handle_ = ++lastHandle_;
    handle = handle_;
    return kMidiOk;
}

uint32_t MidiOutDevice::ShortMsg(int32_t handle, uint32_t message) {
    if (!open_ || handle != handle_) return kMidiInvalidHandle;
    Play(message);
    return kMidiOk;
}

uint32_t MidiOutDevice::Close(int32_t handle) {
    if (!open_ || handle != handle_) return kMidiInvalidHandle;
    Stop();
    open_ = false;
    return kMidiOk;
}

uint32_t MidiCaptureDevice::Open(uint32_t deviceId, int32_t& handle) {
    ++openRequests;
    if (opensToRefuse != 0) {
        if (opensToRefuse > 0) --opensToRefuse;
        return refusal;
    }
    return MidiOutDevice::Open(deviceId, handle);
}

uint32_t MidiCaptureDevice::Close(int32_t handle) {
    closeRequests.push_back(handle);
    return MidiOutDevice::Close(handle);
}

uint32_t MidiCaptureDevice::Start() { return kMidiOk; }

// The clock is read at each message, so frameClock must stay valid while set.
void MidiCaptureDevice::Play(uint32_t message) { messages.push_back({frameClock ? *frameClock : 0, message}); }

}  // namespace tp
