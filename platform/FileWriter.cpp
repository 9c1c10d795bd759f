#include "platform/FileWriter.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Platform.h"

namespace tp {

namespace {

constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kTemporarySuffix = ".tmp";
// File names end at 255 bytes; the new file's name adds a dot in front and
// the random part and the suffix behind.
constexpr std::size_t kLongestBaseInName = 200;
// A writer holds a lock on its new file from the moment after it made it;
// a file nobody locks that has not changed for this long was left by a
// writer that died.
constexpr std::time_t kLeftoverSeconds = 60;
constexpr double kSyncInterval = 1.0;

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hidden, and named after the destination: ".Racer.sv3.k3Xq9Z.tmp".
std::string TemporaryPrefix(const std::string& destination) {
    return "." + BaseOf(destination).substr(0, kLongestBaseInName) + ".";
}

constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string RandomPart() {
    unsigned char bytes[kRandomLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the system's randomness the name still differs from
        // every other writer's often enough: O_EXCL catches the rest.
        static unsigned counter = 0;
        auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<unsigned long long>(getpid()) << 32) ^ ++counter;
        for (unsigned char& byte : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string part;
    for (unsigned char byte : bytes) part += kNameLetters[byte % kNameLetters.size()];
    return part;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kRandomLength + kTemporarySuffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
    for (char c : name.substr(prefix.size(), kRandomLength))
        if (kNameLetters.find(c) == std::string_view::npos) return false;
    return true;
}

// Removes the new files that killed writers of the same destination left:
// plain files under such a name that nobody holds locked and that have not
// changed for a minute. Links and anything else are left alone, and
// nothing is opened through a link.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (IsTemporaryName(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    const int folderFd = dirfd(dir);
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        struct stat named {};
        if (fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
        if (now - named.st_mtime < kLeftoverSeconds) continue;
        int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        bool same = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (same && flock(fd, LOCK_EX | LOCK_NB) == 0) unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    closedir(dir);
}

// The rename is a change of the folder: only this puts it on the disk. Some
// file systems cannot flush a folder; the file itself is safe by then.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// What may be replaced: nothing yet, a file this process may write (one
// made read-only stays as it is, as an overwrite in place would), or a link
// (the link goes, its target stays). A device, a pipe or a socket under the
// name is never replaced: the program running as root would otherwise put a
// file where /dev/null was.
bool MayReplace(const std::string& destination) {
    struct stat status {};
    if (lstat(destination.c_str(), &status) != 0) return errno == ENOENT;
    if (S_ISLNK(status.st_mode)) return true;
    return S_ISREG(status.st_mode) && faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

FileWriter::FileWriter(FileWriter&& other) noexcept { *this = std::move(other); }

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        committed_ = other.committed_;
        good_ = other.good_;
        unsynced_ = other.unsynced_;
        lastSync_ = other.lastSync_;
        other.fd_ = -1;
        other.temporary_.clear();
    }
    return *this;
}

bool FileWriter::Create(const std::string& destination) {
    Close();
    destination_ = destination;
    committed_ = false;
    good_ = true;
    unsynced_ = false;
    if (!MayReplace(destination)) return Fail();
    const std::string folder = FolderOf(destination);
    const std::string prefix = TemporaryPrefix(destination);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = folder + "/" + prefix + RandomPart() + std::string(kTemporarySuffix);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) temporary_ = name;
        else if (errno != EEXIST) break;
    }
    if (fd_ < 0) return Fail();
    // Tells a later writer that this one is alive; the lock goes with the
    // process.
    flock(fd_, LOCK_EX | LOCK_NB);
    RemoveLeftovers(folder, prefix);
    lastSync_ = SteadySeconds();
    return true;
}

bool FileWriter::Fail() {
    good_ = false;
    return false;
}

bool FileWriter::Write(const void* data, std::size_t size) {
    if (!IsOpen() || !good_) return Fail();
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail();
        bytes += written;
        size -= static_cast<std::size_t>(written);
        unsynced_ = true;
    }
    return true;
}

// Unlike appending, it goes on after a failure: the bytes land where they
// belong, so a recorder can put back what it wrote before.
bool FileWriter::WriteAt(uint64_t offset, const void* data, std::size_t size) {
    if (!IsOpen()) return Fail();
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail();
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<uint64_t>(written);
        unsynced_ = true;
    }
    return true;
}

bool FileWriter::Truncate(uint64_t size) {
    if (!IsOpen() || ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail();
    unsynced_ = true;
    return true;
}

bool FileWriter::Commit() {
    if (!IsOpen() || committed_ || !good_) return Fail();
    if (fsync(fd_) != 0 || !MayReplace(destination_) || std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return Fail();
    temporary_.clear();
    committed_ = true;
    unsynced_ = false;
    lastSync_ = SteadySeconds();
    SyncFolder(FolderOf(destination_));
    return true;
}

bool FileWriter::SyncEverySecond() {
    if (!IsOpen() || !good_) return Fail();
    if (!unsynced_) return true;
    const double now = SteadySeconds();
    if (now - lastSync_ < kSyncInterval) return true;
    lastSync_ = now;
    if (fdatasync(fd_) != 0) return Fail();
    unsynced_ = false;
    return true;
}

bool FileWriter::Close() {
    if (!IsOpen()) return good_;
    if (committed_ && unsynced_ && fdatasync(fd_) != 0) good_ = false;
    if (::close(fd_) != 0) good_ = false;
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return good_ && committed_;
}

bool WriteWholeFile(const std::string& destination, const void* data, std::size_t size) {
    FileWriter file;
    return file.Create(destination) && file.Write(data, size) && file.Commit() && file.Close();
}

}  // namespace tp
