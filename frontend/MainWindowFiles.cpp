// The "Recent" submenu, games dropped onto the window, and screenshots.
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "frontend/MainWindow.h"
#include "frontend/RecentGames.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Screenshot.h"
#include "frontend/Settings.h"
#include "machine/Machine.h"
#include "platform/Platform.h"

namespace tp {

// ---- Recent ----

void MainWindow::ShowRecentGames() {
    // Entry n stands for game n of the list. With 3 recent games, entries 0 to 2 get a caption and
    // the full path as tooltip, and the rest are hidden.
    for (int n = 0; n < menus_->GroupSize(MenuId::RecentGame); ++n) {
        const bool used = n < recentGames_.size();
        menus_->SetVisible(MenuId::RecentGame, used, n);
        if (!used) continue;
        menus_->SetCaption(MenuId::RecentGame, RecentGameCaption(recentGames_[n]), n);
        menus_->Action(MenuId::RecentGame, n)->setToolTip(recentGames_[n]);
    }
    menus_->SetEnabled(MenuId::RecentMenu, !recentGames_.isEmpty());
}

// LoadRom calls this only after the game has started, so a path that fails to load is not added.
// The menu is refilled last because its entries are positions in the list.
void MainWindow::AddRecentGame(const QString& path) {
    recentGames_ = WithRecentGame(recentGames_, path);
    StoreRecentGames(settings_, recentGames_);
    settings_.Sync();
    ShowRecentGames();
}

void MainWindow::LoadRecentGame(int n) {
    // Command's index defaults to 0, so an empty list is stopped here as well.
    if (n < 0 || n >= recentGames_.size()) return;
    // A copy, because removeAt below and AddRecentGame, reached through LoadRom, both change the
    // list.
    const QString path = recentGames_[n];
    if (!QFileInfo(path).isFile()) {
        recentGames_.removeAt(n);
        StoreRecentGames(settings_, recentGames_);
        settings_.Sync();
        ShowRecentGames();
        ShowStatusText(QFileInfo(path).fileName() + " is no longer there; removed from Recent");
        return;
    }
    LoadRom(false, path);
}

// ---- Dropping a game ----

namespace {

// An empty result means refusal. The drag handlers and the drop share this test, so they agree on
// what is taken.
QString DroppedGame(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    // toLocalFile is empty for a web link, which is therefore refused whatever IsDroppableGame
    // answers.
    const QString path = data->urls().first().toLocalFile();
    return IsDroppableGame(path) ? path : QString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedGame(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedGame(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DroppedGame(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // The game runs once the drop is over, so that the other program hears
    // that it is.
    QTimer::singleShot(0, this, [this, path] {
        // A message box's own event loop can fire this timer inside a frame, where no game may be
        // replaced.
        if (FrameDepth() == 0) LoadRom(false, path);
    });
}

// ---- Screenshots ----

void MainWindow::ScreenshotCommand() {
    const QString folder = QString::fromStdString(ProgramDirectory()) + "/screenshots";
    const QString path =
        ScreenshotPath(folder, QString::fromStdString(machine_.gameName), QDateTime::currentDateTime());
    // An empty string means the file was written; otherwise it holds the reason shown.
    const QString failure = SaveScreenshot(screen_->Frame(), path);
    ShowStatusText(failure.isEmpty() ? "Screenshot saved to screenshots/" + QFileInfo(path).fileName()
                                     : "Screenshot not saved: " + failure);
}

}  // namespace tp
