/*
 * Connects the program to the operating system: messages, clocks, waiting, directories and plain
 * files. The replaceable services run through function pointers and override strings in the
 * unnamed namespace, which the Set functions change without locking. BinaryFile reads through a
 * stdio stream, while its writes gather in pending_, pass through Flush to a FileWriter and
 * replace the path only in Close. Failures stay in good_ until the next Open, so a run of reads or
 * writes can be checked once at the end.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tp {

namespace {

void DefaultMessage(const std::string& text, MessageIcon, const std::string& title) {
    std::cerr << title << ": " << text << '\n';
}

double SystemSecondsSinceMidnight() {
    using namespace std::chrono;
    // Whole seconds and fraction both come from this one reading; two readings could straddle a
    // second and jump. An epoch time of 100.25 contributes 0.25.
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    double fraction = duration<double>(now.time_since_epoch()).count();
    fraction -= static_cast<double>(static_cast<long long>(fraction));
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// The monotonic clock, which the sleep below waits on.
double SystemSteadySeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// An absolute deadline: a sleep cut short by a signal goes on to the same
// moment, and the time it takes to get here is not added to the wait.
void SystemSleepUntil(double until) {
    // Written as a negation so that a NaN returns here too, before the cast to time_t.
    if (!(until > 0)) return;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(until);
    // For until = 2.25 this gives 2 s and 250,000,000 ns; clock_nanosleep refuses a nanosecond
    // field of a full second, hence the carry below.
    deadline.tv_nsec = static_cast<long>((until - static_cast<double>(deadline.tv_sec)) * 1e9);
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    // clock_nanosleep returns its error instead of setting errno; any result but EINTR ends the
    // wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::string ExecutableDirectory() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return exe.parent_path().string();
}

// Pointers that start with a default are never null, since their setters put it back for nullptr,
// and are called unchecked. Those that start null are tested at each call.
MessageHandler messageHandler = DefaultMessage;
PumpHandler pumpHandler = nullptr;
ClockSource clockSource = SystemSecondsSinceMidnight;
SteadyClock steadyClock = SystemSteadySeconds;
SteadySleep steadySleep = SystemSleepUntil;
std::string programDirectoryOverride;
std::string resourceDirectoryOverride;
StatusHandler statusHandler = nullptr;
CaptionHandler captionHandler = nullptr;
CheckHandler checkHandler = nullptr;

}  // namespace

void ShowMessage(const std::string& text, MessageIcon icon, const std::string& title) {
    messageHandler(text, icon, title);
}
void SetMessageHandler(MessageHandler handler) { messageHandler = handler ? handler : DefaultMessage; }

void PumpEvents() {
    if (pumpHandler) pumpHandler();
}
void SetPumpHandler(PumpHandler handler) { pumpHandler = handler; }

double SecondsSinceMidnight() { return clockSource(); }
void SetClockSource(ClockSource clock) { clockSource = clock ? clock : SystemSecondsSinceMidnight; }

double SteadySeconds() { return steadyClock(); }
// Each argument falls back on its own, but the two belong together: the sleep is given a reading
// of this clock.
void SetSteadyClock(SteadyClock clock, SteadySleep sleep) {
    steadyClock = clock ? clock : SystemSteadySeconds;
    steadySleep = sleep ? sleep : SystemSleepUntil;
}

void WaitUntil(double until) {
    if (steadyClock() < until) steadySleep(until);
}

std::string ProgramDirectory() {
    if (!programDirectoryOverride.empty()) return programDirectoryOverride;
    // Looked up once, on the first call that finds no override.
    static const std::string executableDirectory = ExecutableDirectory();
    return executableDirectory;
}
void SetProgramDirectory(const std::string& directory) {
    programDirectoryOverride = directory;
    // "/games//" becomes "/games"; the size test keeps the root "/" from becoming empty, which
    // would mean no override.
    while (programDirectoryOverride.size() > 1 && programDirectoryOverride.back() == '/')
        programDirectoryOverride.pop_back();
}

std::string ResourceDirectory() {
    return resourceDirectoryOverride.empty() ? ProgramDirectory() : resourceDirectoryOverride;
}
void SetResourceDirectory(const std::string& directory) { resourceDirectoryOverride = directory; }

// Moves the whole process, so relative paths opened later start from here.
bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

long long FileLength(const std::string& name) {
    std::error_code error;
    auto size = std::filesystem::file_size(name, error);
    return error ? -1 : static_cast<long long>(size);
}

void DeleteFileQuiet(const std::string& name) {
    std::error_code error;
    std::filesystem::remove(name, error);
}

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : file_(other.file_), writer_(std::move(other.writer_)), pending_(std::move(other.pending_)),
      atEnd_(other.atEnd_), good_(other.good_) {
    // The stream has one owner; left set, the other's destructor would close it a second time.
    other.file_ = nullptr;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        // Finishes this object's own file first, so pending writes are still committed; that
        // result is lost when good_ is overwritten.
        Close();
        file_ = other.file_;
        writer_ = std::move(other.writer_);
        pending_ = std::move(other.pending_);
        atEnd_ = other.atEnd_;
        good_ = other.good_;
        other.file_ = nullptr;
    }
    return *this;
}

namespace {

// Opened without waiting, so that a pipe or a device named like the file
// cannot stop the program, and kept only when it is a plain file.
std::FILE* OpenPlainFileForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    // Checked on the descriptor, not the path, so the file tested is the one that was opened.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    // Only a successful fdopen takes over the descriptor.
    if (!file) ::close(fd);
    return file;
}

constexpr std::size_t kWriteBlock = 65536;

}  // namespace

bool BinaryFile::Open(const std::string& path, Mode mode) {
    Close();
    atEnd_ = false;
    pending_.clear();
    if (mode == Mode::Read) file_ = OpenPlainFileForReading(path);
    good_ = mode == Mode::Read ? file_ != nullptr : writer_.Create(path);
    return good_;
}

bool BinaryFile::Close() {
    if (file_) {
        if (std::fclose(file_) != 0) good_ = false;
        file_ = nullptr;
    }
    if (writer_.IsOpen()) {
        // The order matters: buffered bytes first, then the replacement. After an earlier failed
        // write Flush returns false, so Commit is not reached.
        good_ = Flush() && writer_.Commit() && writer_.Close() && good_;
        writer_.Close();  // after a failure: the new file goes, the old stays
    }
    return good_;
}

std::size_t BinaryFile::Read(void* buffer, std::size_t count) {
    if (!file_) {
        // Set even without an open file, so that a loop running until AtEnd stops.
        atEnd_ = true;
        good_ = false;
        return 0;
    }
    if (count == 0) return 0;
    std::size_t got = std::fread(buffer, 1, count, file_);
    if (got < count) {
        atEnd_ = true;
        // Plain end of file leaves good_ true; only a stream error clears it.
        if (std::ferror(file_)) good_ = false;
    }
    return got;
}

bool BinaryFile::Write(const void* buffer, std::size_t count) {
    if (!writer_.IsOpen() || !good_) {
        good_ = false;
        return false;
    }
    // Nothing to write may come with no buffer at all (an empty vector's data).
    if (count == 0) return true;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    pending_.insert(pending_.end(), bytes, bytes + count);
    // True may only mean buffered: a failure can surface in a later Write, Flush or Close.
    return pending_.size() < kWriteBlock || Flush();
}

bool BinaryFile::Flush() {
    if (!writer_.IsOpen() || !writer_.Write(pending_.data(), pending_.size())) good_ = false;
    // Dropped even after a failure, since good_ now refuses further writes and the commit.
    pending_.clear();
    return good_;
}

uint8_t BinaryFile::ReadU8() {
    uint8_t value = 0;
    Read(&value, 1);
    return value;
}

uint16_t BinaryFile::ReadU16() {
    uint8_t bytes[2] = {0, 0};
    Read(bytes, 2);
    // Low byte first on any host: 0x34, 0x12 gives 0x1234. Bytes missing at the end count as 0.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t BinaryFile::ReadU32() {
    uint8_t bytes[4] = {0, 0, 0, 0};
    Read(bytes, 4);
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void BinaryFile::WriteU16(uint16_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(bytes, 2);
}

void BinaryFile::WriteU32(uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(bytes, 4);
}

bool BinaryFile::WriteLine(const std::string& line) {
    return Write(line.data(), line.size()) && Write("\r\n", 2);
}

// "a\r\nb" yields "a", then "b" with atEnd_ already set, then false. Loop on the result, not on
// AtEnd, or an unterminated last line is lost.
bool BinaryFile::ReadLine(std::string& line) {
    line.clear();
    if (!file_) return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(file_)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF) atEnd_ = true;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// From " -42,7" it takes -42 and leaves the comma next. On failure value is untouched, but the
// characters read so far are consumed.
bool BinaryFile::ReadInt(long long& value) {
    if (!file_) return false;
    int c;
    do c = std::fgetc(file_);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::fgetc(file_);
    }
    if (c < '0' || c > '9') {
        if (c == EOF) atEnd_ = true;
        return false;
    }
    long long result = 0;
    while (c >= '0' && c <= '9') {
        // Stops growing at 16 digits, so it cannot overflow; further digits are read and dropped.
        if (result < 1'000'000'000'000'000LL) result = result * 10 + (c - '0');
        c = std::fgetc(file_);
    }
    if (c == EOF) atEnd_ = true;
    else std::ungetc(c, file_);
    value = negative ? -result : result;
    return true;
}

void ShowStatus(const std::string& text) {
    if (statusHandler) statusHandler(text);
}
void SetStatusHandler(StatusHandler handler) { statusHandler = handler; }

void SetMenuCaption(MenuItem item, const std::string& caption) {
    if (captionHandler) captionHandler(item, caption);
}
void SetCaptionHandler(CaptionHandler handler) { captionHandler = handler; }

void SetMenuCheck(MenuItem item, bool checked) {
    if (checkHandler) checkHandler(item, checked);
}
void SetCheckHandler(CheckHandler handler) { checkHandler = handler; }


}  // namespace tp
