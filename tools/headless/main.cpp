// tinplate-headless: runs a cartridge without a window for tests, benchmarks
// and scripted runs.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cartridge/Loader.h"
#include "cartridge/MMC.h"
#include "cpu/M6502AddrModes.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"
#include "sound/MidiLib.h"
#include "sound/pAPUMidi.h"
#include "tools/headless/Hooks.h"

namespace {

using namespace tp;

constexpr const char* kUsage =
    "usage: tinplate-headless ROM [--frames N] [--png FILE] [--print-hash] [--hold BUTTON:FIRST-LAST]...\n"
    "                         [--dump FILE] [--trace FILE] [--pc ADDR] [--midi-log FILE] [--smf FILE]\n"
    "                         [--movie FILE] [--record FILE] [--bench] [--tile-based] [--dir DIR]\n"
    "buttons: a, b, select, start, up, down, left, right\n";

struct Hold {
    int button;
    int first;
    int last;
};

struct Options {
    std::string rom;
    long frames = 60;
    std::string png, dump, trace, midiLog, smf, movie, record, dir;
    bool printHash = false, bench = false, tileBased = false;
    bool forcePc = false;
    int32_t pc = 0;
    std::vector<Hold> holds;
};

std::vector<Hold> holds;
std::FILE* traceFile = nullptr;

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

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--frames") {
            if (!value(text) || !ParseNumber(text, options.frames) || options.frames < 0) return false;
        } else if (arg == "--png") {
            if (!value(options.png)) return false;
        } else if (arg == "--print-hash") {
            options.printHash = true;
        } else if (arg == "--hold") {
            Hold hold;
            if (!value(text) || !ParseHold(text, hold)) return false;
            options.holds.push_back(hold);
        } else if (arg == "--dump") {
            if (!value(options.dump)) return false;
        } else if (arg == "--trace") {
            if (!value(options.trace)) return false;
        } else if (arg == "--pc") {
            long pc;
            if (!value(text)) return false;
            if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
            else if (!text.empty() && text[0] == '$') text = text.substr(1);
            if (!ParseNumber(text, pc, 16) || pc < 0 || pc > 0xFFFF) return false;
            options.forcePc = true;
            options.pc = static_cast<int32_t>(pc);
        } else if (arg == "--midi-log") {
            if (!value(options.midiLog)) return false;
        } else if (arg == "--smf") {
            if (!value(options.smf)) return false;
        } else if (arg == "--movie") {
            if (!value(options.movie)) return false;
        } else if (arg == "--record") {
            if (!value(options.record)) return false;
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--tile-based") {
            options.tileBased = true;
        } else if (arg == "--dir") {
            if (!value(options.dir)) return false;
        } else if (!arg.empty() && arg[0] != '-' && options.rom.empty()) {
            options.rom = arg;
        } else {
            return false;
        }
    }
    return !options.rom.empty();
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
    std::fprintf(traceFile, "%04X  %s A:%02X X:%02X Y:%02X P:%02X SP:%02X\n", static_cast<unsigned>(regPC),
                 bytes, regA, regX, regY, regP, regS);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }

    // Start-up as the main window does it, without a window.
    BuildBitMask();
    LoadPalette();
    BuildTilePixelTable();
    headless::InstallSurface();
    if (!options.dir.empty()) {
        if (!ChangeDirectory(options.dir)) {
            std::cerr << "tinplate-headless: cannot use directory " << options.dir << '\n';
            return 2;
        }
        SetProgramDirectory(options.dir);
    }
    headless::UseMidiCapture();
    soundOn = -1;
    OpenMidiOut();
    BuildSoundTables();

    if (!StartGame(options.rom)) return 1;
    autoSpeed = false;  // every frame drawn, no speed regulation
    frameSkip = 1;
    tileBased = options.tileBased;
    holds = options.holds;
    if (!holds.empty()) SetJoypadSampler(SampleHeldButtons);

    if (options.forcePc) {
        regPC = options.pc;
        regP = 0x24;
        regS = 0xFD;
    }
    if (!options.trace.empty()) {
        traceFile = std::fopen(options.trace.c_str(), "w");
        if (!traceFile) {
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
    while (ran < options.frames && romRunning) {
        RunFrame();
        ++ran;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t instructions = instructionsExecuted - instructionsBefore;

    headless::FinishMovie();
    if (traceFile) std::fclose(traceFile);
    instructionTraceHook = nullptr;

    int status = 0;
    if (!options.png.empty() && !headless::WriteFramePng(options.png)) {
        std::cerr << "tinplate-headless: cannot write " << options.png << '\n';
        status = 1;
    }
    if (!options.dump.empty() && !headless::DumpState(options.dump)) {
        std::cerr << "tinplate-headless: cannot write " << options.dump << '\n';
        status = 1;
    }
    if (!options.midiLog.empty() && !headless::WriteMidiLog(options.midiLog)) {
        std::cerr << "tinplate-headless: cannot write " << options.midiLog << '\n';
        status = 1;
    }
    if (!options.smf.empty() && !headless::WriteStandardMidiFile(options.smf)) {
        std::cerr << "tinplate-headless: cannot write " << options.smf << '\n';
        status = 1;
    }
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
