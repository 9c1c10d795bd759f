// The main window's commands: which item runs what, and the commands that
// start, stop and inspect a game.
#include <QFileInfo>
#include <QLabel>
#include <utility>

#include "frontend/AppPaths.h"
#include "frontend/Dialogs.h"
#include "frontend/RomInfoDialog.h"
#include "frontend/ProgramInfo.h"
#include "frontend/ScreenSurface.h"
#include "frontend/AboutDialog.h"
#include "frontend/MainWindow.h"

namespace tp {

void MainWindow::Command(MenuId item, int index) {
    // Commands run between frames: one that arrives inside a frame waits for its end.
    if (frameDepth_ > 0) {
        commandsAfterFrame_.emplace_back(item, index);
        return;
    }
    using Run = void (*)(MainWindow&, int);
    struct Row {
        MenuId item;
        Run run;
    };
    static const Row kCommands[] = {
        {MenuId::LoadRom, [](MainWindow& w, int) { w.LoadRom(true, {}); }},
        {MenuId::FreeRom, [](MainWindow& w, int) { w.FreeRom(); }},
        {MenuId::RomInfo, [](MainWindow& w, int) { RomInfoDialog::Open(&w, w.machine_); }},
        {MenuId::RecentGame, [](MainWindow& w, int n) { w.LoadRecentGame(n); }},
        {MenuId::Favourite, [](MainWindow& w, int) { w.LoadRom(false, w.favouritePath); }},
        {MenuId::Screenshot, [](MainWindow& w, int) { w.ScreenshotCommand(); }},
        {MenuId::Exit, [](MainWindow& w, int) { w.close(); }},
        {MenuId::MakeItFast, [](MainWindow& w, int) { w.MakeItFast(); }},
        {MenuId::Reset, [](MainWindow& w, int) { w.ResetGame(); }},
        {MenuId::SaveSlot, [](MainWindow& w, int n) { w.SelectSaveSlot(n); }},
        {MenuId::SaveState, [](MainWindow& w, int) { w.SaveStateCommand(); }},
        {MenuId::RestoreState, [](MainWindow& w, int) { w.RestoreStateCommand(); }},
        {MenuId::AutoSpeed, [](MainWindow& w, int) { w.AutoSpeedCommand(); }},
        {MenuId::FrameSkip, [](MainWindow& w, int n) { w.FrameSkipCommand(n); }},
        {MenuId::Execution, [](MainWindow& w, int n) { w.ExecutionCommand(n); }},
        {MenuId::IdleDetection, [](MainWindow& w, int) { w.IdleDetection(); }},
        {MenuId::Pause, [](MainWindow& w, int) { w.PauseCommand(); }},
        {MenuId::PauseWhenInactive, [](MainWindow& w, int) { w.PauseWhenInactiveCommand(); }},
        {MenuId::FastForward,
         [](MainWindow& w, int) { w.SetFastForwarding(!w.machine_.speed.fastForward); }},
        {MenuId::Rewind, [](MainWindow& w, int) { w.RewindCommand(); }},
        {MenuId::TileBased,
         [](MainWindow& w, int) {
             w.emulator_.SetTileBased(!w.machine_.ppu.tileBased);
             w.menus_->SetChecked(MenuId::TileBased, w.machine_.ppu.tileBased);
         }},
        {MenuId::ScrollFix,
         [](MainWindow& w, int) {
             w.emulator_.SetScrollFix(!w.machine_.ppu.scrollFix);
             w.menus_->SetChecked(MenuId::ScrollFix, w.machine_.ppu.scrollFix);
         }},
        {MenuId::AccurateEmulation,
         [](MainWindow& w, int) {
             w.emulator_.SetAccurateEmulation(!AccurateEmulation(w.machine_));
             w.menus_->SetChecked(MenuId::AccurateEmulation, AccurateEmulation(w.machine_));
         }},
        {MenuId::MovieSlot, [](MainWindow& w, int n) { w.SelectMovieSlot(n); }},
        {MenuId::RecordMovie, [](MainWindow& w, int) { w.RecordCommand(); }},
        {MenuId::PlayMovie, [](MainWindow& w, int) { w.PlayCommand(); }},
        {MenuId::Controls, [](MainWindow& w, int) { w.ControlsCommand(); }},
        {MenuId::UseGamepad, [](MainWindow& w, int) { w.UseGamepadCommand(); }},
        {MenuId::SoundChannel, [](MainWindow& w, int n) { w.SoundChannel(n); }},
        {MenuId::Mute, [](MainWindow& w, int) { w.MuteCommand(); }},
        {MenuId::RecordMidi, [](MainWindow& w, int) { w.MidiRecordCommand(); }},
        {MenuId::ConsoleSound, [](MainWindow& w, int) { w.ConsoleSoundCommand(); }},
        {MenuId::RecordWav, [](MainWindow& w, int) { w.WavRecordCommand(); }},
        {MenuId::Zoom, [](MainWindow& w, int n) { w.ZoomCommand(n); }},
        {MenuId::FullScreen, [](MainWindow& w, int) { w.FullScreenCommand(); }},
        {MenuId::SquarePixels, [](MainWindow& w, int) { w.SquarePixelsCommand(); }},
        {MenuId::AddFavourite, [](MainWindow& w, int) { w.AddFavourite(); }},
        {MenuId::DeleteFavourite, [](MainWindow& w, int) { w.DeleteFavourite(); }},
        {MenuId::HideMenuBar, [](MainWindow& w, int) { w.HideGui(); }},
        {MenuId::PlayDemo, [](MainWindow& w, int) { w.LoadRom(false, DemoCartridge()); }},
        {MenuId::About, [](MainWindow& w, int) { AboutDialog::Open(&w); }},
    };
    ++commandDepth_;
    for (const Row& row : kCommands)
        if (row.item == item) row.run(*this, index);
    --commandDepth_;
    // The command may have started, paused or ended the game.
    ScheduleFrame();
}

QString MainWindow::AskRomPath() {
    // A cancel keeps the folder the next dialog opens in.
    const QString chosen = AskOpenFileName(this, "Open *.NES ROM", romPath, "NES ROMs (*.nes);;All Files (*.*)");
    if (!chosen.isEmpty()) romPath = chosen;
    return chosen;
}

void MainWindow::LoadRomFrom(const QString& path) {
    LoadRom(false, path);
    ScheduleFrame();
}

void MainWindow::LoadRom(bool fromDialog, const QString& givenPath) {
    emulator_.Silence();
    const QString path = fromDialog ? AskRomPath() : givenPath;
    SetPaused(false);
    if (path.isEmpty()) return;
    // The music file belongs to the game it was recorded from.
    FinishMidiRecording();
    FinishWavRecording();
    const bool gameWasRunning = machine_.frameLoop.running;
    // Slot and movie commands change the working directory; a relative path
    // is the user's, from where the program started.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    loadedRomPath_ = absolute;  // where the game's name comes from from now on
    if (!emulator_.StartGame(absolute.toStdString())) {
        // The loader has cleared the machine, so a game that ran has ended.
        if (gameWasRunning) {
            screen_->Clear();
            NoGame();
        }
        return;
    }
    AddRecentGame(absolute);
    findPadsAtNextFrame_ = true;
    GameRunning();
    if (!soundNotice_.isEmpty()) ShowStatusText(std::exchange(soundNotice_, {}));
    // The first frame runs from the event loop, as every later one does.
    ScheduleFrame();
}

void MainWindow::FreeRom() {
    // Between frames: no frame follows, and the memory goes after the game.
    FinishMidiRecording();
    FinishWavRecording();
    emulator_.FreeGame();
    screen_->Clear();
    NoGame();
}

void MainWindow::ResetGame() { emulator_.ResetGame(); }

void MainWindow::PauseCommand() {
    pausedWhileInactive_ = false;  // the player's pause from now on
    if (!machine_.frameLoop.paused) emulator_.Silence();
    SetPaused(!machine_.frameLoop.paused);
    // No frames run to count; the line says so at once rather than at the next tick.
    if (machine_.frameLoop.paused) ShowPausedSpeed();
}

void MainWindow::SetPaused(bool paused) {
    if (paused) SilenceConsoleSound();
    emulator_.SetPaused(paused);
    menus_->SetChecked(MenuId::Pause, paused);
    // Unpaused from outside a command (the key dialog's OK), frames go on.
    ScheduleFrame();
}

namespace {
constexpr MenuId kGameItems[] = {MenuId::SaveState,          MenuId::RestoreState,    MenuId::RecordMovie,
                               MenuId::PlayMovie,   MenuId::Pause, MenuId::Reset, MenuId::Screenshot,
                               MenuId::FastForward, MenuId::Rewind};
}  // namespace

void MainWindow::GameRunning() {
    for (MenuId item : kGameItems) menus_->SetEnabled(item, true);
    setWindowTitle(QString::fromStdString(machine_.gameName) + " - " + ProgramCaption());
    screen_->SetHint({});
}

void MainWindow::NoGame() {
    for (MenuId item : kGameItems) menus_->SetEnabled(item, false);
    setWindowTitle(ProgramCaption());
    // An empty picture says how to fill it.
    const bool demo = !DemoCartridge().isEmpty();
    menus_->SetEnabled(MenuId::PlayDemo, demo);
    QString hint = QStringLiteral("No game is loaded.\n\nFile > Load ROM (Ctrl+L) opens one, or drop a .nes file here.");
    if (demo) hint += QStringLiteral("\n\nHelp > Play the Demo starts Tinplate's own demo cartridge.");
    screen_->SetHint(hint);
}

}  // namespace tp
