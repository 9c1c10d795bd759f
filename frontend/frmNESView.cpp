// The speed, slot, movie, sound, zoom, favourite and menu-bar commands, and
// the music recorded as a Standard MIDI File.
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "frontend/Dialogs.h"
#include "frontend/Layout.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"
#include "frontend/frmNES.h"
#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "sound/ApuToMidi.h"

namespace tp {

// ---- Speed ----

void frmNES::AutoSpeedCommand() {
    // Checks "Auto Speed" and clears the frame-skip items through the check hook.
    SelectAutoSpeed(*machine_);
}

void frmNES::FrameSkipItem(int n) {
    // The game keeps the console's speed; only the drawing is thinned out.
    machine_->speed.autoSpeed = false;
    machine_->speed.holdFrameRate = true;
    menus_->SetChecked(Menu::mAutoSpeed, false);
    machine_->speed.frameSkip = n + 1;
    menus_->CheckOnly(Menu::mnuFS, n);
    FSIndex = n;
}

void frmNES::ExecutionItem(int n) {
    if (n == 0) {
        machine_->frameLoop.keepLineBudget = true;
    } else if (n == 1) {
        machine_->frameLoop.cyclesPerLine = 171;
        machine_->frameLoop.keepLineBudget = false;
    } else {
        machine_->frameLoop.keepLineBudget = false;
        // A share of a 262-line frame of 114 cycles, less the 44 lines that
        // keep 114 cycles, spread over the other 218 lines.
        machine_->frameLoop.cyclesPerLine = ((6 - n) * 29868 / 4 - 5016) / 218;
    }
    menus_->CheckOnly(Menu::mexecv, n);
}

void frmNES::IdleDetection() {
    const bool checked = !menus_->Checked(Menu::mIdle);
    menus_->SetChecked(Menu::mIdle, checked);
    machine_->cpu.idleDetection = checked;
}

void frmNES::MakeItFast() {
    menus_->SetChecked(Menu::mIdle, true);
    machine_->cpu.idleDetection = true;
    machine_->ppu.tileBased = true;
    menus_->SetChecked(Menu::mtiled, true);
}

// ---- Save slots and movies ----

void frmNES::SelectSaveSlot(int n) {
    saveSlot = n;
    menus_->CheckOnly(Menu::msaveslots, n);
    ShowStatusText("Selected save slot " + QString::number(n));
}

void frmNES::SaveStateCommand() {
    // On failure the status line already says why.
    if (SaveState(*machine_, saveSlot)) ShowStatusText("Saved to slot " + QString::number(saveSlot));
}

void frmNES::RestoreStateCommand() {
    if (!LoadState(*machine_, saveSlot)) return;
    if (machine_->frameLoop.paused) DrawRestoredGame();
    ShowStatusText("Loaded from slot " + QString::number(saveSlot));
}

void frmNES::SelectMovieSlot(int n) {
    ShowStatusText("Movie slot is " + QString::number(n));
    menus_->CheckOnly(Menu::mnu0, n);
    machine_->movie.slot = static_cast<int16_t>(n);
}

void frmNES::RecordCommand() {
    if (menus_->Caption(Menu::mnuStartRecord) == "&Record") {
        // A movie that cannot be created leaves the item as it was; the
        // status line says why.
        if (!StartMovieRecording(*machine_, machine_->movie.slot)) return;
        machine_->movie.playing = false;
        menus_->SetCaption(Menu::mnuStartRecord, "&Stop");
        ShowStatusText("Recording to slot " + QString::number(machine_->movie.slot));
    } else {
        StopMovieRecording(*machine_);
        menus_->SetCaption(Menu::mnuStartRecord, "&Record");
    }
}

void frmNES::PlayCommand() {
    // A recording or another playback is closed first by the movie layer.
    if (!StartMoviePlayback(*machine_, machine_->movie.slot)) return;
    machine_->movie.recording = false;
    machine_->movie.playing = true;
    menus_->SetCaption(Menu::mnuStartRecord, "&Stop");
    ShowStatusText("Playing from slot " + QString::number(machine_->movie.slot));
}

// ---- Sound ----

void frmNES::SoundChannel(int n) {
    // The check mark shows that the channel sounds.
    int32_t& off = n < 4 ? machine_->sound.channelOff[n] : machine_->sound.sampleChannelOff;
    menus_->SetChecked(Menu::mSnd, off != 0, n);
    off = ~off;
}

void frmNES::MuteCommand() {
    menus_->SetChecked(Menu::mMute, machine_->sound.soundOn != 0);
    machine_->sound.soundOn = static_cast<int16_t>(~machine_->sound.soundOn);
}

// ---- Zoom and the menu bar ----

void frmNES::ZoomCommand(int n) {
    zIndex = n;
    const bool full = n == 3;
    // Twips; the picture keeps 16 pixels of room at its left and top.
    double width = 3870, height = 3630, left = 240;
    if (n > 0) {
        const int factor = full ? 2 : n;
        width = (3870.0 + 3840.0 * factor) / 1.49;
        height = (3630.0 + 3600.0 * factor) / 1.49;
    }
    if (full) {
        left = 240 + 2000;
        if (!isMaximized()) normalPosition_ = pos();
        outerSize_ = QSize();  // the maximized window takes the screen's size
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Without a window manager nothing would maximize the window.
        if (const QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
        // At start-up the window shows later, already maximized.
        if (isVisible()) showMaximized();
        else setWindowState(Qt::WindowMaximized);
    } else if (isMaximized()) {
        showNormal();
        move(normalPosition_);
    }
    ApplyColours(full);
    PlacePicture(Px(left), Px(width), Px(height));
}

void frmNES::PlacePicture(int left, int width, int height) {
    const int top = picScreen_->y();
    picScreen_->setGeometry(left, top, width, height);
    if (!isMaximized()) SetOuterSize(width + Px(570), height + Px(1440));
    const int linesTop = top + height + Px(60);
    lblStatus_->move(left - Px(150), linesTop);
    lbSpeed_->move(left + width - Px(3030), linesTop);
    FitStatusLine();
}

void frmNES::HideGui() {
    for (Menu menu : MenuBar::kTopLevel) menus_->SetVisible(menu, false);
    menuBar()->setVisible(false);
    hidGUI = -1;
    if (!isMaximized()) SetOuterSize(OuterSize().width(), OuterSize().height() - Px(255));
}

void frmNES::RestoreGui() {
    for (Menu menu : MenuBar::kTopLevel) menus_->SetVisible(menu, true);
    menuBar()->setVisible(true);
    hidGUI = 0;
    if (!isMaximized()) SetOuterSize(OuterSize().width(), OuterSize().height() + Px(255));
}

// ---- The favourite ----

void frmNES::ShowFavourite(bool visible) {
    menus_->SetVisible(Menu::mnuseprat, visible);
    menus_->SetVisible(Menu::favGame, visible);
    // A name is shown as it is, ampersands included.
    menus_->SetCaption(Menu::favGame, QString(favGameName).replace("&", "&&"));
}

void frmNES::AddFavourite() {
    // Only one favourite exists.
    if (!favGameName.isEmpty()) return;
    favGameName = QString::fromStdString(machine_->gameName);
    ShowFavourite(true);
    // The path of the game named romName, wherever it came from (the dialog,
    // the favourite, the command line); before any game, the dialog's last path.
    favgamedir = loadedRomPath_.isEmpty() ? RomPath : loadedRomPath_;
    settings_.StoreFavourite(favGameName, favgamedir);
}

void frmNES::DeleteFavourite() {
    favGameName.clear();
    ShowFavourite(false);
    settings_.StoreFavourite("", "");
}

}  // namespace tp
