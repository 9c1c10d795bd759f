/*
 * Puts up a frameless picture window and then hands over to the main window. The constructor
 * builds the picture and label and starts the timer; Tick counts its timeouts and on the second
 * opens the main window, closes the splash and queues the game, if one was named. The main window
 * is held by reference, so it must outlive the splash.
 */
#include "frontend/SplashScreen.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QPalette>

#include "frontend/Artwork.h"
#include "frontend/Layout.h"
#include "frontend/MainWindow.h"

namespace tp {

SplashScreen::SplashScreen(MainWindow& main, const QString& rom)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      main_(main),
      rom_(rom) {
    setGeometry(193, 215, Px(6495), Px(2010));
    setFixedSize(size());
    QPalette background = palette();
    background.setBrush(QPalette::Window, DrawSplashPicture());
    setPalette(background);
    setAutoFillBackground(true);

    auto* loading = new QLabel("Loading...", this);
    loading->setFixedSize(121, 17);
    // "Loading..." on the picture's plain strip, under the title.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(152, 112, 0, 0);
    layout->addWidget(loading, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    loading->setAlignment(Qt::AlignCenter);
    QFont font("Arial Black");
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Black);
    loading->setFont(font);
    loading->setAutoFillBackground(true);
    QPalette label = loading->palette();
    // The label would inherit the picture as its Window brush from the splash; the application's
    // own window colour replaces it, so the text stands on a plain ground.
    label.setColor(QPalette::Window, QPalette().color(QPalette::Window));
    loading->setPalette(label);

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SplashScreen::Tick);
    timer_.start();
}

void SplashScreen::Tick() {
    ticks += 1;
    if (ticks < 2) return;
    // Stopped first, so that no further timeout opens the main window again.
    timer_.stop();
    main_.Open();
    close();
    // The game runs from the event loop, as a menu command does.
    if (!rom_.isEmpty()) {
        // The queued call captures the window pointer and a copy of the path, not this, so it does
        // not depend on the splash still existing.
        MainWindow* main = &main_;
        const QString rom = rom_;
        QTimer::singleShot(0, main, [main, rom] { main->LoadRomFrom(rom); });
    }
}

}  // namespace tp
