// The speed, slot, movie, sound, zoom, favourite and menu-bar commands, and
// the music recorded as a Standard MIDI File.
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "frontend/Dialogs.h"
#include "frontend/Layout.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"
#include "frontend/MainWindow.h"

namespace tp {

// ---- Speed ----

void MainWindow::AutoSpeedCommand() {
    // Checks "Auto Speed" and clears the frame-skip items through the check hook.
    emulator_.SelectAutoSpeed();
}

void MainWindow::FrameSkipCommand(int n) {
    emulator_.SelectFrameSkip(n + 1);
    menus_->SetChecked(MenuId::AutoSpeed, false);
    menus_->CheckOnly(MenuId::FrameSkip, n);
    frameSkipItem = n;
}

void MainWindow::ExecutionCommand(int n) {
    emulator_.SelectExecution(n);
    menus_->CheckOnly(MenuId::Execution, n);
}

void MainWindow::IdleDetection() {
    const bool checked = !menus_->Checked(MenuId::IdleDetection);
    menus_->SetChecked(MenuId::IdleDetection, checked);
    emulator_.SetIdleDetection(checked);
}

void MainWindow::MakeItFast() {
    menus_->SetChecked(MenuId::IdleDetection, true);
    emulator_.SetIdleDetection(true);
    emulator_.SetTileBased(true);
    menus_->SetChecked(MenuId::TileBased, true);
}

// ---- Save slots and movies ----

void MainWindow::SelectSaveSlot(int n) {
    saveSlot = n;
    menus_->CheckOnly(MenuId::SaveSlot, n);
    ShowStatusText("Selected save slot " + QString::number(n));
}

void MainWindow::SaveStateCommand() {
    // On failure the status line already says why.
    if (emulator_.SaveState(saveSlot)) ShowStatusText("Saved to slot " + QString::number(saveSlot));
}

void MainWindow::RestoreStateCommand() {
    if (!emulator_.RestoreState(saveSlot)) return;
    ShowStatusText("Loaded from slot " + QString::number(saveSlot));
}

void MainWindow::SelectMovieSlot(int n) {
    ShowStatusText("Movie slot is " + QString::number(n));
    menus_->CheckOnly(MenuId::MovieSlot, n);
    emulator_.SelectMovieSlot(n);
}

void MainWindow::RecordCommand() {
    if (menus_->Caption(MenuId::RecordMovie) == "&Record") {
        // A movie that cannot be created leaves the item as it was; the
        // status line says why.
        if (!emulator_.StartMovieRecording()) return;
        menus_->SetCaption(MenuId::RecordMovie, "&Stop");
        ShowStatusText("Recording to slot " + QString::number(machine_.movie.slot));
    } else {
        emulator_.StopMovieRecording();
        menus_->SetCaption(MenuId::RecordMovie, "&Record");
    }
}

void MainWindow::PlayCommand() {
    // A recording or another playback is closed first by the movie layer.
    if (!emulator_.StartMoviePlayback()) return;
    menus_->SetCaption(MenuId::RecordMovie, "&Stop");
    ShowStatusText("Playing from slot " + QString::number(machine_.movie.slot));
}

// ---- Sound ----

void MainWindow::SoundChannel(int n) {
    // The check mark shows that the channel sounds.
    menus_->SetChecked(MenuId::SoundChannel, machine_.sound.channelOff[n] != 0, n);
    emulator_.ToggleChannel(n);
}

void MainWindow::MuteCommand() {
    menus_->SetChecked(MenuId::Mute, machine_.sound.soundOn != 0);
    emulator_.ToggleMute();
}

// ---- Zoom and the menu bar ----

void MainWindow::ZoomCommand(int n) {
    zoomItem = n;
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

void MainWindow::PlacePicture(int left, int width, int height) {
    if (!isMaximized()) SetOuterSize(width + Px(570), height + Px(1440));
    ArrangePicture(left, Px(240), QSize(width, height), Px(150));
    FitStatusLine();
}

void MainWindow::ArrangePicture(int left, int top, QSize picture, int statusInset) {
    clientLayout_->setContentsMargins(left - statusInset, top, 0, 0);
    statusInset_->changeSize(statusInset, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    screen_->setFixedSize(picture);
    clientLayout_->invalidate();
    // The status line is fitted to where the speed line now is.
    clientLayout_->activate();
}

void MainWindow::HideGui() {
    for (MenuId menu : MenuBar::kTopLevel) menus_->SetVisible(menu, false);
    menuBar()->setVisible(false);
    menuBarHidden = -1;
    if (!isMaximized()) SetOuterSize(OuterSize().width(), OuterSize().height() - Px(255));
}

void MainWindow::RestoreGui() {
    for (MenuId menu : MenuBar::kTopLevel) menus_->SetVisible(menu, true);
    menuBar()->setVisible(true);
    menuBarHidden = 0;
    if (!isMaximized()) SetOuterSize(OuterSize().width(), OuterSize().height() + Px(255));
}

// ---- The favourite ----

void MainWindow::ShowFavourite(bool visible) {
    menus_->SetVisible(MenuId::FavouriteSeparator, visible);
    menus_->SetVisible(MenuId::Favourite, visible);
    // A name is shown as it is, ampersands included.
    menus_->SetCaption(MenuId::Favourite, QString(favouriteName).replace("&", "&&"));
}

void MainWindow::AddFavourite() {
    // Only one favourite exists.
    if (!favouriteName.isEmpty()) return;
    favouriteName = QString::fromStdString(machine_.gameName);
    ShowFavourite(true);
    // The path of the game named romName, wherever it came from (the dialog,
    // the favourite, the command line); before any game, the dialog's last path.
    favouritePath = loadedRomPath_.isEmpty() ? romPath : loadedRomPath_;
    settings_.Store(Setting::FavGame, favouriteName);
    settings_.Store(Setting::FavGameDir, favouritePath);
    settings_.Sync();
}

void MainWindow::DeleteFavourite() {
    favouriteName.clear();
    ShowFavourite(false);
    settings_.Store(Setting::FavGame, QString());
    settings_.Store(Setting::FavGameDir, QString());
    settings_.Sync();
}

}  // namespace tp
