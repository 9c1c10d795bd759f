// The few window-system, file-system and clock services the emulation calls.
// The window (or the headless runner, or a test) installs the handlers; the
// defaults work without any window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileWriter.h"

namespace tp {

enum class MessageIcon { None, Error, Exclamation };

// A modal box with an OK button; returns when dismissed. The default handler
// writes "title: text" to standard error.
using MessageHandler = void (*)(const std::string& text, MessageIcon icon, const std::string& title);
void ShowMessage(const std::string& text, MessageIcon icon, const std::string& title);
void SetMessageHandler(MessageHandler handler);  // nullptr restores the default

// Delivers every pending window event. Default: nothing.
using PumpHandler = void (*)();
void PumpEvents();
void SetPumpHandler(PumpHandler handler);

// Time of day in seconds with fractions; 0 again at midnight. Tests replace it.
using ClockSource = double (*)();
double SecondsSinceMidnight();
void SetClockSource(ClockSource clock);  // nullptr restores the system clock

// A steady clock in seconds from an arbitrary start, and a sleep until one of
// its readings: what the automatic speed waits with. Tests replace both, so
// that a wait takes no real time.
using SteadyClock = double (*)();
using SteadySleep = void (*)(double until);
double SteadySeconds();
void SetSteadyClock(SteadyClock clock, SteadySleep sleep);  // nullptr restores the system's
// Returns once the steady clock reads until or later: one sleep to that
// moment, so a waiting game gives its core away.
void WaitUntil(double until);

// The directory of the running executable, without a trailing separator.
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& directory);  // empty restores the executable's
// Where the program's own read-only files are (the palette): the program
// directory, unless an installed program keeps them apart from the folder
// it writes to.
std::string ResourceDirectory();
void SetResourceDirectory(const std::string& directory);  // empty follows ProgramDirectory
bool ChangeDirectory(const std::string& path);
bool FileExists(const std::string& path);
long long FileLength(const std::string& name);  // -1 when it cannot be read
void DeleteFileQuiet(const std::string& name);

inline void CopyBytes(void* destination, const void* source, std::size_t count) {
    __builtin_memmove(destination, source, count);
}

// A binary or text file at a current position. The end-of-file flag becomes
// true only after a read that got fewer bytes than it asked for. Only plain
// files open for reading: a folder, a device or a pipe (which could block
// the program for ever) is refused. Writing makes a new file through
// FileWriter that replaces the path when it is closed, and only if every
// write went through.
class BinaryFile {
public:
    enum class Mode { Read, Write };
    BinaryFile() = default;
    BinaryFile(const std::string& path, Mode mode) { Open(path, mode); }
    ~BinaryFile() { Close(); }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;

    bool Open(const std::string& path, Mode mode);
    // False when a write failed, or the new file could not replace the old.
    bool Close();
    bool IsOpen() const { return file_ != nullptr || writer_.IsOpen(); }
    bool AtEnd() const { return atEnd_; }
    // False once any read or write fell short (a full disk, a closed file).
    bool Good() const { return good_; }

    std::size_t Read(void* buffer, std::size_t count);
    bool Write(const void* buffer, std::size_t count);
    // Hands what was written to the system (it is still the new file).
    bool Flush();

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    void WriteU8(uint8_t value) { Write(&value, 1); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);

    // Text lines: written with CR LF; a read line drops the CR LF.
    bool WriteLine(const std::string& line);
    bool ReadLine(std::string& line);
    bool ReadInt(long long& value);  // a decimal integer, blanks skipped

private:
    std::FILE* file_ = nullptr;  // reading
    FileWriter writer_;          // writing, through pending_
    std::vector<uint8_t> pending_;
    bool atEnd_ = false;
    bool good_ = true;
};

// Front-end hooks that emulation code calls: the status line, and the
// caption or check mark of a menu item.
enum class MenuItem { PlayMovie, RecordMovie, AutoSpeed };
using StatusHandler = void (*)(const std::string& text);
using CaptionHandler = void (*)(MenuItem item, const std::string& caption);
using CheckHandler = void (*)(MenuItem item, bool checked);
void ShowStatus(const std::string& text);
void SetStatusHandler(StatusHandler handler);
void SetMenuCaption(MenuItem item, const std::string& caption);
void SetCaptionHandler(CaptionHandler handler);
// A core step changed what the item's check mark shows (every game load
// chooses "Auto Speed", say).
void SetMenuCheck(MenuItem item, bool checked);
void SetCheckHandler(CheckHandler handler);

}  // namespace tp
