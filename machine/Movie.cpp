#include "machine/Movie.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "cartridge/Mapper.h"
#include "machine/ConsoleSound.h"
#include "machine/Machine.h"
#include "machine/GameFiles.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"

namespace tp {

namespace {

// Movies of one joypad are the starting state, then eight bytes a
// frame: joypad 1's button bytes. A movie of two joypads starts with a
// header: the magic, whose bytes 3-6 no older movie can have (they would be
// its program counter, far outside the address space), and the format
// version; then the state, then sixteen bytes a frame: joypad 1's eight,
// then joypad 2's eight, as joypad 1 holds them (0x41 pressed, 0x40 not).
constexpr char kTwoJoypadMagic[7] = {'T', 'P', 'M', 'O', 'V', 'I', 'E'};
constexpr uint8_t kTwoJoypadVersion = 2;
constexpr std::size_t kHeaderSize = sizeof kTwoJoypadMagic + 1;
constexpr std::size_t kJoypadRecordSize = sizeof(Joypad::buttons);

std::string MovieSuffix(int32_t slot) { return ".mv" + std::to_string(slot); }

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

bool StartMovieRecordingFile(Machine& m, const std::string& path, const std::string& where) {
    MovieState& movie = m.movie;
    EndAnyMovie(m);
    std::vector<uint8_t> state = CaptureStateLayout(m);
    // With joypad 2 plugged in the movie has both; without it, it is a movie
    // of one joypad in the first format, which every older build plays too.
    const bool twoJoypads = m.joypad2.connected;
    if (twoJoypads) {
        std::vector<uint8_t> header(kTwoJoypadMagic, kTwoJoypadMagic + sizeof kTwoJoypadMagic);
        header.push_back(kTwoJoypadVersion);
        state.insert(state.begin(), header.begin(), header.end());
    }
    // The old movie is replaced only once the new one has its starting state
    // on disk, so a recording that cannot start (a full disk) loses nothing.
    // The records then follow in place: a movie cut anywhere is a movie.
    bool started = movie.recordingFile.Create(path) && movie.recordingFile.Write(state.data(), state.size()) &&
                   movie.recordingFile.Commit();
    if (!started) {
        movie.recordingFile.Close();
        return Fail("Cannot record to " + where);
    }
    // A movie starts from the layout alone, and its playback derives the
    // rest of accurate emulation from it and starts the sound chip from the
    // registers; the recording goes on from the same.
    if (m.ppu.accurate) ReduceToStateLayout(m.ppu);
    if (m.sound.consoleSound) ResyncConsoleSound(m);
    movie.where = where;
    movie.twoJoypads = twoJoypads;
    movie.recording = true;
    movie.recordingFailed = false;
    movie.playing = false;
    return true;
}

bool StartMoviePlaybackFile(Machine& m, const std::string& path, const std::string& where) {
    MovieState& movie = m.movie;
    // The new file is checked in full before anything changes, so a bad one
    // leaves the machine and an open movie as they are.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return Fail("No movie in " + where);
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::Read)) return Fail("Cannot read the movie in " + where);
    std::vector<uint8_t> state(kStateBaseSize);
    std::size_t got = file.Read(state.data(), kHeaderSize);
    bool twoJoypads = false;
    if (got == kHeaderSize && std::memcmp(state.data(), kTwoJoypadMagic, sizeof kTwoJoypadMagic) == 0) {
        const uint8_t version = state[sizeof kTwoJoypadMagic];
        if (version != kTwoJoypadVersion)
            return Fail("The movie in " + where + " is of format " + std::to_string(version) +
                        ", which this version cannot play");
        twoJoypads = true;
        got = 0;
    }
    if (file.Good()) got += file.Read(state.data() + got, kStateBaseSize - got);
    if (got == kStateBaseSize) {
        state.resize(StateSize(state[kStateMapperOffset]));
        got += file.Read(state.data() + kStateBaseSize, state.size() - kStateBaseSize);
    }
    if (!file.Good()) return Fail("Cannot read the movie in " + where);
    switch (CheckState(m, state.data(), got)) {
        case StateCheck::Ok: break;
        case StateCheck::Short: return Fail("The movie in " + where + " is too short");
        case StateCheck::OutOfRange: return Fail("The movie in " + where + " is damaged");
        case StateCheck::OtherMapper:
            return Fail("The movie in " + where + " is of mapper " + std::to_string(state[kStateMapperOffset]) +
                        ", not " + std::to_string(m.cartridge.mapper->number));
    }
    EndAnyMovie(m);
    RestoreState(m, state.data(), state.size());
    movie.playbackFile = std::move(file);  // positioned at the first record
    movie.where = where;
    movie.twoJoypads = twoJoypads;
    // A movie of one joypad plays as it was recorded: with nothing in the
    // second port. The owner's joypad 2 comes back when it ends.
    movie.joypad2WasConnected = m.joypad2.connected;
    m.joypad2.connected = twoJoypads;
    movie.playing = true;
    movie.recording = false;
    return true;
}

// Like every file command, they work in the program directory.
bool StartMovieRecording(Machine& m, int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return StartMovieRecordingFile(m, GameFilePath(m.gameName, MovieSuffix(slot)), "slot " + std::to_string(slot));
}

bool StartMoviePlayback(Machine& m, int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return StartMoviePlaybackFile(m, ExistingGameFilePath(m.gameName, MovieSuffix(slot)),
                                  "slot " + std::to_string(slot));
}

void StopMovieRecording(Machine& m) {
    MovieState& movie = m.movie;
    // While a movie plays the Record item reads "&Stop" too; the file is the
    // player's then, and stopping it must stop the playback with it.
    if (movie.playing && !movie.recording) {
        StopMoviePlayback(m);
        return;
    }
    // The last records go to the disk as the file closes.
    bool complete = !movie.recordingFile.IsOpen() || movie.recordingFile.Close();
    movie.recording = false;
    movie.recordingFailed = !complete;
    ShowStatus(complete ? "Stopped Recording" : "Recording to " + movie.where + " failed: cannot write the file");
}

void StopMoviePlayback(Machine& m) {
    if (m.movie.playing) m.joypad2.connected = m.movie.joypad2WasConnected;
    m.movie.playing = false;
    ShowStatus("Stopped playing");
    m.movie.playbackFile.Close();
}

void EndAnyMovie(Machine& m) {
    MovieState& movie = m.movie;
    if (!movie.recording && !movie.playing && !movie.recordingFile.IsOpen() && !movie.playbackFile.IsOpen()) return;
    if (movie.recording) StopMovieRecording(m);
    else StopMoviePlayback(m);
    movie.recordingFile.Close();
    SetMenuCaption(MenuItem::RecordMovie, "&Record");
    SetMenuCaption(MenuItem::PlayMovie, "&Play");
}

void MovieFrameStep(Machine& m) {
    MovieState& movie = m.movie;
    uint8_t* buttons = m.joypad.buttons;
    uint8_t record[2 * kJoypadRecordSize];
    const std::size_t recordSize = movie.twoJoypads ? 2 * kJoypadRecordSize : kJoypadRecordSize;
    if (movie.recording) {
        std::memcpy(record, buttons, kJoypadRecordSize);
        if (movie.twoJoypads) ButtonBytes(m.joypad2.pressed, record + kJoypadRecordSize);
        if (!movie.recordingFile.Write(record, recordSize) || !movie.recordingFile.SyncEverySecond()) {
            StopMovieRecording(m);
            SetMenuCaption(MenuItem::RecordMovie, "&Record");
        }
    } else if (movie.playing) {
        if (movie.playbackFile.Read(record, recordSize) == recordSize) {
            std::memcpy(buttons, record, kJoypadRecordSize);
            if (movie.twoJoypads) m.joypad2.pressed = PressedMask(record + kJoypadRecordSize);
        } else {
            // The input sampled for this frame stays.
            StopMoviePlayback(m);
            SetMenuCaption(MenuItem::PlayMovie, "&Play");
        }
    }
}

}  // namespace tp
