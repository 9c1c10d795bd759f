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

constexpr std::size_t kRecordSize = sizeof(Joypad::buttons);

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
    // scroll registers from it and starts the sound chip from the registers;
    // the recording goes on from the same ones.
    if (m.ppu.accurateScroll) DeriveScrollRegisters(m.ppu);
    if (m.sound.consoleSound) ResyncConsoleSound(m);
    movie.where = where;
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
    std::size_t got = file.Read(state.data(), kStateBaseSize);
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
    if (movie.recording) {
        if (!movie.recordingFile.Write(buttons, kRecordSize) || !movie.recordingFile.SyncEverySecond()) {
            StopMovieRecording(m);
            SetMenuCaption(MenuItem::RecordMovie, "&Record");
        }
    } else if (movie.playing) {
        uint8_t record[kRecordSize];
        if (movie.playbackFile.Read(record, kRecordSize) == kRecordSize) {
            std::memcpy(buttons, record, kRecordSize);
        } else {
            // The input sampled for this frame stays.
            StopMoviePlayback(m);
            SetMenuCaption(MenuItem::PlayMovie, "&Play");
        }
    }
}

}  // namespace tp
