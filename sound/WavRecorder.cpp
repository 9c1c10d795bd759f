#include "sound/WavRecorder.h"

#include "sound/BandLimitedSynth.h"

namespace tp {

namespace {

// The sizes a WAV header can count: the RIFF chunk's 32 bits hold the data
// and 36 bytes of header.
constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - 36;

void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Header(uint32_t dataBytes) {
    constexpr uint32_t kChannels = 1, kBits = 16;
    std::vector<uint8_t> header = {'R', 'I', 'F', 'F'};
    AppendLittleEndian(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLittleEndian(header, 16, 4);
    AppendLittleEndian(header, 1, 2);  // PCM
    AppendLittleEndian(header, kChannels, 2);
    AppendLittleEndian(header, kOutputSampleRate, 4);
    AppendLittleEndian(header, kOutputSampleRate * kChannels * kBits / 8, 4);
    AppendLittleEndian(header, kChannels * kBits / 8, 2);
    AppendLittleEndian(header, kBits, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    AppendLittleEndian(header, dataBytes, 4);
    return header;
}

}  // namespace

bool WavRecorder::Open(const std::string& path) {
    Close();
    failed_ = false;
    pending_.clear();
    dataEnd_ = kHeaderSize;
    const std::vector<uint8_t> header = Header(0);
    if (!file_.Create(path) || !file_.Write(header.data(), header.size()) || !file_.Commit()) {
        file_.Close();  // the old file stays
        failed_ = true;
        return false;
    }
    return true;
}

void WavRecorder::Add(const int16_t* samples, std::size_t count) {
    if (!IsOpen()) return;
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t bits = static_cast<uint16_t>(samples[i]);
        pending_.push_back(static_cast<uint8_t>(bits));
        pending_.push_back(static_cast<uint8_t>(bits >> 8));
    }
}

bool WavRecorder::Flush() {
    if (!IsOpen()) return false;
    if (pending_.empty()) return true;
    const uint64_t dataBytes = dataEnd_ - kHeaderSize + pending_.size();
    // The samples first, then the sizes that count them.
    if (dataBytes > kMostDataBytes || !file_.WriteAt(dataEnd_, pending_.data(), pending_.size()) ||
        !WriteSizes(dataBytes) || !file_.SyncEverySecond()) {
        Abandon();
        return false;
    }
    dataEnd_ += pending_.size();
    pending_.clear();
    return true;
}

bool WavRecorder::Close() {
    if (!IsOpen()) return !failed_;
    bool written = Flush();
    if (IsOpen() && !file_.Close()) written = false;
    return written && !failed_;
}

bool WavRecorder::WriteSizes(uint64_t dataBytes) {
    std::vector<uint8_t> riff, data;
    AppendLittleEndian(riff, static_cast<uint32_t>(36 + dataBytes), 4);
    AppendLittleEndian(data, static_cast<uint32_t>(dataBytes), 4);
    return file_.WriteAt(4, riff.data(), riff.size()) && file_.WriteAt(40, data.data(), data.size());
}

// A write fell short: the sizes go back to what is whole on the disk and
// whatever landed after it is cut off. The header's blocks are the file's
// own, so this goes through on a full disk too.
void WavRecorder::Abandon() {
    file_.Truncate(dataEnd_);
    WriteSizes(dataEnd_ - kHeaderSize);
    file_.Close();
    failed_ = true;
    pending_.clear();
}

}  // namespace tp
