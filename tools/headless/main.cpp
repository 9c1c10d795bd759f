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
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cpu/Opcodes.h"
#include "machine/BatterySave.h"
#include "machine/Bus.h"
#include "machine/ConsoleSound.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"
#include "machine/Rewind.h"
#include "platform/FileWriter.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"
#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiOutput.h"
#include "sound/WavRecorder.h"
#include "tools/headless/Hooks.h"
#include "tools/headless/TestRom.h"

namespace {

using namespace tp;

struct Hold {
    int player;  // 1 or 2
    int button;
    int first;
    int last;
};

struct Options {
    std::string rom;
    long frames = -1;  // -1: 60, or the test-ROM mode's limit
    std::string png, dump, trace, midiLog, smf, movie, record, dir, wav;
    bool printHash = false, bench = false, tileBased = false, accurate = false, testRom = false;
    bool noLoopCheck = false;
    bool consoleSound = false;
    bool forcePc = false;
    int32_t pc = 0;
    std::vector<Hold> holds;
    long rewindSteps = -1;  // -1: the ring stays off
};

constexpr long kDefaultFrames = 60;
constexpr long kDefaultTestRomFrames = 3600;

constexpr std::size_t kTraceBlock = 65536;

bool ParseNumber(const std::string& text, long& value, int base = 10) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && *end == '\0';
}

// [PLAYER:]BUTTON:FIRST-LAST, the player 1 or 2 (1 when left out).
bool ParseHold(const std::string& given, Hold& hold) {
    static const char* names[] = {"a", "b", "select", "start", "up", "down", "left", "right"};
    std::string text = given;
    hold.player = 1;
    if (text.size() > 2 && (text[0] == '1' || text[0] == '2') && text[1] == ':') {
        hold.player = text[0] - '0';
        text = text.substr(2);
    }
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

bool SetRewind(Options& options, const std::string& text) {
    return ParseNumber(text, options.rewindSteps) && options.rewindSteps >= 0;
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
    {"--hold", "[2:]BUTTON:FIRST-LAST", AddHold,
     "hold a button of joypad 1 (or 2) over frames counted from 1 (repeatable; 2: plugs joypad 2 in)"},
    {"--dump", "FILE", SetPath<&Options::dump>, "the machine state in the save-state layout, uncompressed"},
    {"--trace", "FILE", SetPath<&Options::trace>,
     "one line per instruction, before it runs; with --accurate its CPU cycle too"},
    {"--pc", "ADDR", SetPc, "start at ADDR (hex) with P = $24, S = $FD"},
    {"--midi-log", "FILE", SetPath<&Options::midiLog>, "every MIDI message sent, with its frame"},
    {"--smf", "FILE", SetPath<&Options::smf>, "the same messages as a Standard MIDI File"},
    {"--movie", "FILE", SetPath<&Options::movie>, "replay a movie file"},
    {"--record", "FILE", SetPath<&Options::record>, "record a movie file"},
    {"--rewind", "STEPS", SetRewind,
     "keep the rewind ring, and after the frames step back STEPS times (2 frames each)"},
    {"--bench", nullptr, SetSwitch<&Options::bench>, "print emulated frames and instructions per second"},
    {"--no-loop-check", nullptr, SetSwitch<&Options::noLoopCheck>,
     "run every iteration of loops that repeat exactly (to measure what counting them gains)"},
    {"--tile-based", nullptr, SetSwitch<&Options::tileBased>, "use the tile-based renderer"},
    {"--accurate", nullptr, SetSwitch<&Options::accurate>,
     "the console's rules where the coarse model simplifies them (\"Accurate emulation\")"},
    {"--accurate-scroll", nullptr, SetSwitch<&Options::accurate>, "another name for --accurate"},
    {"--console-sound", nullptr, SetSwitch<&Options::consoleSound>,
     "the console's sound chip instead of the MIDI notes (\"Console sound\")"},
    {"--wav", "FILE", SetPath<&Options::wav>, "the console sound as a 16-bit WAV (implies --console-sound)"},
    {"--test-rom", nullptr, SetSwitch<&Options::testRom>,
     "run a test cartridge until it reports: exit 0 passed, 1 failed, 2 no report"},
    {"--dir", "DIR", SetPath<&Options::dir>,
     "where save, movie, battery and MIDI files go (else a private folder)"},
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
    if (!options.wav.empty()) options.consoleSound = true;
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
// And the frame counter of the run's machine, for the message.
const int32_t* runningFrameCount = nullptr;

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
    WriteToStandardError(Digits(runningFrameCount ? *runningFrameCount : 0, number));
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

// The buttons the options hold in the frame, for one player.
template <int Player>
void SampleHeldButtons(void* context, uint8_t (&buttons)[8], int32_t frameCount) {
    const std::vector<Hold>& holds = *static_cast<const std::vector<Hold>*>(context);
    for (int i = 0; i < 8; ++i) buttons[i] = 0x40;
    for (const Hold& hold : holds)
        if (hold.player == Player && frameCount >= hold.first && frameCount <= hold.last) buttons[hold.button] = 0x41;
}

// Reads without the side effects of the device registers.
uint8_t Peek(Machine& m, int32_t address) {
    if (address < 0x2000 || (address >= 0x8000 && address <= 0xFFFF)) return CpuRead(m, address);
    if (address >= 0x6000 && address < 0x8000 && m.cartridge.prgRamEnabled) return m.cartridge.prgRam[address & 0x1FFF];
    return 0;
}

int InstructionLength(const Cpu& cpu, uint8_t op) {
    if (cpu.opcodes.instruction[op] == NOP) return 1;  // a NOP never consumes its operand
    switch (cpu.opcodes.mode[op]) {
        case kImpl: return 1;
        case kAbs: case kAbsX: case kAbsY: case kAbsInd: case kAbsXInd: return 3;
        default: return 2;
    }
}

// The trace's file and the machine it follows. The file is put in place
// empty at the start and grows there, a block at a time, so that a run cut
// short keeps the trace up to the last block.
// With accurate emulation each line also counts the CPU cycles run since
// the first: the cycles of the lines before and those of the current one.
struct Trace {
    Machine* machine = nullptr;
    FileWriter file;
    std::string buffer;
    bool cycles = false;
    long long linesCycles = 0;
    int32_t line = -1;
    int32_t lineBudget = 0;
};

void TraceInstruction(void* context) {
    Trace& trace = *static_cast<Trace*>(context);
    Machine& m = *trace.machine;
    const Cpu& cpu = m.cpu;
    uint8_t op = Peek(m, cpu.pc);
    int length = InstructionLength(cpu, op);
    char bytes[12];
    int used = 0;
    for (int i = 0; i < 3; ++i) {
        if (i < length) used += std::snprintf(bytes + used, sizeof bytes - used, "%02X ", Peek(m, cpu.pc + i));
        else used += std::snprintf(bytes + used, sizeof bytes - used, "   ");
    }
    char line[96];
    int lineLength = std::snprintf(line, sizeof line, "%04X  %s A:%02X X:%02X Y:%02X P:%02X SP:%02X",
                                   static_cast<unsigned>(cpu.pc), bytes, cpu.a, cpu.x, cpu.y, cpu.p, cpu.s);
    if (trace.cycles) {
        // Every scanline runs at least one instruction, so a new line number
        // means the line before ended, less its budget.
        if (trace.line >= 0 && m.ppu.scanline != trace.line) trace.linesCycles += trace.lineBudget;
        trace.line = m.ppu.scanline;
        trace.lineBudget = m.frameLoop.lineBudget;
        lineLength += std::snprintf(line + lineLength, sizeof line - lineLength, " CYC:%lld",
                                    trace.linesCycles + cpu.cycles);
    }
    line[lineLength++] = '\n';
    trace.buffer.append(line, static_cast<std::size_t>(lineLength));
    if (trace.buffer.size() >= kTraceBlock) {
        trace.file.Write(trace.buffer);
        trace.buffer.clear();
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
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    LoadPalette(m.presentation);
    headless::MemorySurface surface;
    m.presentation.surface = &surface;
    runningFrameCount = &m.frameLoop.frameCount;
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
    MidiCaptureDevice capture;
    headless::UseMidiCapture(m, capture);
    m.sound.soundOn = -1;
    OpenMidiOut(m.sound.midi);
    BuildSoundTables(m.sound);

    // The CPU's power-on values are the console's with accurate emulation.
    SetConsoleRules(m.cpu, options.accurate);
    if (!StartGame(m, options.rom)) {
        // The loader's message says what was wrong, not with which file.
        std::cerr << "tinplate-headless: cannot load " << options.rom << '\n';
        return 1;
    }
    // What the status line would say from here on: a battery save that was
    // not loaded, one that cannot be written.
    if (!m.battery.problem.empty()) headless::PrintStatus(m.battery.problem);
    SetStatusHandler(headless::PrintStatus);
    m.speed.autoSpeed = false;  // every frame drawn, no speed regulation
    m.speed.frameSkip = 1;
    m.ppu.tileBased = options.tileBased;
    SetLoopCheck(m.cpu, !options.noLoopCheck);
    SetAccurateEmulation(m, options.accurate);
    SetConsoleSound(m, options.consoleSound);
    WavRecorder wav;
    if (!options.wav.empty()) {
        if (!wav.Open(options.wav)) {
            std::cerr << "tinplate-headless: cannot write " << options.wav << '\n';
            return 1;
        }
        m.sound.sink = [](void* context, const int16_t* samples, int32_t count) {
            auto& recorder = *static_cast<WavRecorder*>(context);
            recorder.Add(samples, static_cast<std::size_t>(count));
            recorder.Flush();
        };
        m.sound.sinkContext = &wav;
    }
    const auto heldBy = [&](int player) {
        return std::any_of(options.holds.begin(), options.holds.end(),
                           [player](const Hold& hold) { return hold.player == player; });
    };
    if (heldBy(1)) {
        m.joypad.sampler = SampleHeldButtons<1>;
        m.joypad.samplerContext = &options.holds;
    }
    if (heldBy(2)) {
        m.joypad2.connected = true;
        m.joypad2.sampler = SampleHeldButtons<2>;
        m.joypad2.samplerContext = &options.holds;
    }

    if (options.forcePc) {
        m.cpu.pc = options.pc;
        m.cpu.p = 0x24;
        m.cpu.s = 0xFD;
    }
    Trace trace;
    trace.machine = &m;
    trace.cycles = options.accurate;
    if (!options.trace.empty()) {
        if (!trace.file.Create(options.trace) || !trace.file.Commit()) {
            std::cerr << "tinplate-headless: cannot write " << options.trace << '\n';
            return 1;
        }
        m.cpu.traceHook = TraceInstruction;
        m.cpu.traceContext = &trace;
    }
    if (options.rewindSteps >= 0) EnableRewind(m, true);
    if (!options.movie.empty() && !headless::StartMovieFile(m, options.movie, false)) return 1;
    if (!options.record.empty() && !headless::StartMovieFile(m, options.record, true)) return 1;

    uint64_t instructionsBefore = m.cpu.instructionsExecuted;
    auto start = std::chrono::steady_clock::now();
    long ran = 0;
    int status = 0;
    if (options.testRom) {
        headless::TestReport report = headless::RunTestRom(m, options.frames);
        ran = report.frames;
        status = ReportTestRom(report, options.frames);
    } else {
        while (ran < options.frames && m.frameLoop.running) {
            RunFrame(m);
            ++ran;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t instructions = m.cpu.instructionsExecuted - instructionsBefore;

    if (options.rewindSteps >= 0) {
        std::printf("rewind ring: %zu entries, %.2f s back, %zu bytes\n", RewindEntries(m), RewindSeconds(m),
                    RewindBytes(m));
        long steps = 0;
        while (steps < options.rewindSteps && RewindStep(m)) ++steps;
        std::printf("rewound %ld steps to frame %d\n", steps, m.frameLoop.frameCount);
    }

    // A write error shows at the latest when the movie file closes.
    headless::FinishMovie(m);
    if (!options.record.empty() && m.movie.recordingFailed) status = std::max(status, 1);
    // The end of the game, as Exit ends it: its battery save is written.
    if (!WriteBatterySave(m)) status = std::max(status, 1);
    m.cpu.traceHook = nullptr;

    auto writeFailed = [&](const std::string& path) {
        std::cerr << "tinplate-headless: cannot write " << path << '\n';
        status = std::max(status, 1);
    };
    if (trace.file.IsOpen() && !(trace.file.Write(trace.buffer) && trace.file.Close())) writeFailed(options.trace);
    if (!options.png.empty() && !surface.WritePng(m, options.png)) writeFailed(options.png);
    if (!options.dump.empty() && !headless::DumpState(m, options.dump)) writeFailed(options.dump);
    m.sound.sink = nullptr;
    if (!options.wav.empty() && !wav.Close()) writeFailed(options.wav);
    if (!options.midiLog.empty() && !headless::WriteMidiLog(capture, options.midiLog)) writeFailed(options.midiLog);
    if (!options.smf.empty() && !headless::WriteStandardMidiFile(capture, m.frameLoop.frameCount, options.smf))
        writeFailed(options.smf);
    CloseMidiOut(m.sound.midi);

    uint64_t hash = FrameHash(m.ppu);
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
