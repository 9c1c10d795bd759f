// The splash window shown while the program starts: the program's picture
// with "Loading...", for two ticks of a 1000 ms timer; then the main window.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace tp {

class MainWindow;

class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    // rom: a game to load once the main window is up (the command line).
    SplashScreen(MainWindow& main, const QString& rom);

    int ticks = 0;

    // The timer's work: the main window shows on the second tick.
    void Tick();

private:
    MainWindow& main_;
    QString rom_;
    QTimer timer_;
};

}  // namespace tp
