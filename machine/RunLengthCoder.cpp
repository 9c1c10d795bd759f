/*
 * Packs bytes into run tokens and unpacks them, each in one front-to-back pass that keeps nothing
 * between calls.
 */
#include "machine/RunLengthCoder.h"

namespace tp {

namespace {

// A run as its tokens: long runs escaped, short ones literal with $CF
// escaped by $00.
void EmitRun(std::vector<uint8_t>& out, uint8_t byte, std::size_t length) {
    // A token takes three bytes, so it first saves at four; three $CF go out as six bytes, the
    // twofold worst case.
    if (length >= 4) {
        out.insert(out.end(), {kRunEscape, static_cast<uint8_t>(length), byte});
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(byte);
        if (byte == kRunEscape) out.push_back(0);
    }
}

}  // namespace

std::vector<uint8_t> CompressRuns(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out;
    std::size_t i = 0;
    while (i < size) {
        const uint8_t runByte = data[i];
        // Stopping at 255 keeps the length within its one byte: 300 equal bytes become runs of 255
        // and 45.
        std::size_t runLength = 1;
        while (i + runLength < size && data[i + runLength] == runByte && runLength < 255) ++runLength;
        EmitRun(out, runByte, runLength);
        i += runLength;
    }
    return out;
}

CoderResult ExpandRuns(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out, std::size_t limit) {
    out.clear();
    std::size_t i = 0;
    while (i < size) {
        // Tested only while tokens remain, so output that ends exactly at the limit is still Done.
        if (out.size() == limit) return CoderResult::TooLong;
        const uint8_t byte = data[i++];
        if (byte != kRunEscape) {
            out.push_back(byte);
            continue;
        }
        if (i == size) return CoderResult::CutToken;
        const uint8_t count = data[i++];
        if (count == 0) {
            out.push_back(kRunEscape);
            continue;
        }
        if (i == size) return CoderResult::CutToken;
        const uint8_t value = data[i++];
        // out is shorter than limit here, so the subtraction cannot wrap; with limit 10 and 8
        // held, a count of 5 adds two.
        if (count > limit - out.size()) {
            out.resize(limit, value);
            return CoderResult::TooLong;
        }
        out.insert(out.end(), count, value);
    }
    return CoderResult::Done;
}

}  // namespace tp
