// The one way the program writes a file: slots, movies, the MIDI recovery
// file, MIDI recordings, pictures, battery saves.
//
// The bytes go into a new file beside the destination, made under a name of
// its own with O_CREAT | O_EXCL | O_NOFOLLOW, so that no second running copy
// and no link planted in the folder can be behind it. Once complete and on
// the disk, the file is renamed over the destination and the folder is put
// on the disk too. A reader, a second copy writing the same slot, a crash or
// a power cut therefore find the old file or the whole new one, never a
// mixture; a link standing where the destination goes is replaced, never
// followed. A file made read-only, a device, a pipe or a socket under the
// name is left alone, and the write fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tp {

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { Close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    FileWriter(FileWriter&& other) noexcept;
    FileWriter& operator=(FileWriter&& other) noexcept;

    // Makes the new file for the destination; an open one is closed first.
    // It also removes what crashed writers of the same destination left.
    bool Create(const std::string& destination);
    // Appends. The bytes go to the system at once, so that a program that
    // is killed loses none of them.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Overwrites bytes written before (a header that counts what follows),
    // and cuts the file short. Both go on after a failure, so that a writer
    // can put back what was there.
    bool WriteAt(uint64_t offset, const void* data, std::size_t size);
    bool Truncate(uint64_t size);
    // Puts the file on the disk and in the destination's place. It stays
    // open: a recording appends to it under its final name from then on.
    bool Commit();
    // For a recording past its commit: puts what was written since on the
    // disk, at most once a second, so that a power cut loses at most that.
    bool SyncEverySecond();
    // Before Commit: removes the new file, and the destination stays as it
    // was. After it: puts the last bytes on the disk. False when anything
    // failed along the way.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool Committed() const { return committed_; }
    // False once a write, a flush or the rename failed.
    bool Good() const { return good_; }

private:
    bool Fail();

    int fd_ = -1;
    std::string destination_;
    std::string temporary_;  // empty once renamed
    bool committed_ = false;
    bool good_ = true;
    bool unsynced_ = false;
    double lastSync_ = 0;
};

// A whole file written as above. False, with the destination unchanged,
// when any step fails.
bool WriteWholeFile(const std::string& destination, const void* data, std::size_t size);
inline bool WriteWholeFile(const std::string& destination, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(destination, bytes.data(), bytes.size());
}
inline bool WriteWholeFile(const std::string& destination, std::string_view text) {
    return WriteWholeFile(destination, text.data(), text.size());
}

}  // namespace tp
