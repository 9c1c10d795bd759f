// "Record &MIDI...": every MIDI message the game sends, written as a
// Standard MIDI File of one tick a frame while the recording runs.
#include <QFileInfo>

#include "frontend/Dialogs.h"
#include "frontend/MainWindow.h"
#include "sound/SmfRecorder.h"

namespace tp {

namespace {
constexpr const char* kRecordCaption = "Record &MIDI...";
constexpr const char* kStopCaption = "Stop &MIDI";
}  // namespace

void MainWindow::MidiRecordCommand() {
    if (midiRecorder_) {
        FinishMidiRecording("Stopped MIDI");
        return;
    }
    const QString folder = QFileInfo(loadedRomPath_.isEmpty() ? romPath : loadedRomPath_).absolutePath();
    const std::string& game = machine_.gameName;
    const QString suggestion = folder + "/" + QString::fromStdString(game.empty() ? "music" : game) + ".mid";
    QString path = AskSaveFileName(this, "Record the music as a MIDI file", suggestion,
                                   "MIDI Files (*.mid);;All Files (*.*)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".mid";
    midiFileName_ = QFileInfo(path).fileName();
    auto recorder = std::make_unique<SmfRecorder>();
    if (!recorder->Open(path.toStdString())) {
        ShowStatusText("Cannot write " + midiFileName_);
        return;
    }
    midiRecorder_ = std::move(recorder);
    // The file starts with the instruments the music is played on and the
    // notes already sounding; these go to the file only, as they play on.
    for (const uint32_t noteOn : emulator_.TapMidi(TapMessage, this))
        midiRecorder_->Add(machine_.frameLoop.frameCount, noteOn);
    menus_->SetCaption(MenuId::RecordMidi, kStopCaption);
    ShowStatusText("Recording MIDI to " + midiFileName_);
}

void MainWindow::TapMessage(uint32_t message, void* context) {
    auto* window = static_cast<MainWindow*>(context);
    if (window->midiRecorder_) window->midiRecorder_->Add(window->machine_.frameLoop.frameCount, message);
}

void MainWindow::MidiFrameDone() {
    if (!midiRecorder_) return;
    if (!midiRecorder_->Flush(machine_.frameLoop.frameCount) || midiRecorder_->Failed()) FinishMidiRecording({});
}

void MainWindow::FinishMidiRecording(const QString& status) {
    if (!midiRecorder_) return;
    emulator_.StopMidiTap();
    const bool written = !midiRecorder_->Failed() && midiRecorder_->Close(machine_.frameLoop.frameCount);
    midiRecorder_.reset();
    menus_->SetCaption(MenuId::RecordMidi, kRecordCaption);
    // A failure is always told; the file keeps what was written before it.
    if (!written) ShowStatusText("Recording MIDI failed: cannot write " + midiFileName_);
    else if (!status.isEmpty()) ShowStatusText(status);
}

}  // namespace tp
