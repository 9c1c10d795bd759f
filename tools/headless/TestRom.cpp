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

bool FindScreenResult(const std::string& text, TestReport& report) {
    std::size_t failed = FindWord(text, "failed");
    std::size_t passed = FindWord(text, "passed");
    if (failed == std::string::npos && passed == std::string::npos) return false;
    if (failed != std::string::npos) {
        report.outcome = TestOutcome::Failed;
        report.code = FailureCode(text, failed + 6);
    } else {
        report.outcome = TestOutcome::Passed;
        report.code = 0;
    }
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
