#include "persistence/Movie.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "hardware/NESHardware.h"
#include "persistence/SaveState.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr std::size_t kRecordSize = sizeof joypad1;

// The one open movie, recording or playing, and how messages name it.
BinaryFile& movieFile = transitionalMachine.movie.file;
std::string& movieWhere = transitionalMachine.movie.where;

// The slot's file; like every file command, it works in the program directory.
std::string MoviePath(int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return ProgramDirectory() + "/" + romName + ".mv" + std::to_string(slot);
}

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

bool StartMovieRecordingFile(const std::string& path, const std::string& where) {
    // Closed before the file is created anew: it may be the same file.
    EndAnyMovie();
    std::vector<uint8_t> state = CaptureStateLayout();
    // The old movie is replaced only once the new one has its starting state
    // on disk, so a recording that cannot start (a full disk) loses nothing.
    const std::string fresh = path + ".tmp";
    bool started = movieFile.Open(fresh, BinaryFile::Mode::Write) && movieFile.Write(state.data(), state.size()) &&
                   movieFile.Flush() && std::rename(fresh.c_str(), path.c_str()) == 0;
    if (!started) {
        movieFile = BinaryFile();
        DeleteFileQuiet(fresh);
        return Fail("Cannot record to " + where);
    }
    // A movie starts from the layout alone, and its playback derives the
    // scroll registers from it; the recording goes on from the same ones.
    if (accurateScroll) DeriveScrollRegisters();
    movieWhere = where;
    movieRecording = true;
    movieRecordingFailed = false;
    moviePlaying = false;
    return true;
}

bool StartMoviePlaybackFile(const std::string& path, const std::string& where) {
    // The new file is checked in full before anything changes, so a bad one
    // leaves the machine and an open movie as they are.
    if (!FileExists(path)) return Fail("No movie in " + where);
    if (movieFile.IsOpen()) movieFile.Flush();  // a movie being recorded may be the one asked for
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::Read)) return Fail("Cannot read the movie in " + where);
    std::vector<uint8_t> state(kStateBaseSize);
    std::size_t got = file.Read(state.data(), kStateBaseSize);
    if (got == kStateBaseSize) {
        state.resize(StateSize(state[kStateMapperOffset]));
        got += file.Read(state.data() + kStateBaseSize, state.size() - kStateBaseSize);
    }
    if (!file.Good()) return Fail("Cannot read the movie in " + where);
    switch (CheckState(state.data(), got)) {
        case StateCheck::Ok: break;
        case StateCheck::Short: return Fail("The movie in " + where + " is too short");
        case StateCheck::OutOfRange: return Fail("The movie in " + where + " is damaged");
        case StateCheck::OtherMapper:
            return Fail("The movie in " + where + " is of mapper " + std::to_string(state[kStateMapperOffset]) +
                        ", not " + std::to_string(loadedMapper->number));
    }
    EndAnyMovie();
    RestoreState(state.data(), state.size());
    movieFile = std::move(file);  // positioned at the first record
    movieWhere = where;
    moviePlaying = true;
    movieRecording = false;
    return true;
}

bool StartMovieRecording(int32_t slot) {
    return StartMovieRecordingFile(MoviePath(slot), "slot " + std::to_string(slot));
}

bool StartMoviePlayback(int32_t slot) {
    return StartMoviePlaybackFile(MoviePath(slot), "slot " + std::to_string(slot));
}

void StopMovieRecording() {
    // While a movie plays the Record item reads "&Stop" too; the file is the
    // player's then, and stopping it must stop the playback with it.
    if (moviePlaying && !movieRecording) {
        StopMoviePlayback();
        return;
    }
    // Write errors of a buffered file show at the latest when it closes.
    bool complete = true;
    if (movieFile.IsOpen()) {
        movieFile.Close();
        complete = movieFile.Good();
    }
    movieFile = BinaryFile();
    movieRecording = false;
    movieRecordingFailed = !complete;
    ShowStatus(complete ? "Stopped Recording" : "Recording to " + movieWhere + " failed: cannot write the file");
}

void StopMoviePlayback() {
    moviePlaying = false;
    ShowStatus("Stopped playing");
    movieFile.Close();
}

void EndAnyMovie() {
    if (!movieRecording && !moviePlaying && !movieFile.IsOpen()) return;
    if (movieRecording) StopMovieRecording();
    else StopMoviePlayback();
    movieFile = BinaryFile();
    SetMenuCaption(MenuItem::RecordMovie, "&Record");
    SetMenuCaption(MenuItem::PlayMovie, "&Play");
}

void MovieFrameStep() {
    if (movieRecording) {
        if (!movieFile.Write(joypad1, kRecordSize)) {
            StopMovieRecording();
            SetMenuCaption(MenuItem::RecordMovie, "&Record");
        }
    } else if (moviePlaying) {
        uint8_t record[kRecordSize];
        if (movieFile.Read(record, kRecordSize) == kRecordSize) {
            std::memcpy(joypad1, record, kRecordSize);
        } else {
            // The input sampled for this frame stays.
            StopMoviePlayback();
            SetMenuCaption(MenuItem::PlayMovie, "&Play");
        }
    }
}

}  // namespace tp
