/*
 * Copies one file into another while packing or unpacking runs of equal bytes. Both directions
 * open the pair, pull bytes through a buffered reader, push the result through a buffered writer
 * and end in one shared closing step that picks the result code. Reader and writer report no
 * errors themselves, so the file objects are asked at the end. The writer must be flushed before
 * that step, or its last partial block is lost.
 */
#include "persistence/misc.h"

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace tp {

namespace {

constexpr std::size_t kBlockSize = 4096;

// Reads a file a block at a time and hands it out byte by byte.
class BlockReader {
public:
    explicit BlockReader(BinaryFile& file) : file_(file) {}
    // False means the end of the file or a read that gave nothing; the two are told apart later by
    // Finish. The byte is left untouched then.
    bool Next(uint8_t& byte) {
        if (position_ == filled_) {
            if (file_.AtEnd()) return false;
            filled_ = file_.Read(buffer_, kBlockSize);
            position_ = 0;
            if (filled_ == 0) return false;
        }
        byte = buffer_[position_++];
        return true;
    }

private:
    BinaryFile& file_;
    uint8_t buffer_[kBlockSize];
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

// Collects bytes and writes them a block at a time.
class BlockWriter {
public:
    explicit BlockWriter(BinaryFile& file) : file_(file) {}
    void Put(uint8_t byte) {
        buffer_[used_++] = byte;
        if (used_ == kBlockSize) Flush();
    }
    void PutRun(uint8_t byte, std::size_t count) {
        while (count-- > 0) Put(byte);
    }
    void Flush() {
        if (used_ > 0) file_.Write(buffer_, used_);
        used_ = 0;
    }

private:
    BinaryFile& file_;
    uint8_t buffer_[kBlockSize];
    std::size_t used_ = 0;
};

// A run as its tokens: long runs escaped, short ones literal with $CF
// escaped by $00.
void EmitRun(BlockWriter& out, uint8_t byte, std::size_t length) {
    // The length must be 1 to 255 to fit the count byte. Four $CF bytes become $CF $04 $CF, while
    // three become $CF $00 three times.
    if (length >= 4) {
        out.Put(kRunEscape);
        out.Put(static_cast<uint8_t>(length));
        out.Put(byte);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out.Put(byte);
        if (byte == kRunEscape) out.Put(0);
    }
}

// Opens both ends; the destination is deleted first so a failed open never
// leaves an old file behind under the new name.
CoderResult OpenPair(const std::string& source, const std::string& destination, BinaryFile& in, BinaryFile& out) {
    DeleteFileQuiet(destination);
    // The source is opened before the destination is created, so a missing source leaves no empty
    // file. The two paths must differ, because the delete has already happened.
    if (!in.Open(source, BinaryFile::Mode::Read)) return CoderResult::CannotRead;
    if (!out.Open(destination, BinaryFile::Mode::Write)) return CoderResult::CannotWrite;
    return CoderResult::Done;
}

CoderResult Finish(BinaryFile& in, BinaryFile& out, CoderResult result) {
    out.Flush();
    out.Close();
    // A failed read outranks the caller's result: it ends the input early and could otherwise pass
    // for Done or CutToken.
    if (!in.Good()) return CoderResult::CannotRead;
    if (!out.Good()) return CoderResult::CannotWrite;
    return result;
}

}  // namespace

CoderResult CompressFile(const std::string& source, const std::string& destination) {
    BinaryFile in, out;
    if (CoderResult opened = OpenPair(source, destination, in, out); opened != CoderResult::Done) return opened;
    BlockReader reader(in);
    BlockWriter writer(out);
    uint8_t byte;
    if (reader.Next(byte)) {
        uint8_t runByte = byte;
        std::size_t runLength = 1;
        while (reader.Next(byte)) {
            // The cap keeps the count in one byte: 300 equal bytes become runs of 255 and 45, six
            // bytes in all.
            if (byte == runByte && runLength < 255) {
                ++runLength;
                continue;
            }
            EmitRun(writer, runByte, runLength);
            runByte = byte;
            runLength = 1;
        }
        EmitRun(writer, runByte, runLength);
    }
    writer.Flush();
    return Finish(in, out, CoderResult::Done);
}

CoderResult ExpandFile(const std::string& source, const std::string& destination, std::size_t limit) {
    BinaryFile in, out;
    if (CoderResult opened = OpenPair(source, destination, in, out); opened != CoderResult::Done) return opened;
    BlockReader reader(in);
    BlockWriter writer(out);
    CoderResult result = CoderResult::Done;
    std::size_t left = limit;
    uint8_t byte;
    while (reader.Next(byte)) {
        // Tested only once another byte has arrived, so input that expands to exactly the limit is
        // still Done.
        if (left == 0) {
            result = CoderResult::TooLong;
            break;
        }
        if (byte != kRunEscape) {
            writer.Put(byte);
            --left;
            continue;
        }
        uint8_t count, value;
        if (!reader.Next(count)) {
            result = CoderResult::CutToken;
            break;
        }
        if (count == 0) {
            writer.Put(kRunEscape);
            --left;
            continue;
        }
        if (!reader.Next(value)) {
            result = CoderResult::CutToken;
            break;
        }
        // With 3 bytes left, a run of 5 writes 3 and stops, which also keeps the subtraction below
        // from wrapping around.
        if (count > left) {
            writer.PutRun(value, left);
            result = CoderResult::TooLong;
            break;
        }
        writer.PutRun(value, count);
        left -= count;
    }
    writer.Flush();
    return Finish(in, out, result);
}

}  // namespace tp
