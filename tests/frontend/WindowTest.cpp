/*
 * Runs the real main window inside a test, with its dialogs answered from lists and its frames
 * driven by a script. SetUp puts plain functions in place of message boxes and file dialogs, and
 * these reach the test through static members. MakeWindow then builds the settings and the window,
 * and RunGame pumps events until the machine stops, calling the script between frames. TearDown
 * takes the window down before its settings and removes the replacements.
 */
#include "WindowTest.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include "cartridge/Banks.h"
#include "frontend/Dialogs.h"
#include "frontend/Settings.h"
#include "frontend/MainWindow.h"
#include "frontend/Joystick.h"
#include "machine/Movie.h"
#include "platform/Platform.h"
#include "sound/ApuToMidi.h"

namespace tp::test {

std::vector<ShownMessage> WindowTest::messages;
QStringList WindowTest::openAnswers;
QStringList WindowTest::saveAnswers;
int WindowTest::openDialogs = 0;
QStringList WindowTest::statusHistory;

namespace {

void RecordMessage(QWidget*, const QString& text, MessageIcon icon, const QString& title) {
    WindowTest::messages.push_back({text, icon, title});
}

QString AnswerOpen(QWidget*, const QString&, const QString&, const QString&) {
    ++WindowTest::openDialogs;
    // With no answer left the result is a null string, which is also what Qt's file dialogs give
    // on cancel.
    return WindowTest::openAnswers.isEmpty() ? QString() : WindowTest::openAnswers.takeFirst();
}

QString AnswerSave(QWidget*, const QString&, const QString&, const QString&) {
    return WindowTest::saveAnswers.isEmpty() ? QString() : WindowTest::saveAnswers.takeFirst();
}

}  // namespace

void WindowTest::SetUp() {
    messages.clear();
    openAnswers.clear();
    saveAnswers.clear();
    openDialogs = 0;
    statusHistory.clear();
    SetMessageBoxFunction(RecordMessage);
    SetOpenFileFunction(AnswerOpen);
    SetSaveFileFunction(AnswerSave);
    SetProgramDirectory(dir.path());
    SetResourceDirectory(TP_BIN_DIR);
    // As a program starts: every test of the process sees the same (each
    // window makes its machine anew).
    std::fill(std::begin(keyState), std::end(keyState), 0);
    joystickConnected = false;
    ResetControlKeys();
    gamepadSetting.assign(1, '0');
}

void WindowTest::TearDown() {
    // Emulation() goes through the window, hence the check for a test that made none.
    if (window) Emulation().frameLoop.running = false;
    window.reset();
    settings.reset();
    SetMessageBoxFunction(nullptr);
    SetOpenFileFunction(nullptr);
    SetSaveFileFunction(nullptr);
    SetProgramDirectory("");
    SetResourceDirectory("");
    SetSteadyClock(nullptr, nullptr);
    SetClockSource(nullptr);
}

MainWindow& WindowTest::MakeWindow() {
    // The old window goes before the assignment below destroys the settings it was built on.
    window.reset();
    settings = std::make_unique<Settings>(SettingsFile());
    window = std::make_unique<MainWindow>(*settings);
    Emulation().sound.midi.device = &midi;
    // The clock points into this window's machine, so each new window has to set it again.
    midi.frameClock = &Emulation().frameLoop.frameCount;
    // Connected before Open(), so texts shown during start-up are recorded too.
    QObject::connect(window.get(), &MainWindow::statusShown, [](const QString& text) { statusHistory << text; });
    return *window;
}

MainWindow& WindowTest::OpenWindow() {
    MakeWindow().Open();
    return *window;
}

MainWindow& WindowTest::Restart() { return OpenWindow(); }

Settings& WindowTest::StoredSettings() {
    // A fresh reader sees what is in the file, not what a writer holds.
    static std::unique_ptr<Settings> reader;
    // Replaces the reader of the last call, so a reference kept from that call is no longer valid.
    reader = std::make_unique<Settings>(SettingsFile());
    return *reader;
}

void WindowTest::WriteSettings(const std::string& text) {
    test::WriteFile(settingsFile.toStdString(), std::vector<uint8_t>(text.begin(), text.end()));
}

QString WindowTest::SettingsText() const {
    QFile file(SettingsFile());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void WindowTest::PlayGame(const QString& path, const std::function<bool(int)>& script) {
    RunGame([&] { window->LoadRomFrom(path); }, script);
}

QString WindowTest::CopyTestRom(const std::string& rom, const std::string& name) {
    WriteFile(dir.File(name), ReadFile(TestRomPath(rom)));
    return QString::fromStdString(dir.File(name));
}

void WindowTest::RunGame(const std::function<void()>& start, const std::function<bool(int)>& script) {
    int step = 0;
    bool inStep = false;
    auto runStep = [&] {
        // A script may deliver events itself, through Click() for one, and a frame or tick
        // arriving then would re-enter it. Such a call is dropped and the step number stays.
        if (inStep || !Emulation().frameLoop.running) return;
        inStep = true;
        if (step == 0) {
            // Every frame drawn, flat out, unless the script says otherwise.
            window->Command(MenuId::FrameSkip, 0);
            Emulation().speed.holdFrameRate = false;
        }
        if (script(step++)) window->Command(MenuId::FreeRom);
        inStep = false;
    };
    // A step after every frame; while paused no frame runs, and a step comes
    // with every turn of the event loop instead.
    QObject context;
    // The connection ends with context, which is destroyed before the locals runStep uses, so no
    // later frame reaches them.
    QObject::connect(window.get(), &MainWindow::frameFinished, &context, runStep);
    QTimer pausedTicker;
    // An interval of 0 fires on each turn of the event loop, which also keeps the waiting loop
    // below from sleeping when nothing else happens.
    pausedTicker.setInterval(0);
    QObject::connect(&pausedTicker, &QTimer::timeout, [&] {
        if (Emulation().frameLoop.paused) runStep();
    });
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the game was still running after 120 s";
        timedOut = true;
        window->Command(MenuId::FreeRom);
    });
    pausedTicker.start();
    guard.start(120'000);
    start();
    while (Emulation().frameLoop.running && !timedOut) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void WindowTest::Deliver() {
    // Handling one event may queue another; three rounds deliver such followers and still come to
    // an end.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void WindowTest::Click(MenuId item, int index) {
    // An item without an action is passed over with no failure, and trigger() does nothing on a
    // disabled one.
    if (QAction* action = window->Menus().Action(item, index)) action->trigger();
    Deliver();
}

MenuBar& WindowTest::Menus() { return window->Menus(); }
QString WindowTest::Status() const { return window->StatusLine().text(); }

QImage WindowImageUnder(QWidget& window, QRect area) {
    QBackingStore* store = window.backingStore();
    // The cast below needs a real QImage, so a window with no backing store or another kind of
    // device gives a null image.
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image) return QImage();
    const auto* image = static_cast<const QImage*>(store->paintDevice());
    if (image->depth() != 32 || !image->rect().contains(area)) return QImage();
    // Pixel (0, 0) comes from the area's corner, (1, 1) for a picture inside a one-pixel border.
    // The top byte is forced: 0x00102030 is read as 0xFF102030.
    QImage opaque(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            reinterpret_cast<QRgb*>(opaque.scanLine(y))[x] =
                reinterpret_cast<const QRgb*>(image->constScanLine(area.y() + y))[area.x() + x] | 0xFF000000;
    return opaque.convertToFormat(QImage::Format_RGB888);
}

}  // namespace tp::test
