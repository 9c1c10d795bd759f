// tinplate-fuzz-seeds OUTDIR ROMDIR: the seed corpora of the fuzz targets,
// from the project's test cartridges (ROMDIR) and small cartridges of every
// mapper: the images themselves, slot files and movies taken while they run,
// and the damaged states and slots of the faults found so far.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "machine/GameStart.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "machine/RunLengthCoder.h"
#include "platform/Platform.h"

namespace {

using namespace tp;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every mapper number the loader takes.
constexpr uint8_t kMappers[] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 15, 16, 17, 18, 19, 22,
                                23, 24, 32, 33, 34, 40, 64, 65, 66, 68, 69, 70, 71, 78, 90, 91, 118, 160};

fs::path out;

Bytes ReadAll(const std::string& path) {
    Bytes bytes(static_cast<std::size_t>(std::max(0LL, FileLength(path))));
    BinaryFile file(path, BinaryFile::Mode::Read);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

void Put(const std::string& corpus, const std::string& name, const Bytes& bytes) {
    fs::create_directories(out / corpus);
    WriteWholeFile((out / corpus / name).string(), bytes);
}

Bytes Packed(const Bytes& raw) { return CompressRuns(raw); }

void SetInteger(Bytes& state, std::size_t offset, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) state[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

int heldFrame = 0;
void SampleSomeKeys(void*, uint8_t (&buttons)[8], int32_t) {
    ++heldFrame;
    for (uint8_t& button : buttons) button = 0x40;
    buttons[heldFrame / 8 % 8] = 0x41;
}

// A slot and a movie of the running game, under the name.
void TakeStates(Machine& m, const std::string& name) {
    for (int frames : {30, 200}) {
        fuzz::RunFrames(m, frames == 30 ? 30 : 170);
        int32_t slot = 0;
        if (SaveState(m, slot))
            Put("slot", name + "-" + std::to_string(frames) + ".sv",
                ReadAll(ProgramDirectory() + "/" + m.gameName + ".sv0"));
    }
    std::string movie = ProgramDirectory() + "/seed.mv";
    m.joypad.sampler = SampleSomeKeys;
    if (StartMovieRecordingFile(m, movie, "seed")) {
        fuzz::RunFrames(m, 60);
        StopMovieRecording(m);
        Put("movie", name + ".mv", ReadAll(movie));
    }
    m.joypad.sampler = nullptr;
}

// The states of the faults found by trying bad input: each would once have
// driven the machine into an overflow.
void FoundStates(Machine& m) {
    struct Found {
        const char* name;
        uint8_t mapper;
        std::size_t offset;
        int32_t value;
        std::size_t enable;  // 0: none
    } found[] = {
        {"pc-7fffffff", 0, 3, INT32_MAX, 0},
        {"pc-80000000", 0, 3, INT32_MIN, 0},
        {"ppuaddrhigh-max", 0, 68, INT32_MAX, 0},
        {"mapper16-counter-min", 16, 26976, INT32_MIN, 26975},
        {"mapper17-counter-max", 17, 26976, INT32_MAX, 26974},
        {"mapper19-counter-max", 19, 26976, INT32_MAX, 26975},
    };
    for (const Found& f : found) {
        fuzz::StartSmallCartridge(m, f.mapper);
        fuzz::RunFrames(m, 5);
        Bytes state = CaptureState(m);
        SetInteger(state, f.offset, f.value);
        if (f.enable) state[f.enable] = 0xFF;
        if (f.mapper == 17) state[f.enable + 1] = 0xFF;  // a 16-bit Boolean
        Put("slot", std::string("found-") + f.name + ".sv", Packed(state));
        Bytes movie = state;
        movie.insert(movie.end(), 8 * 8, 0x40);
        Put("movie", std::string("found-") + f.name + ".mv", movie);
    }
    // A few kilobytes that once expanded to megabytes before the state was read.
    fuzz::StartSmallCartridge(m, 0);
    Bytes slot = Packed(CaptureState(m));
    for (int i = 0; i < 15000; ++i) slot.insert(slot.end(), {0xCF, 0xFF, 0x00});
    Put("slot", "found-endless-runs.sv", slot);
}

}  // namespace

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Settings as the program writes them, as a hand would edit them, and cut off.
void SettingsFiles() {
    const std::string written =
        "[StartUp]\nFrameSkip=-1\nGamepad=0\nKeyA=88\nKeyB=90\nKeySelect=67\nKeyStart=86\n"
        "RomPath=/home/player/roms\nZoom=0\nfavGame=Super\nfavgamedir=/home/player/roms/Super.Game.nes\n";
    Put("settings", "written.ini", Text(written));
    Put("settings", "edited.ini",
        Text("[startup]\nzoom = 7\nFRAMESKIP=x\nkeya=\"300\"\nRomPath=\"/a, b\\\\c\"\n[Startup]\nGamepad=7\n"));
    Put("settings", "cut.ini", Text(written.substr(0, written.size() / 2)));
    Put("settings", "empty.ini", Bytes());
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tinplate-fuzz-seeds OUTDIR ROMDIR\n");
        return 2;
    }
    // Absolute: saving a state changes the current directory.
    out = fs::absolute(argv[1]);
    const fs::path roms = fs::absolute(argv[2]);
    fuzz::PrepareOnce();
    // One machine takes all the seeds, one game after another, as a player's
    // session would.
    auto machine = fuzz::NewMachine();
    Machine& m = *machine;
    for (const auto& entry : fs::directory_iterator(roms)) {
        if (entry.path().extension() != ".nes") continue;
        std::string name = entry.path().stem().string();
        Put("rom", name + ".nes", ReadAll(entry.path().string()));
        if (!StartGame(m, entry.path().string())) continue;
        m.speed.autoSpeed = false;
        TakeStates(m, name);
    }
    for (uint8_t mapper : kMappers) {
        std::string name = "small-mapper" + std::to_string(mapper);
        Put("rom", name + ".nes", fuzz::SmallCartridge(mapper));
        fuzz::StartSmallCartridge(m, mapper);
        TakeStates(m, name);
    }
    FoundStates(m);
    SettingsFiles();
    for (const char* corpus : {"rom", "slot", "movie", "settings"}) {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(out / corpus)) count += entry.is_regular_file();
        std::printf("%zu seeds in %s\n", count, (out / corpus).string().c_str());
    }
    return 0;
}
