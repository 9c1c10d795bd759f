// The test-ROM mode: the status protocol at $6000, the reset it asks for,
// and the on-screen result of cartridges that only print one.
#include "tools/headless/TestRom.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"
#include "ppu/Ppu.h"

namespace tp::headless {

namespace {

constexpr uint8_t kSignature[3] = {0xDE, 0xB0, 0x61};
constexpr uint8_t kRunning = 0x80;
constexpr uint8_t kResetRequest = 0x81;
// The protocol asks for at least 100 ms between the request and the reset.
constexpr long kResetDelayFrames = 7;
constexpr std::size_t kMessageOffset = 4;

bool HasSignature(const Cartridge& cartridge) { return std::equal(kSignature, kSignature + 3, cartridge.prgRam + 1); }

std::string StatusMessage(const Cartridge& cartridge) {
    const uint8_t* ram = cartridge.prgRam;
    std::string text;
    for (std::size_t i = kMessageOffset; i < sizeof cartridge.prgRam && ram[i] != 0; ++i)
        text.push_back(static_cast<char>(ram[i]));
    return text;
}

// The name table being shown, one line a tile row; tile numbers read as
// ASCII, anything else a blank, trailing blanks dropped.
std::string ScreenText(const Ppu& ppu) {
    const uint8_t* table = ppu.vram + 0x2000 + (ppu.ctrl & 3) * 0x400;
    std::string text;
    for (int row = 0; row < 30; ++row) {
        std::string line;
        for (int column = 0; column < 32; ++column) {
            uint8_t tile = table[row * 32 + column];
            line.push_back(tile >= 0x20 && tile < 0x7F ? static_cast<char>(tile) : ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

std::size_t FindWord(const std::string& text, const std::string& word) {
    auto hit = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return hit == text.end() ? std::string::npos : static_cast<std::size_t>(hit - text.begin());
}

// The code after "Failed": "#3", ": $03", "3", possibly on the next line.
int FailureCode(const std::string& text, std::size_t after) {
    std::size_t i = after;
    while (i < text.size() && i < after + 40 && std::string(" \n:#-").find(text[i]) != std::string::npos) ++i;
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    char* end = nullptr;
    long code = std::strtol(text.c_str() + i, &end, base);
    bool digits = end != text.c_str() + i;
    return digits && code > 0 && code < 0x80 ? static_cast<int>(code) : 1;
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// "wrong" as a word of its own, as in "... is WRONG".
bool FindWrong(const std::string& text) {
    for (std::size_t from = 0;;) {
        const std::size_t found = FindWord(text.substr(from), "wrong");
        if (found == std::string::npos) return false;
        const std::size_t at = from + found;
        const bool before = at == 0 || !IsLetter(text[at - 1]);
        const bool after = at + 5 >= text.size() || !IsLetter(text[at + 5]);
        if (before && after) return true;
        from = at + 5;
    }
}

// "Error 2", "error: 2": the number after the word, 0 if none follows it.
int ErrorNumber(const std::string& text) {
    const std::size_t at = FindWord(text, "error");
    if (at == std::string::npos || (at > 0 && IsLetter(text[at - 1]))) return 0;
    std::size_t i = at + 5;
    while (i < text.size() && (text[i] == ' ' || text[i] == ':' || text[i] == '#')) ++i;
    if (i == at + 5 || i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    const long number = std::strtol(text.c_str() + i, nullptr, 10);
    return number > 0 && number < 0x80 ? static_cast<int>(number) : 0;
}

// A result code the older cartridges print below or after the test's name:
// a line ending in "$" and two hex digits, with letters before it on the
// screen. $01 means passed, anything else the failure of that number.
int HexResultCode(const std::string& text) {
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        // The token: "$" and two hex digits at the end of the line, after a blank or alone.
        if (end < 3 || text[end - 3] != '$') continue;
        const std::size_t token = end - 3;
        if (!std::isxdigit(static_cast<unsigned char>(text[end - 2])) ||
            !std::isxdigit(static_cast<unsigned char>(text[end - 1])))
            continue;
        if (token > 0 && text[token - 1] != ' ' && text[token - 1] != '\n') continue;
        if (std::none_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(token), IsLetter)) continue;
        const int code = static_cast<int>(std::strtol(text.c_str() + end - 2, nullptr, 16));
        if (code > 0 && code < 0x80) return code;
    }
    return 0;
}

// The outcome the screen shows, if it shows one: "Passed" or "Failed" and
// a code, else "Error" and a number, "... WRONG", or a code such as $02
// after the test's name.
bool ReadScreenOutcome(const std::string& text, TestReport& report) {
    const std::size_t failed = FindWord(text, "failed");
    const std::size_t passed = FindWord(text, "passed");
    if (failed != std::string::npos) {
        report.outcome = TestOutcome::Failed;
        report.code = FailureCode(text, failed + 6);
    } else if (passed != std::string::npos) {
        report.outcome = TestOutcome::Passed;
        report.code = 0;
    } else if (const int error = ErrorNumber(text)) {
        report.outcome = TestOutcome::Failed;
        report.code = error;
    } else if (FindWrong(text)) {
        report.outcome = TestOutcome::Failed;
        report.code = 1;
    } else if (const int code = HexResultCode(text)) {
        report.outcome = code == 1 ? TestOutcome::Passed : TestOutcome::Failed;
        report.code = code == 1 ? 0 : code;
    } else {
        return false;
    }
    return true;
}

bool FindScreenResult(const std::string& text, TestReport& report) {
    if (!ReadScreenOutcome(text, report)) return false;
    // The screen without its blank lines is the message.
    std::string message;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty()) message += line + '\n';
        start = end + 1;
    }
    report.message = message;
    report.where = "screen";
    return true;
}

}  // namespace

TestReport RunTestRom(Machine& m, long frameLimit) {
    TestReport report;
    Cartridge& cartridge = m.cartridge;
    cartridge.prgRamEnabled = true;
    long resetAt = -1;
    for (long frame = 1; frame <= frameLimit && m.frameLoop.running; ++frame) {
        RunFrame(m);
        report.frames = frame;
        if (!HasSignature(cartridge)) {
            if (FindScreenResult(ScreenText(m.ppu), report)) return report;
            continue;
        }
        uint8_t status = cartridge.prgRam[0];
        if (status == kResetRequest) {
            if (resetAt < 0) resetAt = frame + kResetDelayFrames;
            if (frame >= resetAt) {
                ResetGame(m);
                cartridge.prgRamEnabled = true;
                resetAt = -1;
            }
        } else if (status < kRunning) {
            report.outcome = status == 0 ? TestOutcome::Passed : TestOutcome::Failed;
            report.code = status;
            report.message = StatusMessage(cartridge);
            report.where = "$6000";
            return report;
        }
    }
    return report;
}

}  // namespace tp::headless
