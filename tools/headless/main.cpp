// tinplate-headless: runs a cartridge without a window for tests, benchmarks
// and scripted runs.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cartridge/Loader.h"
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"
#include "persistence/Movie.h"
#include "platform/Platform.h"
#include "sound/MidiLib.h"
#include "sound/pAPUMidi.h"
#include "tools/headless/Hooks.h"
#include "tools/headless/TestRom.h"

namespace {

using namespace tp;

struct Hold {
    int button;
    int first;
    int last;
};

struct Options {
    std::string rom;
    long frames = -1;  // -1: 60, or the test-ROM mode's limit
    std::string png, dump, trace, midiLog, smf, movie, record, dir;
    bool printHash = false, bench = false, tileBased = false, accurateScroll = false, testRom = false;
    bool forcePc = false;
    int32_t pc = 0;
    std::vector<Hold> holds;
};

constexpr long kDefaultFrames = 60;
constexpr long kDefaultTestRomFrames = 3600;

std::vector<Hold> holds;

// The trace is put in place empty at the start and grows there, a block at
// a time, so that a run cut short keeps the trace up to the last block.
FileWriter traceFile;
std::string traceBuffer;
constexpr std::size_t kTraceBlock = 65536;

bool ParseNumber(const std::string& text, long& value, int base = 10) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && *end == '\0';
}

bool ParseHold(const std::string& text, Hold& hold) {
    static const char* names[] = {"a", "b", "select", "start", "up", "down", "left", "right"};
    auto colon = text.find(':');
    auto dash = text.find('-', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || dash == std::string::npos) return false;
    std::string name = text.substr(0, colon);
    hold.button = -1;
    for (int i = 0; i < 8; ++i)
        if (name == names[i]) hold.button = i;
    long first, last;
    if (hold.button < 0 || !ParseNumber(text.substr(colon + 1, dash - colon - 1), first) ||
        !ParseNumber(text.substr(dash + 1), last) || first < 1 || last < first)
        return false;
    hold.first = static_cast<int>(first);
    hold.last = static_cast<int>(last);
    return true;
}

// Paths are taken as absolute at once, so that --dir (which changes the
// current directory) never changes what a relative path names.
template <std::string Options::*Member>
bool SetPath(Options& options, const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    options.*Member = std::filesystem::absolute(path, error).string();
    return !error;
}

template <bool Options::*Member>
bool SetSwitch(Options& options, const std::string&) {
    options.*Member = true;
    return true;
}

bool SetFrames(Options& options, const std::string& text) {
    return ParseNumber(text, options.frames) && options.frames >= 0;
}

bool AddHold(Options& options, const std::string& text) {
    Hold hold;
    if (!ParseHold(text, hold)) return false;
    options.holds.push_back(hold);
    return true;
}

bool SetPc(Options& options, const std::string& value) {
    std::string text = value;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
    else if (!text.empty() && text[0] == '$') text = text.substr(1);
    long pc;
    if (!ParseNumber(text, pc, 16) || pc < 0 || pc > 0xFFFF) return false;
    options.forcePc = true;
    options.pc = static_cast<int32_t>(pc);
    return true;
}

// One row per option: its name, the word for its value (nullptr: a switch),
// what it sets, and the line of the usage text.
struct OptionRow {
    const char* name;
    const char* value;
    bool (*apply)(Options& options, const std::string& value);
    const char* help;
};

constexpr OptionRow kOptionRows[] = {
    {"--frames", "N", SetFrames, "frames to run (60; with --test-rom the most to wait, 3600)"},
    {"--png", "FILE", SetPath<&Options::png>, "the last frame as a 256 x 240 PNG"},
    {"--print-hash", nullptr, SetSwitch<&Options::printHash>, "a 64-bit hash of the frame buffer and palette memory"},
    {"--hold", "BUTTON:FIRST-LAST", AddHold, "hold a joypad button over frames counted from 1 (repeatable)"},
    {"--dump", "FILE", SetPath<&Options::dump>, "the machine state in the save-state layout, uncompressed"},
    {"--trace", "FILE", SetPath<&Options::trace>, "one line per instruction, before it runs"},
    {"--pc", "ADDR", SetPc, "start at ADDR (hex) with P = $24, S = $FD"},
    {"--midi-log", "FILE", SetPath<&Options::midiLog>, "every MIDI message sent, with its frame"},
    {"--smf", "FILE", SetPath<&Options::smf>, "the same messages as a Standard MIDI File"},
    {"--movie", "FILE", SetPath<&Options::movie>, "replay a movie file"},
    {"--record", "FILE", SetPath<&Options::record>, "record a movie file"},
    {"--bench", nullptr, SetSwitch<&Options::bench>, "print emulated frames and instructions per second"},
    {"--tile-based", nullptr, SetSwitch<&Options::tileBased>, "use the tile-based renderer"},
    {"--accurate-scroll", nullptr, SetSwitch<&Options::accurateScroll>,
     "the machine's scroll registers and sprite-0 rule (\"Accurate scrolling\")"},
    {"--test-rom", nullptr, SetSwitch<&Options::testRom>,
     "run a test cartridge until it reports: exit 0 passed, 1 failed, 2 no report"},
    {"--dir", "DIR", SetPath<&Options::dir>, "where save, movie and MIDI files go (else a private folder)"},
};

std::string Usage() {
    std::string text = "usage: tinplate-headless ROM [options]\n";
    for (const OptionRow& row : kOptionRows) {
        std::string left = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        left.resize(std::max<std::size_t>(left.size() + 1, 28), ' ');
        text += left + row.help + "\n";
    }
    return text + "buttons: a, b, select, start, up, down, left, right\n";
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : kOptionRows)
            if (arg == candidate.name) row = &candidate;
        if (row) {
            std::string value;
            if (row->value) {
                if (i + 1 >= argc) return false;
                value = argv[++i];
            }
            if (!row->apply(options, value)) return false;
        } else if (!arg.empty() && arg[0] != '-' && options.rom.empty()) {
            if (!SetPath<&Options::rom>(options, arg)) return false;
        } else {
            return false;
        }
    }
    if (options.frames < 0) options.frames = options.testRom ? kDefaultTestRomFrames : kDefaultFrames;
    return !options.rom.empty();
}

// Without --dir the run gets a folder of its own for the files the program
// writes (the MIDI recovery file), so that runs side by side share nothing;
// it goes when the run ends, also when SIGINT or SIGTERM ends it.
class PrivateDirectory {
public:
    bool Make();
    ~PrivateDirectory() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What the signal handler removes. It may call only what is safe in a
// handler, so the path waits here as plain characters.
char folderToRemove[PATH_MAX] = {};

void WriteToStandardError(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// A number in decimal, written into the end of the buffer.
const char* Digits(long long value, char (&buffer)[24]) {
    char* at = buffer + sizeof buffer - 1;
    *at = '\0';
    bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do *--at = static_cast<char>('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    if (negative) *--at = '-';
    return at;
}

// The folder holds plain files only (the program's own); they go, then the
// folder. Removing entries while reading the folder may skip some, so it
// reads again until nothing is left.
void RemoveFolderNow(const char* folder) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (int pass = 0; pass < 8 && rmdir(folder) != 0; ++pass) {
        lseek(fd, 0, SEEK_SET);
        alignas(dirent64) char entries[4096];
        ssize_t got;
        while ((got = getdents64(fd, entries, sizeof entries)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                const char* name = entry->d_name;
                bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots) unlinkat(fd, name, 0);
                at += entry->d_reclen;
            }
        }
    }
    close(fd);
}

// Ends the run as the signal would, without its private folder, and says
// at which frame (a movie being recorded holds the records up to there).
void StopOnSignal(int signal) {
    char number[24];
    WriteToStandardError("tinplate-headless: stopped by signal ");
    WriteToStandardError(Digits(signal, number));
    WriteToStandardError(" at frame ");
    WriteToStandardError(Digits(frameCount, number));
    WriteToStandardError("\n");
    if (folderToRemove[0] != '\0') RemoveFolderNow(folderToRemove);
    // The handler was reset to the default; the signal ends the process as
    // soon as the handler returns.
    raise(signal);
}

bool PrivateDirectory::Make() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tinplate-headless-XXXXXX").string();
    if (error || pattern.size() >= sizeof folderToRemove || !mkdtemp(pattern.data())) return false;
    path_ = pattern;
    std::memcpy(folderToRemove, path_.c_str(), path_.size() + 1);
    return true;
}

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int ReportTestRom(const headless::TestReport& report, long limit) {
    switch (report.outcome) {
        case headless::TestOutcome::Passed:
            std::printf("test-rom passed (reported at %s after %ld frames)\n", report.where.c_str(), report.frames);
            break;
        case headless::TestOutcome::Failed:
            std::printf("test-rom failed with code %d (reported at %s after %ld frames)\n", report.code,
                        report.where.c_str(), report.frames);
            break;
        case headless::TestOutcome::NoReport:
            std::printf("test-rom reported nothing within %ld frames\n", limit);
            return 2;
    }
    if (!report.message.empty()) {
        std::string message = report.message;
        if (message.back() != '\n') message += '\n';
        std::fputs(message.c_str(), stdout);
    }
    return report.outcome == headless::TestOutcome::Passed ? 0 : 1;
}

void SampleHeldButtons() {
    for (int i = 0; i < 8; ++i) joypad1[i] = 0x40;
    for (const Hold& hold : holds)
        if (frameCount >= hold.first && frameCount <= hold.last) joypad1[hold.button] = 0x41;
}

// Reads without the side effects of the device registers.
uint8_t Peek(int32_t address) {
    if (address < 0x2000 || (address >= 0x8000 && address <= 0xFFFF)) return CpuRead(address);
    if (address >= 0x6000 && address < 0x8000 && sramEnabled) return sramWindow[address & 0x1FFF];
    return 0;
}

int InstructionLength(uint8_t op) {
    if (opInstr[op] == NOP) return 1;  // a NOP never consumes its operand
    switch (opMode[op]) {
        case kImpl: return 1;
        case kAbs: case kAbsX: case kAbsY: case kAbsInd: case kAbsXInd: return 3;
        default: return 2;
    }
}

void TraceInstruction() {
    uint8_t op = Peek(regPC);
    int length = InstructionLength(op);
    char bytes[12];
    int used = 0;
    for (int i = 0; i < 3; ++i) {
        if (i < length) used += std::snprintf(bytes + used, sizeof bytes - used, "%02X ", Peek(regPC + i));
        else used += std::snprintf(bytes + used, sizeof bytes - used, "   ");
    }
    char line[64];
    int lineLength = std::snprintf(line, sizeof line, "%04X  %s A:%02X X:%02X Y:%02X P:%02X SP:%02X\n",
                                     static_cast<unsigned>(regPC), bytes, regA, regX, regY, regP, regS);
    traceBuffer.append(line, static_cast<std::size_t>(lineLength));
    if (traceBuffer.size() >= kTraceBlock) {
        traceFile.Write(traceBuffer);
        traceBuffer.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr << Usage();
        return 2;
    }
    // Past a file size limit a write then fails and is reported, instead of
    // the signal ending the run with the file cut.
    std::signal(SIGXFSZ, SIG_IGN);

    // Start-up as the main window does it, without a window.
    BuildBitMask();
    LoadPalette();
    BuildTilePixelTable();
    headless::InstallSurface();
    PrivateDirectory privateDirectory;
    StopOnSignals();
    if (options.dir.empty()) {
        if (!privateDirectory.Make()) {
            std::cerr << "tinplate-headless: cannot make a temporary folder\n";
            return 2;
        }
        options.dir = privateDirectory.path();
    }
    if (!ChangeDirectory(options.dir)) {
        std::cerr << "tinplate-headless: cannot use directory " << options.dir << '\n';
        return 2;
    }
    SetProgramDirectory(options.dir);
    headless::UseMidiCapture();
    soundOn = -1;
    OpenMidiOut();
    BuildSoundTables();

    if (!StartGame(options.rom)) {
        // The loader's message says what was wrong, not with which file.
        std::cerr << "tinplate-headless: cannot load " << options.rom << '\n';
        return 1;
    }
    autoSpeed = false;  // every frame drawn, no speed regulation
    frameSkip = 1;
    tileBased = options.tileBased;
    SetAccurateScroll(options.accurateScroll);
    holds = options.holds;
    if (!holds.empty()) SetJoypadSampler(SampleHeldButtons);

    if (options.forcePc) {
        regPC = options.pc;
        regP = 0x24;
        regS = 0xFD;
    }
    if (!options.trace.empty()) {
        if (!traceFile.Create(options.trace) || !traceFile.Commit()) {
            std::cerr << "tinplate-headless: cannot write " << options.trace << '\n';
            return 1;
        }
        instructionTraceHook = TraceInstruction;
    }
    if (!options.movie.empty() && !headless::StartMovieFile(options.movie, false)) return 1;
    if (!options.record.empty() && !headless::StartMovieFile(options.record, true)) return 1;

    uint64_t instructionsBefore = instructionsExecuted;
    auto start = std::chrono::steady_clock::now();
    long ran = 0;
    int status = 0;
    if (options.testRom) {
        headless::TestReport report = headless::RunTestRom(options.frames);
        ran = report.frames;
        status = ReportTestRom(report, options.frames);
    } else {
        while (ran < options.frames && romRunning) {
            RunFrame();
            ++ran;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t instructions = instructionsExecuted - instructionsBefore;

    // A write error shows at the latest when the movie file closes.
    headless::FinishMovie();
    if (!options.record.empty() && movieRecordingFailed) status = std::max(status, 1);
    instructionTraceHook = nullptr;

    auto writeFailed = [&](const std::string& path) {
        std::cerr << "tinplate-headless: cannot write " << path << '\n';
        status = std::max(status, 1);
    };
    if (traceFile.IsOpen() && !(traceFile.Write(traceBuffer) && traceFile.Close())) writeFailed(options.trace);
    if (!options.png.empty() && !headless::WriteFramePng(options.png)) writeFailed(options.png);
    if (!options.dump.empty() && !headless::DumpState(options.dump)) writeFailed(options.dump);
    if (!options.midiLog.empty() && !headless::WriteMidiLog(options.midiLog)) writeFailed(options.midiLog);
    if (!options.smf.empty() && !headless::WriteStandardMidiFile(options.smf)) writeFailed(options.smf);
    CloseMidiOut();

    uint64_t hash = FrameHash();
    if (options.printHash) std::printf("hash %016" PRIx64 "\n", hash);
    if (options.bench) {
        double fps = seconds > 0 ? ran / seconds : 0;
        double ips = seconds > 0 ? instructions / seconds : 0;
        std::printf("bench %ld frames in %.3f s: %.1f frames/s, %.2f million instructions/s, %" PRIu64 " instructions\n",
                    ran, seconds, fps, ips / 1e6, instructions);
    }
    std::printf("frames %ld hash %016" PRIx64 "\n", ran, hash);
    return status;
}
