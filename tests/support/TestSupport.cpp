/*
 * Sets up what the tests need around the program: scratch folders, limits on the process, made-up
 * cartridges, a running machine and the output of other commands. A typical cartridge goes from
 * NumberedImage through InesImage and WriteFile to a path, which StartForTest loads and RunFrames
 * then plays. The guard classes change the state of the process in their constructors and put it
 * back in their destructors, so overlapping ones must end in reverse order. Captured messages sit
 * in one list shared by the whole program.
 */
#include "support/TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cartridge/Loader.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "ppu/Presentation.h"

namespace tp::test {

std::string TestRomPath(const std::string& name) { return std::string(TP_TEST_ROM_DIR) + "/" + name; }
std::string SharedRomPath(const std::string& name) { return std::string(TP_SHARED_ROM_DIR) + "/" + name; }

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tinplate-test-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    std::error_code error;
    // /tmp itself is the fallback when no folder could be made, and must never be removed.
    if (path_ != "/tmp") {
        // A test may have made the folder read-only.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
}

// Only the soft limit is lowered; the hard one stays, so the destructor can raise the soft one
// again without privileges.
FileSizeLimit::FileSizeLimit(unsigned long bytes, bool ignoreSignal) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    before_ = limit.rlim_cur;
    handler_ = std::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit is lifted before the old handler returns, so the signal is not back at its former
// action while the low limit still holds.
FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = before_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler_);
}

namespace {
// Both capabilities have numbers below 32, so their bits lie in the first of the two data words.
constexpr uint32_t kFileOverrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
}

OrdinaryPermissions::OrdinaryPermissions() {
    // Any other user is taken as bound by permissions already: active_ stays true and there is
    // nothing to restore.
    if (geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        active_ = false;
        return;
    }
    std::memcpy(saved_, data, sizeof saved_);
    // Only the effective set is cut. The permitted set keeps both capabilities, which lets the
    // destructor take them back; they belong to the calling thread, so the guard must end on the
    // thread that made it.
    data[0].effective &= ~kFileOverrides;
    active_ = syscall(SYS_capset, &header, data) == 0;
    restore_ = active_;
}

OrdinaryPermissions::~OrdinaryPermissions() {
    if (!restore_) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    std::memcpy(data, saved_, sizeof saved_);
    syscall(SYS_capset, &header, data);
}

namespace {
std::vector<Message> captured;
void Capture(const std::string& text, MessageIcon icon, const std::string& title) {
    captured.push_back({text, icon, title});
}
}  // namespace

void CaptureMessages() {
    captured.clear();
    SetMessageHandler(Capture);
}
// This is the live list, not a copy: a later message or ClearMessages invalidates references to
// its elements.
const std::vector<Message>& Messages() { return captured; }
void ClearMessages() { captured.clear(); }

// A pixel's two colour bits go to two planes 8 bytes apart, the leftmost pixel in bit 7. Colours
// 1, 2, 3 and then zeros give low 0xA0 and high 0x60; row 3 of tile 2 at base 0x1000 lands at
// 0x1023 and 0x102B.
void SetPatternRow(Ppu& ppu, int32_t base, int tile, int row, const Row colours) {
    uint8_t low = 0, high = 0;
    for (int i = 0; i < 8; ++i) {
        if (colours[i] & 1) low |= 0x80 >> i;
        if (colours[i] & 2) high |= 0x80 >> i;
    }
    ppu.vram[base + tile * 16 + row] = low;
    ppu.vram[base + tile * 16 + row + 8] = high;
}

void SetSolidTile(Ppu& ppu, int32_t base, int tile, uint8_t colour) {
    const Row row = {colour, colour, colour, colour, colour, colour, colour, colour};
    for (int r = 0; r < 8; ++r) SetPatternRow(ppu, base, tile, r, row);
}

void PrepareMachine(Machine& m) {
    SetProgramDirectory(TP_BIN_DIR);
    LoadPalette(m.presentation);
}

// Bits 13 and 14 choose the 8 KB window: $8000 gives 0 and $FFFC gives window 3, offset $1FFC. The
// reference stays with that byte when the window later shows another bank, and windows that show
// the same bank share the change.
uint8_t& PrgByte(Machine& m, int32_t address) {
    // The window shows the image or its own memory, neither of them const.
    return const_cast<uint8_t*>(m.cartridge.prgWindows[(address >> 13) & 3])[address & 0x1FFF];
}

uint8_t& PatternByte(Machine& m, int32_t address) {
    // vram, or the image, neither of them const.
    return *const_cast<uint8_t*>(PatternBytes(m.ppu, address));
}

std::vector<uint8_t> InesImage(int prgUnits, int chrUnits, uint8_t control1, uint8_t control2,
                               const std::vector<uint8_t>& data) {
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, static_cast<uint8_t>(prgUnits),
                                  static_cast<uint8_t>(chrUnits), control1, control2};
    // Fills the header up to its 16 bytes with zeros; the data follows as given, without being
    // checked against the unit counts.
    image.resize(16, 0);
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

// Two PRG units make banks 0 to 3, one CHR unit pages 0 to 7. The fill is one byte, so numbers
// repeat after 256 banks or pages. The mapper is split between the control bytes: 0x42 puts 2 in
// the high half of the first and 4 in that of the second.
std::vector<uint8_t> NumberedImage(int prgUnits, int chrUnits, int mapper, uint8_t control1Low) {
    std::vector<uint8_t> data;
    for (int bank = 0; bank < prgUnits * 2; ++bank) data.insert(data.end(), 8192, static_cast<uint8_t>(bank));
    for (int page = 0; page < chrUnits * 8; ++page) data.insert(data.end(), 1024, static_cast<uint8_t>(page));
    return InesImage(prgUnits, chrUnits, static_cast<uint8_t>((mapper & 0x0F) << 4 | (control1Low & 0x0F)),
                     static_cast<uint8_t>(mapper & 0xF0), data);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    if (!FileExists(path)) return {};  // a folder reads as nothing, as a missing file does
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteNumberedImage(const TempDir& dir, int prgUnits, int chrUnits, int mapper, const std::string& name) {
    std::string path = dir.File(name);
    WriteFile(path, NumberedImage(prgUnits, chrUnits, mapper));
    return path;
}

bool StartForTest(Machine& m, const std::string& path) {
    if (!StartGame(m, path)) return false;
    // Set after the start, so these values hold whatever the start left in m.speed; a failed start
    // leaves them untouched.
    m.speed.autoSpeed = false;
    m.speed.frameSkip = 1;
    return true;
}

// Ends early once the machine stops running, so fewer than count frames may have run.
void RunFrames(Machine& m, int count) {
    for (int i = 0; i < count && m.frameLoop.running; ++i) RunFrame(m);
}

int RunHeadless(const std::string& arguments, std::string* output) {
    return RunCommand(std::string(TP_HEADLESS_PATH) + " " + arguments, output);
}

int RunCommand(const std::string& commandLine, std::string* output) {
    // The redirection binds to the last command of the line, so in a list or pipeline the earlier
    // ones keep their own standard error.
    std::string command = commandLine + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    // The pipe is read to its end first; closing it earlier could cut off a command that is still
    // writing.
    int status = pclose(pipe);
    if (output) *output = text;
    // -1 stands for a shell that could not be started or did not exit normally, which no exit
    // status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tp::test
