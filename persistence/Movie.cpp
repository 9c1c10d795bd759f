#include "persistence/Movie.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "hardware/NESHardware.h"
#include "persistence/GameFiles.h"
#include "persistence/SaveState.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr std::size_t kRecordSize = sizeof joypad1;

// The one open movie, recording or playing, and how messages name it. A
// recording's records go to the system as each frame ends, so a program
// that is killed loses none, and to the disk once a second.
FileWriter recordingFile;
BinaryFile playbackFile;
std::string movieWhere;

std::string MovieSuffix(int32_t slot) { return ".mv" + std::to_string(slot); }

bool Fail(const std::string& message) {
    ShowStatus(message);
    return false;
}

}  // namespace

bool StartMovieRecordingFile(const std::string& path, const std::string& where) {
    EndAnyMovie();
    std::vector<uint8_t> state = CaptureStateLayout();
    // The old movie is replaced only once the new one has its starting state
    // on disk, so a recording that cannot start (a full disk) loses nothing.
    // The records then follow in place: a movie cut anywhere is a movie.
    bool started = recordingFile.Create(path) && recordingFile.Write(state.data(), state.size()) &&
                   recordingFile.Commit();
    if (!started) {
        recordingFile.Close();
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
    playbackFile = std::move(file);  // positioned at the first record
    movieWhere = where;
    moviePlaying = true;
    movieRecording = false;
    return true;
}

// Like every file command, they work in the program directory.
bool StartMovieRecording(int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return StartMovieRecordingFile(GameFilePath(MovieSuffix(slot)), "slot " + std::to_string(slot));
}

bool StartMoviePlayback(int32_t slot) {
    ChangeDirectory(ProgramDirectory());
    return StartMoviePlaybackFile(ExistingGameFilePath(MovieSuffix(slot)), "slot " + std::to_string(slot));
}

void StopMovieRecording() {
    // While a movie plays the Record item reads "&Stop" too; the file is the
    // player's then, and stopping it must stop the playback with it.
    if (moviePlaying && !movieRecording) {
        StopMoviePlayback();
        return;
    }
    // The last records go to the disk as the file closes.
    bool complete = !recordingFile.IsOpen() || recordingFile.Close();
    movieRecording = false;
    movieRecordingFailed = !complete;
    ShowStatus(complete ? "Stopped Recording" : "Recording to " + movieWhere + " failed: cannot write the file");
}

void StopMoviePlayback() {
    moviePlaying = false;
    ShowStatus("Stopped playing");
    playbackFile.Close();
}

void EndAnyMovie() {
    if (!movieRecording && !moviePlaying && !recordingFile.IsOpen() && !playbackFile.IsOpen()) return;
    if (movieRecording) StopMovieRecording();
    else StopMoviePlayback();
    recordingFile.Close();
    SetMenuCaption(MenuItem::RecordMovie, "&Record");
    SetMenuCaption(MenuItem::PlayMovie, "&Play");
}

void MovieFrameStep() {
    if (movieRecording) {
        if (!recordingFile.Write(joypad1, kRecordSize) || !recordingFile.SyncEverySecond()) {
            StopMovieRecording();
            SetMenuCaption(MenuItem::RecordMovie, "&Record");
        }
    } else if (moviePlaying) {
        uint8_t record[kRecordSize];
        if (playbackFile.Read(record, kRecordSize) == kRecordSize) {
            std::memcpy(joypad1, record, kRecordSize);
        } else {
            // The input sampled for this frame stays.
            StopMoviePlayback();
            SetMenuCaption(MenuItem::PlayMovie, "&Play");
        }
    }
}

}  // namespace tp
