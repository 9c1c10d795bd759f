// A main window on Qt's offscreen platform with every outside effect
// answered by the test: the settings in a fresh INI file, the program's
// files in a fresh folder, MIDI captured, message boxes and file dialogs
// answered.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <ostream>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/MenuBar.h"
#include "frontend/Settings.h"
#include "frontend/MainWindow.h"
#include "machine/Machine.h"
#include "sound/MidiDevice.h"
#include "support/TestSupport.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class QWidget;

namespace tp::test {

// What the window's own image (where the window system takes its pixels
// from) holds under a rectangle in the window's coordinates, its 32-bit
// pixels read as opaque; a null image where it holds none such.
QImage WindowImageUnder(QWidget& window, QRect area);

struct ShownMessage {
    QString text;
    MessageIcon icon;
    QString title;
};

class WindowTest : public ::testing::Test {
public:
    // What the answered dialogs saw, shared with the plain functions that answer them.
    static std::vector<ShownMessage> messages;
    static QStringList openAnswers;  // the open-file dialog's answers, in turn
    static QStringList saveAnswers;
    static int openDialogs;
    static QStringList statusHistory;

protected:
    void SetUp() override;
    void TearDown() override;

    // A window over the settings file as it stands; Open() runs the
    // start-up sequence.
    MainWindow& MakeWindow();
    MainWindow& OpenWindow();
    // The window as a restart would find it: a new window over the same settings.
    MainWindow& Restart();
    Settings& StoredSettings();
    QString SettingsFile() const { return settingsFile; }
    void WriteSettings(const std::string& text);
    QString SettingsText() const;

    // Runs a game through Load ROM with the path given (as the command line
    // does) and, once per frame, the script: it returns false to go on, true
    // when the test is done, after which the game is freed. Frames run flat
    // out unless the script's first step picks a speed.
    void PlayGame(const QString& path, const std::function<bool(int step)>& script);
    // The same with the game started by start (a menu click, say).
    void RunGame(const std::function<void()>& start, const std::function<bool(int step)>& script);
    // A copy of a built test cartridge in the test's folder, under a new name.
    QString CopyTestRom(const std::string& rom, const std::string& name);
    // Delivers pending events, the queued menu commands among them.
    static void Deliver();
    // A menu click, as it arrives: queued, then delivered.
    void Click(MenuId item, int index = 0);

    MenuBar& Menus();
    QString Status() const;
    // The machine of the window.
    Machine& Emulation() { return window->Emulation().MachineForTests(); }

    TempDir dir;
    QString settingsFile = QString::fromStdString(dir.File("Tinplate.ini"));
    MidiCaptureDevice midi;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tp::test
