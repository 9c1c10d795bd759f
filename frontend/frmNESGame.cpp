// The main window's commands: which item runs what, and the commands that
// start, stop and inspect a game.
#include <QFileInfo>
#include <QLabel>
#include <utility>

#include "frontend/AppPaths.h"
#include "frontend/Dialogs.h"
#include "frontend/Info.h"
#include "frontend/ProgramInfo.h"
#include "frontend/ScreenSurface.h"
#include "frontend/frmAbout.h"
#include "frontend/frmNES.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Movie.h"
#include "ppu/Ppu.h"
#include "sound/ApuToMidi.h"

namespace tp {

void frmNES::Command(Menu item, int index) {
    using Run = void (*)(frmNES&, int);
    struct Row {
        Menu item;
        Run run;
    };
    static const Row kCommands[] = {
        {Menu::mnuFileLoad, [](frmNES& w, int) { w.LoadRom(true, {}); }},
        {Menu::mnuFileFree, [](frmNES& w, int) { w.FreeRom(); }},
        {Menu::RomInfo, [](frmNES& w, int) { Info::Open(&w, *w.machine_); }},
        {Menu::favGame, [](frmNES& w, int) { w.LoadRom(false, w.favgamedir); }},
        {Menu::mnuFileExit, [](frmNES& w, int) { w.SaveSettingsAndExit(); }},
        {Menu::mfast, [](frmNES& w, int) { w.MakeItFast(); }},
        {Menu::mnuEmuReset, [](frmNES& w, int) { w.ResetGame(); }},
        {Menu::msaveslots, [](frmNES& w, int n) { w.SelectSaveSlot(n); }},
        {Menu::msave, [](frmNES& w, int) { w.SaveStateCommand(); }},
        {Menu::mrestore, [](frmNES& w, int) { w.RestoreStateCommand(); }},
        {Menu::mAutoSpeed, [](frmNES& w, int) { w.AutoSpeedCommand(); }},
        {Menu::mnuFS, [](frmNES& w, int n) { w.FrameSkipItem(n); }},
        {Menu::mexecv, [](frmNES& w, int n) { w.ExecutionItem(n); }},
        {Menu::mIdle, [](frmNES& w, int) { w.IdleDetection(); }},
        {Menu::mnuCPUPause, [](frmNES& w, int) { w.PauseCommand(); }},
        {Menu::mtiled,
         [](frmNES& w, int) {
             Ppu& ppu = w.machine_->ppu;
             ppu.tileBased = !ppu.tileBased;
             w.menus_->SetChecked(Menu::mtiled, ppu.tileBased);
         }},
        {Menu::msfix1,
         [](frmNES& w, int) {
             Ppu& ppu = w.machine_->ppu;
             ppu.scrollFix = !ppu.scrollFix;
             w.menus_->SetChecked(Menu::msfix1, ppu.scrollFix);
         }},
        {Menu::mAccurate,
         [](frmNES& w, int) {
             Machine& m = *w.machine_;
             SetAccurateEmulation(m, !AccurateEmulation(m));
             w.menus_->SetChecked(Menu::mAccurate, AccurateEmulation(m));
         }},
        {Menu::mnu0, [](frmNES& w, int n) { w.SelectMovieSlot(n); }},
        {Menu::mnuStartRecord, [](frmNES& w, int) { w.RecordCommand(); }},
        {Menu::mnuPlayMovie, [](frmNES& w, int) { w.PlayCommand(); }},
        {Menu::mControls, [](frmNES& w, int) { w.ControlsCommand(); }},
        {Menu::mnuGamepad, [](frmNES& w, int) { w.UseGamepadCommand(); }},
        {Menu::mSnd, [](frmNES& w, int n) { w.SoundChannel(n); }},
        {Menu::mMute, [](frmNES& w, int) { w.MuteCommand(); }},
        {Menu::mMidi, [](frmNES& w, int) { w.MidiRecordCommand(); }},
        {Menu::mConsoleSound, [](frmNES& w, int) { w.ConsoleSoundCommand(); }},
        {Menu::mWav, [](frmNES& w, int) { w.WavRecordCommand(); }},
        {Menu::MZoom, [](frmNES& w, int n) { w.ZoomCommand(n); }},
        {Menu::mnuAddFav, [](frmNES& w, int) { w.AddFavourite(); }},
        {Menu::remFav, [](frmNES& w, int) { w.DeleteFavourite(); }},
        {Menu::mGUI, [](frmNES& w, int) { w.HideGui(); }},
        {Menu::mnuHelpDemo, [](frmNES& w, int) { w.LoadRom(false, DemoCartridge()); }},
        {Menu::mnuHelpAbout, [](frmNES& w, int) { frmAbout::Open(&w); }},
    };
    for (const Row& row : kCommands)
        if (row.item == item) row.run(*this, index);
}

QString frmNES::AskRomPath() {
    // A cancel keeps the folder the next dialog opens in.
    const QString chosen = AskOpenFileName(this, "Open *.NES ROM", RomPath, "NES ROMs (*.nes);;All Files (*.*)");
    if (!chosen.isEmpty()) RomPath = chosen;
    return chosen;
}

void frmNES::LoadRomFrom(const QString& path) { LoadRom(false, path); }

void frmNES::LoadRom(bool fromDialog, const QString& givenPath) {
    SilenceAll(machine_->sound);
    const QString path = fromDialog ? AskRomPath() : givenPath;
    SetPaused(false);
    if (path.isEmpty()) return;
    // The music file belongs to the game it was recorded from.
    FinishMidiRecording();
    FinishWavRecording();
    const bool gameWasRunning = machine_->frameLoop.running;
    // Slot and movie commands change the working directory; a relative path
    // is the user's, from where the program started.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    loadedRomPath_ = absolute;  // where the game's name comes from from now on
    if (!StartGame(*machine_, absolute.toStdString())) {
        // The loader has cleared the machine, so a game that ran has ended.
        if (gameWasRunning) {
            picScreen_->Clear();
            NoGame();
        }
        return;
    }
    GameRunning();
    if (!soundNotice_.isEmpty()) ShowStatusText(std::exchange(soundNotice_, {}));
    ++runningLoops_;
    while (machine_->frameLoop.running) RunFrame(*machine_);
    --runningLoops_;
}

void frmNES::FreeRom() {
    // The emulation ends before the memory goes: the frame that was
    // interrupted finishes on cleared memory, and no frame follows.
    machine_->frameLoop.running = false;
    EndAnyMovie(*machine_);
    FinishMidiRecording();
    FinishWavRecording();
    ReleaseGameMemory(*machine_);
    picScreen_->Clear();
    NoGame();
    SilenceAll(machine_->sound);
}

void frmNES::ResetGame() { tp::ResetGame(*machine_); }

void frmNES::PauseCommand() {
    if (!machine_->frameLoop.paused) SilenceAll(machine_->sound);
    SetPaused(!machine_->frameLoop.paused);
    // No frames run to count; the line says so at once rather than at the next tick.
    if (machine_->frameLoop.paused) ShowPausedSpeed();
}

void frmNES::SetPaused(bool paused) {
    if (paused) SilenceConsoleSound();
    machine_->frameLoop.paused = paused;
    menus_->SetChecked(Menu::mnuCPUPause, paused);
}

namespace {
constexpr Menu kGameItems[] = {Menu::msave,          Menu::mrestore,    Menu::mnuStartRecord,
                               Menu::mnuPlayMovie,   Menu::mnuCPUPause, Menu::mnuEmuReset};
}  // namespace

void frmNES::GameRunning() {
    for (Menu item : kGameItems) menus_->SetEnabled(item, true);
    setWindowTitle(QString::fromStdString(machine_->gameName) + " - " + ProgramCaption());
    picScreen_->SetHint({});
}

void frmNES::NoGame() {
    for (Menu item : kGameItems) menus_->SetEnabled(item, false);
    setWindowTitle(ProgramCaption());
    // An empty picture says how to fill it.
    const bool demo = !DemoCartridge().isEmpty();
    menus_->SetEnabled(Menu::mnuHelpDemo, demo);
    QString hint = QStringLiteral("No game is loaded.\n\nFile > Load ROM (Ctrl+L) opens one.");
    if (demo) hint += QStringLiteral("\n\nHelp > Play the Demo starts Tinplate's own demo cartridge.");
    picScreen_->SetHint(hint);
}

}  // namespace tp
