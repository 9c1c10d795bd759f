#include "sound/SmfRecorder.h"

namespace tp {

namespace {

constexpr long long kTrackLengthOffset = 18;
constexpr long long kTrackStart = 22;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendVariableLength(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Program change and channel pressure carry one data byte, the other channel
// messages two. Anything else is no channel message and cannot be stored.
int DataBytes(uint32_t message) {
    uint8_t status = static_cast<uint8_t>(message);
    uint8_t data1 = static_cast<uint8_t>(message >> 8), data2 = static_cast<uint8_t>(message >> 16);
    if (status < 0x80 || status >= 0xF0 || data1 > 0x7F || data2 > 0x7F) return -1;
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

uint32_t FramesBetween(int32_t from, int32_t to) { return to > from ? static_cast<uint32_t>(to - from) : 0; }

std::vector<uint8_t> TrackEnd(uint32_t delta) {
    std::vector<uint8_t> event;
    AppendVariableLength(event, delta);
    event.insert(event.end(), {0xFF, 0x2F, 0x00});
    return event;
}

}  // namespace

SmfRecorder::~SmfRecorder() { Close(toldFrame_); }

bool SmfRecorder::Open(const std::string& path) {
    Close(toldFrame_);
    failed_ = false;
    started_ = false;
    lastFrame_ = 0;
    pending_.clear();
    for (auto& keys : soundingNotes_) keys.reset();
    // The old file is replaced once the header is on the disk; from then on
    // the events are written in place, and every flush leaves a whole file.
    if (!file_.Create(path)) {
        failed_ = true;
        return false;
    }

    std::vector<uint8_t> head = {'M', 'T', 'h', 'd'};
    AppendBigEndian(head, 6, 4);
    AppendBigEndian(head, 0, 2);   // format 0
    AppendBigEndian(head, 1, 2);   // one track
    AppendBigEndian(head, 60, 2);  // ticks a quarter note
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03};
    AppendBigEndian(track, 1'000'000, 3);  // a quarter note a second
    trackEnd_ = TrackEnd(0);
    track.insert(track.end(), trackEnd_.begin(), trackEnd_.end());
    head.insert(head.end(), {'M', 'T', 'r', 'k'});
    AppendBigEndian(head, static_cast<uint32_t>(track.size()), 4);
    head.insert(head.end(), track.begin(), track.end());
    eventsEnd_ = static_cast<long long>(head.size() - trackEnd_.size());
    writtenEnd_ = 0;
    if (!file_.Write(head.data(), head.size()) || !file_.Commit()) {
        file_.Close();  // nothing worth keeping, and the old file stays
        failed_ = true;
        return false;
    }
    return true;
}

void SmfRecorder::Add(int32_t frame, uint32_t message) {
    if (!IsOpen()) return;
    int dataBytes = DataBytes(message);
    if (dataBytes < 0) return;
    const uint8_t kind = message & 0xF0, velocity = static_cast<uint8_t>(message >> 16);
    auto& keys = soundingNotes_[message & 0x0F];
    const uint8_t key = static_cast<uint8_t>(message >> 8);
    if (kind == 0x80 || (kind == 0x90 && velocity == 0)) {
        // A note that sounded before the recording began ends in it.
        if (!keys.test(key)) return;
        keys.reset(key);
    } else if (kind == 0x90) {
        keys.set(key);
    }
    AppendVariableLength(pending_, started_ ? FramesBetween(lastFrame_, frame) : 0);
    started_ = true;
    lastFrame_ = frame;
    toldFrame_ = frame;
    pending_.push_back(static_cast<uint8_t>(message));
    pending_.push_back(static_cast<uint8_t>(message >> 8));
    if (dataBytes == 2) pending_.push_back(static_cast<uint8_t>(message >> 16));
}

int32_t SmfRecorder::EndFrame(int32_t currentFrame) const {
    return started_ && currentFrame > lastFrame_ ? currentFrame : lastFrame_;
}

bool SmfRecorder::Flush(int32_t currentFrame) {
    if (!IsOpen()) return false;
    toldFrame_ = currentFrame;
    const int32_t end = EndFrame(currentFrame);
    if (pending_.empty() && end == writtenEnd_) return true;

    // The new events go where the old end of the track stands; the track
    // length in the header follows only once they are all on disk.
    std::vector<uint8_t> trackEnd = TrackEnd(started_ ? FramesBetween(lastFrame_, end) : 0);
    std::vector<uint8_t> tail = pending_;
    tail.insert(tail.end(), trackEnd.begin(), trackEnd.end());
    long long newSize = eventsEnd_ + static_cast<long long>(tail.size());
    if (!file_.WriteAt(static_cast<uint64_t>(eventsEnd_), tail.data(), tail.size()) ||
        !WriteTrackLength(static_cast<uint32_t>(newSize - kTrackStart)) || !file_.SyncEverySecond()) {
        Abandon();
        return false;
    }
    eventsEnd_ += static_cast<long long>(pending_.size());
    pending_.clear();
    trackEnd_ = std::move(trackEnd);
    writtenEnd_ = end;
    return true;
}

bool SmfRecorder::Close(int32_t currentFrame) {
    if (!IsOpen()) return !failed_;
    // The file ends with silence, whatever the game still plays.
    const int32_t end = EndFrame(currentFrame);
    for (uint32_t channel = 0; channel < soundingNotes_.size(); ++channel)
        for (uint32_t key = 0; key < 128; ++key)
            if (soundingNotes_[channel].test(key)) Add(end, 0x80 | channel | key << 8);
    bool written = Flush(currentFrame);
    if (IsOpen() && !file_.Close()) written = false;
    return written && !failed_;
}

bool SmfRecorder::WriteTrackLength(uint32_t length) {
    std::vector<uint8_t> bytes;
    AppendBigEndian(bytes, length, 4);
    return file_.WriteAt(kTrackLengthOffset, bytes.data(), bytes.size());
}

// A write fell short: put back the end of the track that was valid before
// and cut off whatever landed after it. These bytes overwrite blocks the
// file already has, so they go through on a full disk too.
void SmfRecorder::Abandon() {
    file_.WriteAt(static_cast<uint64_t>(eventsEnd_), trackEnd_.data(), trackEnd_.size());
    long long size = eventsEnd_ + static_cast<long long>(trackEnd_.size());
    file_.Truncate(static_cast<uint64_t>(size));
    WriteTrackLength(static_cast<uint32_t>(size - kTrackStart));
    file_.Close();
    failed_ = true;
    pending_.clear();
}

}  // namespace tp
