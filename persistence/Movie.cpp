#include "persistence/Movie.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"
#include "persistence/SaveState.h"
#include "platform/Platform.h"
#include "ppu/Ppu.h"

namespace tp {

namespace {

constexpr std::size_t kRecordSize = sizeof(Joypad::buttons);

// The slot's file; like every file command, it works in the program directory.
std::string MoviePath(const Machine& m, int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return ProgramDirectory() + "/" + m.gameName + ".mv" + std::to_string(slot);
}

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

bool StartMovieRecordingFile(Machine& m, const std::string& path, const std::string& where) {
    MovieState& movie = m.movie;
    // Closed before the file is created anew: it may be the same file.
    EndAnyMovie(m);
    std::vector<uint8_t> state = CaptureStateLayout(m);
    // The old movie is replaced only once the new one has its starting state
    // on disk, so a recording that cannot start (a full disk) loses nothing.
    const std::string fresh = path + ".tmp";
    bool started = movie.file.Open(fresh, BinaryFile::Mode::Write) &&
                   movie.file.Write(state.data(), state.size()) && movie.file.Flush() &&
                   std::rename(fresh.c_str(), path.c_str()) == 0;
    if (!started) {
        movie.file = BinaryFile();
        DeleteFileQuiet(fresh);
        return Fail("Cannot record to " + where);
    }
    // A movie starts from the layout alone, and its playback derives the
    // scroll registers from it; the recording goes on from the same ones.
    if (m.ppu.accurateScroll) DeriveScrollRegisters(m.ppu);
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
    if (!FileExists(path)) return Fail("No movie in " + where);
    if (movie.file.IsOpen()) movie.file.Flush();  // a movie being recorded may be the one asked for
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
    movie.file = std::move(file);  // positioned at the first record
    movie.where = where;
    movie.playing = true;
    movie.recording = false;
    return true;
}

bool StartMovieRecording(Machine& m, int32_t slot) {
    return StartMovieRecordingFile(m, MoviePath(m, slot), "slot " + std::to_string(slot));
}

bool StartMoviePlayback(Machine& m, int32_t slot) {
    return StartMoviePlaybackFile(m, MoviePath(m, slot), "slot " + std::to_string(slot));
}

void StopMovieRecording(Machine& m) {
    MovieState& movie = m.movie;
    // While a movie plays the Record item reads "&Stop" too; the file is the
    // player's then, and stopping it must stop the playback with it.
    if (movie.playing && !movie.recording) {
        StopMoviePlayback(m);
        return;
    }
    // Write errors of a buffered file show at the latest when it closes.
    bool complete = true;
    if (movie.file.IsOpen()) {
        movie.file.Close();
        complete = movie.file.Good();
    }
    movie.file = BinaryFile();
    movie.recording = false;
    movie.recordingFailed = !complete;
    ShowStatus(complete ? "Stopped Recording" : "Recording to " + movie.where + " failed: cannot write the file");
}

void StopMoviePlayback(Machine& m) {
    m.movie.playing = false;
    ShowStatus("Stopped playing");
    m.movie.file.Close();
}

void EndAnyMovie(Machine& m) {
    MovieState& movie = m.movie;
    if (!movie.recording && !movie.playing && !movie.file.IsOpen()) return;
    if (movie.recording) StopMovieRecording(m);
    else StopMoviePlayback(m);
    movie.file = BinaryFile();
    SetMenuCaption(MenuItem::RecordMovie, "&Record");
    SetMenuCaption(MenuItem::PlayMovie, "&Play");
}

void MovieFrameStep(Machine& m) {
    MovieState& movie = m.movie;
    uint8_t* buttons = m.joypad.buttons;
    if (movie.recording) {
        if (!movie.file.Write(buttons, kRecordSize)) {
            StopMovieRecording(m);
            SetMenuCaption(MenuItem::RecordMovie, "&Record");
        }
    } else if (movie.playing) {
        uint8_t record[kRecordSize];
        if (movie.file.Read(record, kRecordSize) == kRecordSize) {
            std::memcpy(buttons, record, kRecordSize);
        } else {
            // The input sampled for this frame stays.
            StopMoviePlayback(m);
            SetMenuCaption(MenuItem::PlayMovie, "&Play");
        }
    }
}

}  // namespace tp
