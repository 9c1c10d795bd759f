#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "ppu/Presentation.h"

namespace tp::fuzz {

namespace {

std::string folder;
// The step RunFrames hands to the event pump, and its machine: the pump is
// the platform's, without a context.
void (*pendingStep)(Machine&) = nullptr;
Machine* pendingMachine = nullptr;

void Quiet(const std::string&, MessageIcon, const std::string&) {}

void RunPendingStep() {
    if (auto step = pendingStep) {
        pendingStep = nullptr;
        step(*pendingMachine);
    }
}

void RemoveFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

}  // namespace

void PrepareOnce() {
    if (!folder.empty()) return;
    char pattern[] = "/tmp/tinplate-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit(RemoveFolder);
    SetProgramDirectory(folder);
    SetMessageHandler(Quiet);
    SetPumpHandler(RunPendingStep);
}

std::unique_ptr<Machine> NewMachine() {
    auto machine = std::make_unique<Machine>();
    LoadPalette(machine->presentation);  // among the program's files; zeros without it, which is fine here
    return machine;
}

// The input is handed to the program as a file of the fuzzer's own; it
// needs none of the care of the program's files, and each flush to the disk
// would cost more than the run.
std::string WriteInput(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

std::vector<uint8_t> SmallCartridge(uint8_t mapper) {
    // Reset: SEI CLD LDX #$FF TXS LDA #$80 STA $2000 LDA #$1E STA $2001 CLI,
    // then JMP to itself. NMI: INC $10 RTI. IRQ: RTI.
    const uint8_t program[] = {0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x1E,
                               0x8D, 0x01, 0x20, 0x58, 0x4C, 0x10, 0xE0, 0xE6, 0x10, 0x40, 0x40};
    const uint8_t vectors[] = {0x13, 0xE0, 0x00, 0xE0, 0x16, 0xE0};  // NMI $E013, reset $E000, IRQ $E016
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, 2, 1, static_cast<uint8_t>((mapper & 0x0F) << 4),
                                  static_cast<uint8_t>(mapper & 0xF0)};
    image.resize(16, 0);
    for (int bank = 0; bank < 4; ++bank) {
        std::vector<uint8_t> data(8192, 0xEA);
        std::copy(std::begin(program), std::end(program), data.begin());
        std::copy(std::begin(vectors), std::end(vectors), data.begin() + 0x1FFA);
        image.insert(image.end(), data.begin(), data.end());
    }
    for (int i = 0; i < 8192; ++i) image.push_back(static_cast<uint8_t>(i * 7 + i / 16));
    return image;
}

void StartSmallCartridge(Machine& m, uint8_t mapper) {
    std::vector<uint8_t> image = SmallCartridge(mapper);
    if (!StartGame(m, WriteInput("small.nes", image.data(), image.size()))) {
        image = SmallCartridge(0);
        StartGame(m, WriteInput("small.nes", image.data(), image.size()));
    }
    UnregulatedSpeed(m);
}

void UnregulatedSpeed(Machine& m) {
    m.speed.autoSpeed = false;
    // Every line is still rendered, but only one frame in 30 presented: the
    // conversion of the picture is the slowest part under the fuzzer's
    // instrumentation and gains nothing from running 30 times.
    m.speed.frameSkip = 30;
}

void RunFrames(Machine& m, int count, void (*stepInPump)(Machine&)) {
    pendingStep = stepInPump;
    pendingMachine = &m;
    for (int i = 0; i < count && m.frameLoop.running; ++i) RunFrame(m);
    pendingStep = nullptr;
    pendingMachine = nullptr;
}

uint8_t StoredMapper(const uint8_t* state, std::size_t size) {
    return size > kStateMapperOffset ? state[kStateMapperOffset] : 0;
}

}  // namespace tp::fuzz
