// Full screen: the picture as large as the screen allows at the console's
// 8:7 pixel shape (or square pixels), centred on black, without the menu
// bar, the status lines or, after 2 s of stillness, the mouse pointer.
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

#include "frontend/MainWindow.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"

namespace tp {

namespace {
constexpr int kPointerStillMs = 2000;
}  // namespace

QSize FullScreenPictureSize(QSize room, bool squarePixels) {
    // The console's pixels are 8 wide for 7 high on a television.
    const double width = squarePixels ? 256.0 : 256.0 * 8.0 / 7.0;
    const double scale = std::min(room.width() / width, room.height() / 240.0);
    return QSize(static_cast<int>(width * scale + 0.5), static_cast<int>(240.0 * scale + 0.5))
        .boundedTo(room);
}

void MainWindow::FullScreenCommand() { SetFullScreen(!fullScreen_); }

void MainWindow::SquarePixelsCommand() {
    const bool square = !menus_->Checked(MenuId::SquarePixels);
    menus_->SetChecked(MenuId::SquarePixels, square);
    settings_.StoreSwitch(Setting::SquarePixels, square);
    if (fullScreen_) PlaceFullScreenPicture();
}

void MainWindow::SetFullScreen(bool on) {
    if (on == fullScreen_) return;
    fullScreen_ = on;
    menus_->SetChecked(MenuId::FullScreen, on);
    menuBar()->setVisible(!on && menuBarHidden != -1);
    statusLine_->setVisible(!on);
    speedLine_->setVisible(!on);
    centralWidget()->setMouseTracking(on);
    screen_->setMouseTracking(on);
    if (on) {
        if (!isMaximized() && !isFullScreen()) normalPosition_ = pos();
        frameBeforeFullScreen_ = frameGeometry().size() - geometry().size();
        outerSize_ = QSize();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QPalette black = centralWidget()->palette();
        black.setColor(QPalette::Window, Qt::black);
        centralWidget()->setPalette(black);
        screen_->setPalette(black);
        screen_->setFrameStyle(QFrame::NoFrame);
        // Without a window manager nothing else would give the window the screen.
        if (const QScreen* screen = this->screen()) setGeometry(screen->geometry());
        showFullScreen();
        PlaceFullScreenPicture();
        hidePointer_.start(kPointerStillMs);
    } else {
        hidePointer_.stop();
        unsetCursor();
        screen_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        showNormal();
        move(normalPosition_);
        ZoomCommand(zoomItem);
        // The frame comes back with the normal window, perhaps only later:
        // the zoom's outer size counts the frame it had.
        if (!isMaximized() && outerSize_.isValid())
            setFixedSize(outerSize_ - frameBeforeFullScreen_);
    }
}

void MainWindow::PlaceFullScreenPicture() {
    const QSize room = centralWidget()->size();
    const QSize picture = FullScreenPictureSize(room, menus_->Checked(MenuId::SquarePixels));
    ArrangePicture((room.width() - picture.width()) / 2, (room.height() - picture.height()) / 2, picture, 0);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (fullScreen_) PlaceFullScreenPicture();
}

}  // namespace tp
