// "Console sound": the option, the output it plays through, and "Record
// WAV...", which writes what the player hears as a 16-bit WAV file.
#include <QFileInfo>
#include <cstdio>

#include "frontend/ConsoleSoundOutput.h"
#include "frontend/Dialogs.h"
#include "frontend/MainWindow.h"
#include "sound/WavRecorder.h"

namespace tp {

namespace {
constexpr const char* kRecordCaption = "Record &WAV...";
constexpr const char* kStopCaption = "Stop &WAV";
// Index within the SoundChannel group, counted from 0, so this is its fifth item; UseConsoleSound
// enables and disables it along with the option.
constexpr int kSampleChannelItem = 4;
}  // namespace

void MainWindow::ConsoleSoundCommand() { UseConsoleSound(!machine_.sound.consoleSound); }

// Turning the sound off ends a running recording, because its Stop item has just been disabled and
// the player could no longer reach it. FinishWavRecording does nothing when no recording runs, so
// the call needs no test.
void MainWindow::UseConsoleSound(bool on) {
    emulator_.SetConsoleSound(on);
    menus_->SetChecked(MenuId::ConsoleSound, on);
    menus_->SetEnabled(MenuId::SoundChannel, on, kSampleChannelItem);
    menus_->SetEnabled(MenuId::RecordWav, on);
    if (!on) {
        FinishWavRecording();
        SilenceConsoleSound();
        return;
    }
    if (soundOutput_) return;  // the device is opened once, and stays open
    // The object is kept even when Open fails. Later calls then return at the test above without
    // another attempt, and ConsoleSamples tests IsOpen before it plays.
    soundOutput_ = std::make_unique<ConsoleSoundOutput>();
    if (!soundOutput_->Open()) {
        // Silent: the line says why, now and once more when a game starts.
        soundNotice_ = QString::fromStdString(soundOutput_->Failure());
        std::fprintf(stderr, "tinplate: %s\n", qPrintable(soundNotice_));
        ShowStatusText(soundNotice_);
    }
}

void MainWindow::SilenceConsoleSound() {
    if (soundOutput_) soundOutput_->Silence();
}

// Static, so the window comes back through context. Playing and recording are independent: with no
// open device the recorder still gets the samples. What the output returns goes to the synth as a
// rate adjustment.
void MainWindow::ConsoleSamples(void* context, const int16_t* samples, int32_t count) {
    auto* window = static_cast<MainWindow*>(context);
    ConsoleSoundOutput* output = window->soundOutput_.get();
    const Machine& machine = window->machine_;
    if (output && output->IsOpen())
        window->emulator_.AdjustSynthRate(machine.speed.fastForward ? output->PlayFastForward(samples, count)
                                                                    : output->Play(samples, count));
    if (WavRecorder* recorder = window->wavRecorder_.get()) {
        recorder->Add(samples, static_cast<std::size_t>(count));
        // A failed write ends the recording, which destroys the object recorder points to, so
        // nothing may use recorder after this call.
        if (!recorder->Flush()) window->FinishWavRecording();
    }
}

void MainWindow::WavRecordCommand() {
    if (wavRecorder_) {
        FinishWavRecording("Stopped WAV");
        return;
    }
    const QString folder = QFileInfo(loadedRomPath_.isEmpty() ? romPath : loadedRomPath_).absolutePath();
    const std::string& game = machine_.gameName;
    const QString suggestion = folder + "/" + QString::fromStdString(game.empty() ? "sound" : game) + ".wav";
    QString path = AskSaveFileName(this, "Record the sound as a WAV file", suggestion,
                                   "WAV Files (*.wav);;All Files (*.*)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".wav";
    wavFileName_ = QFileInfo(path).fileName();
    // The recorder stays local until the file is open, so a failed Open leaves wavRecorder_ null
    // and the menu item still offering to record.
    auto recorder = std::make_unique<WavRecorder>();
    if (!recorder->Open(path.toStdString())) {
        ShowStatusText("Cannot write " + wavFileName_);
        return;
    }
    wavRecorder_ = std::move(recorder);
    menus_->SetCaption(MenuId::RecordWav, kStopCaption);
    ShowStatusText("Recording WAV to " + wavFileName_);
}

void MainWindow::FinishWavRecording(const QString& status) {
    if (!wavRecorder_) return;
    // Close runs only if no write has failed before, and its own result counts too; both are asked
    // before the reset destroys the recorder.
    const bool written = !wavRecorder_->Failed() && wavRecorder_->Close();
    wavRecorder_.reset();
    menus_->SetCaption(MenuId::RecordWav, kRecordCaption);
    // A failure is always told; the file keeps what was written before it.
    if (!written) ShowStatusText("Recording WAV failed: cannot write " + wavFileName_);
    else if (!status.isEmpty()) ShowStatusText(status);
}

}  // namespace tp
