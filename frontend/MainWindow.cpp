// The main window: layout, the start-up sequence, the platform hooks, the
// status and speed lines, and shutdown. The commands are in MainWindowGame.cpp,
// MainWindowView.cpp, MainWindowInput.cpp and MainWindowMidi.cpp.
#include "frontend/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "frontend/ConsoleSoundOutput.h"
#include "frontend/Dialogs.h"
#include "frontend/Layout.h"
#include "frontend/RecentGames.h"
#include "frontend/ProgramInfo.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"
#include "frontend/SpeedDisplay.h"
#include "frontend/Joystick.h"
#include "machine/Machine.h"
#include "platform/Platform.h"
#include "sound/SmfRecorder.h"
#include "sound/WavRecorder.h"

namespace tp {

namespace {

// The hooks of the platform layer are plain functions; they reach the one
// main window through this.
MainWindow* theWindow = nullptr;

void WindowMessage(const std::string& text, MessageIcon icon, const std::string& title) {
    QWidget* parent = theWindow && theWindow->isVisible() ? theWindow : nullptr;
    ShowMessageBox(parent, QString::fromStdString(text), icon, QString::fromStdString(title));
}

void WindowStatus(const std::string& text) {
    if (theWindow) theWindow->ShowStatusText(QString::fromStdString(text));
}

void WindowCaption(MenuItem item, const std::string& caption) {
    if (!theWindow) return;
    const MenuId menu = item == MenuItem::PlayMovie ? MenuId::PlayMovie : MenuId::RecordMovie;
    if (item != MenuItem::AutoSpeed) theWindow->Menus().SetCaption(menu, QString::fromStdString(caption));
}

void WindowCheck(MenuItem item, bool checked) {
    if (!theWindow || item != MenuItem::AutoSpeed) return;
    theWindow->Menus().SetChecked(MenuId::AutoSpeed, checked);
    if (checked) theWindow->Menus().CheckOnly(MenuId::FrameSkip, -1);
}

QLabel* MakeLine(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

}  // namespace

MainWindow::MainWindow(Settings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
    theWindow = this;
    emulator_.UseMidiDevice(&synthesizer_);
    menus_ = new MenuBar(menuBar());
    connect(menus_, &MenuBar::chosen, this, &MainWindow::Command, Qt::QueuedConnection);
    // Shortcuts keep working while the menu bar is hidden.
    for (int i = 0; i < static_cast<int>(MenuId::Count); ++i)
        for (int index = 0; index < menus_->GroupSize(static_cast<MenuId>(i)); ++index)
            if (QAction* action = menus_->Action(static_cast<MenuId>(i), index); !action->shortcut().isEmpty())
                addAction(action);

    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    client->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(client);
    screen_ = new ScreenSurface(client);
    screen_->SetEmulator(&emulator_);
    speedLine_ = MakeLine(client, Qt::AlignRight);
    speedLine_->setFixedSize(Px(3030), Px(330));
    statusLine_ = MakeLine(client, Qt::AlignLeft);
    statusLine_->setFixedSize(Px(3135), Px(255));
    // The picture, and under it one row for both lines: the status line
    // starts a little left of the picture, the speed line ends with it.
    // The last row and column take whatever room is left over.
    clientLayout_ = new QGridLayout(client);
    clientLayout_->setHorizontalSpacing(0);
    clientLayout_->setVerticalSpacing(Px(60));
    statusInset_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    clientLayout_->addItem(statusInset_, 0, 0);
    clientLayout_->addWidget(screen_, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    clientLayout_->addWidget(statusLine_, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    clientLayout_->addWidget(speedLine_, 1, 0, 1, 2, Qt::AlignRight | Qt::AlignTop);
    clientLayout_->setRowStretch(2, 1);
    clientLayout_->setColumnStretch(2, 1);
    ArrangePicture(Px(240), Px(240), QSize(Px(3870), Px(3630)), Px(150));
    // The window's size is the zoom's (SetOuterSize) or the screen's: the
    // layouts only place what is in it, and a full-screen arrangement's
    // minimum never holds the window at that size as it returns.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    ApplyColours(false);
    connect(screen_, &ScreenSurface::rightButtonReleased, this,
            [this](QPoint at) { menus_->Submenu(MenuId::File)->popup(at); });

    move(Px(4050), Px(2460));
    SetOuterSize(Px(4335), Px(4365));
    qApp->installEventFilter(this);

    // Each frame reads the pads just before it runs (RunScheduledFrame); the
    // timer only notices pads plugged in or pulled out between games and
    // while paused, so it need not wake the window a hundred times a second.
    joystickTimer_.setInterval(250);
    connect(&joystickTimer_, &QTimer::timeout, this, [this] { PollJoystick(true); });
    hidePointer_.setSingleShot(true);
    connect(&hidePointer_, &QTimer::timeout, this, [this] {
        if (fullScreen_) setCursor(Qt::BlankCursor);
    });
    setAcceptDrops(true);
    // The desktop logging out may end the program without closing the
    // window: the game's battery save and the settings are written first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { KeepWhatTheSessionEndLoses(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { KeepWhatTheSessionEndLoses(); });
    speedTimer_.setInterval(467);
    connect(&speedTimer_, &QTimer::timeout, this, &MainWindow::SpeedTick);
    connect(&frameAlarm_, &FrameAlarm::rang, this, &MainWindow::RunScheduledFrame);
    OpenFrameLog();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The cached bitmap belongs to the picture area, which goes with the window.
    emulator_.ReleasePicture();
    CloseJoysticks();
    SetMessageHandler(nullptr);
    SetStatusHandler(nullptr);
    SetCaptionHandler(nullptr);
    SetCheckHandler(nullptr);
    if (frameLog_) std::fclose(frameLog_);
    if (theWindow == this) theWindow = nullptr;
}

void MainWindow::InstallPlatformHooks() {
    SetMessageHandler(WindowMessage);
    SetClockSource(nullptr);  // the system's time of day, to the microsecond
    SetStatusHandler(WindowStatus);
    SetCaptionHandler(WindowCaption);
    SetCheckHandler(WindowCheck);
    // The event loop runs between frames and keeps their time.
    emulator_.ConnectWindow(screen_, SampleJoypadHook, this);
    // Joypad 2 is always plugged in: games read it as the console has it,
    // and movies record both joypads.
    emulator_.ConnectSecondJoypad(SampleSecondJoypadHook, this);
}

void MainWindow::Open() {
    if (!loaded_) Load();
    else show();
}

void MainWindow::Load() {
    loaded_ = true;
    InstallPlatformHooks();
    // Silent: the status line says why at the end of start-up and once more
    // when the first game has written its own lines; the terminal gets it
    // too.
    soundNotice_ = QString::fromStdString(emulator_.OpenSound());
    if (!soundNotice_.isEmpty()) std::fprintf(stderr, "tinplate: %s\n", qPrintable(soundNotice_));

    // The machine starts with the line renderer, every frame, 100 %
    // execution and automatic speed.
    menus_->SetChecked(MenuId::AutoSpeed, true);
    for (int n = 0; n < 5; ++n) menus_->SetChecked(MenuId::SoundChannel, true, n);
    emulator_.ConnectConsoleSound(ConsoleSamples, this);

    for (const SettingUse& use : SettingUses())
        if (use.apply) use.apply(*this, settings_);
    ShowTimeKeys();
    emulator_.EnableRewind(true);

    setWindowTitle(ProgramCaption());
    SetPaused(false);
    show();

    emulator_.LoadPalette();
    SelectSaveSlot(0);
    SelectMovieSlot(0);
    NoGame();
    if (!soundNotice_.isEmpty()) ShowStatusText(soundNotice_);

    OpenJoysticks();
    joystickTimer_.start();
    speedTimer_.start();
}

void MainWindow::SampleSecondJoypadHook(void*, uint8_t (&buttons)[8], int32_t) {
    SampleSecondJoypadFromSources(buttons);
}

void MainWindow::SampleJoypadHook(void* window, uint8_t (&buttons)[8], int32_t frameCount) {
    SampleJoypadFromSources(buttons, frameCount);
    static_cast<MainWindow*>(window)->MidiFrameDone();
}

// ---- Status and speed lines ----

void MainWindow::ShowStatusText(const QString& text) {
    statusText_ = text;
    FitStatusLine();
    statusTicks = 36;
    statusLine_->repaint();
    emit statusShown(text);
}

void MainWindow::FitStatusLine() {
    // The two lines share the row under the picture, the speed line's text
    // right-aligned at its end: the status line ends a little before it.
    int room = statusLine_->contentsRect().width();
    if (const QString speed = speedLine_->text(); !speed.isEmpty()) {
        const int speedLeft = speedLine_->x() + speedLine_->contentsRect().right() + 1 -
                              speedLine_->fontMetrics().horizontalAdvance(speed);
        room = std::min(room, speedLeft - Px(90) - statusLine_->x() - statusLine_->contentsRect().left());
    }
    const QString shown = statusLine_->fontMetrics().elidedText(statusText_, Qt::ElideRight, std::max(room, 0));
    if (shown != statusLine_->text()) statusLine_->setText(shown);
}

namespace {
// Longer than any frame's gap at 60 fps, shorter than the speed line's tick.
constexpr double kFrameHeldUp = 0.1;
}  // namespace

void MainWindow::SpeedTick() {
    statusTicks -= 1;
    if (statusTicks == 0) {
        statusText_.clear();
        statusLine_->clear();
    }
    const Machine& m = machine_;
    const Emulator::CycleSums cycles = emulator_.TakeCycleSums();
    const std::string execution =
        ExecutionText(m.frameLoop.cyclesPerLine, m.cpu.idleDetection, cycles.executed, cycles.nominal);
    // Frames are counted up to the last one that ran, at the time it
    // returned: a tick falls anywhere between two frames, and timed by
    // itself it would count 28 or 29 frames in the same span.
    // Frames held up (a dialog open) count from the time of day, so the line
    // falls to 0 fps as it did.
    const double timeOfDay = SecondsSinceMidnight();
    const bool framesRun = m.frameLoop.running && !m.frameLoop.paused && lastFrameTime_ >= 0 &&
                           timeOfDay - lastFrameTime_ >= 0 && timeOfDay - lastFrameTime_ < kFrameHeldUp;
    const double now = framesRun ? lastFrameTime_ : timeOfDay;
    if (m.frameLoop.paused && m.frameLoop.running) ShowPausedSpeed();
    else if (auto line = SpeedLineText(m.frameLoop.frameCount, m.frameLoop.renderedFrames, now, speedSample.frames,
                                       speedSample.rendered, speedSample.time, execution))
        speedLine_->setText(QString::fromStdString(*line));
    FitStatusLine();
    speedSample = {m.frameLoop.frameCount, m.frameLoop.renderedFrames, now};
}

void MainWindow::ShowPausedSpeed() {
    speedLine_->setText("Paused");
    FitStatusLine();
}

// ---- Geometry ----

void MainWindow::SetOuterSize(int width, int height) {
    // The sizes are the whole window's, frame included where a window
    // manager draws one; the frame is known once the window shows, so the
    // size is applied again then.
    outerSize_ = QSize(width, height);
    const QSize frame = frameGeometry().size() - geometry().size();
    setFixedSize(width - frame.width(), height - frame.height());
}

void MainWindow::KeepOuterSize() {
    if (!isMaximized() && outerSize_.isValid() && OuterSize() != outerSize_)
        SetOuterSize(outerSize_.width(), outerSize_.height());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    KeepOuterSize();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    KeepOuterSize();
}

QSize MainWindow::OuterSize() const { return frameGeometry().size(); }

void MainWindow::ApplyColours(bool full) {
    // The desktop's own colours: a dark frame colour behind the picture (and
    // around it when full), the light face of controls around it otherwise.
    const QPalette system = QApplication::palette();
    const QColor frame = system.color(QPalette::Shadow);
    QPalette colours = centralWidget()->palette();
    colours.setColor(QPalette::Window, full ? frame : system.color(QPalette::Button));
    colours.setColor(QPalette::WindowText, system.color(full ? QPalette::HighlightedText : QPalette::WindowText));
    centralWidget()->setPalette(colours);
    QPalette picture = screen_->palette();
    picture.setColor(QPalette::Window, frame);
    screen_->setPalette(picture);
}

// ---- Shutdown ----

void MainWindow::closeEvent(QCloseEvent* event) {
    if (frameDepth_ > 0) {
        // A message box of the frame is open: the window closes once the frame returns.
        event->ignore();
        commandsAfterFrame_.emplace_back(MenuId::Exit, 0);
        return;
    }
    setWindowTitle("Unloading...");
    ShutDown();
    event->accept();
    // The program ends with this window, whatever dialog is still open.
    QCoreApplication::exit(0);
}

// How each setting of the table is used: applied at start-up in this
// order, and stored at exit (the favourite is stored as it changes).
std::span<const MainWindow::SettingUse> MainWindow::SettingUses() {
    static const SettingUse kUses[] = {
        {Setting::Zoom, [](MainWindow& w, const Settings& s) { w.ZoomCommand(s.Integer(Setting::Zoom)); },
         [](const MainWindow& w, Settings& s) { s.Store(Setting::Zoom, w.zoomItem); }},
        {Setting::RomPath, [](MainWindow& w, const Settings& s) { w.romPath = s.Text(Setting::RomPath); },
         [](const MainWindow& w, Settings& s) { s.Store(Setting::RomPath, w.romPath); }},
        {Setting::FrameSkip,
         [](MainWindow& w, const Settings& s) {
             if (const int skip = s.Integer(Setting::FrameSkip); skip != -1) w.FrameSkipCommand(skip);
             else w.AutoSpeedCommand();
         },
         [](const MainWindow& w, Settings& s) {
             s.Store(Setting::FrameSkip, w.menus_->Checked(MenuId::AutoSpeed) ? -1 : w.frameSkipItem);
         }},
        {Setting::KeyA, [](MainWindow&, const Settings& s) { keyA = s.Integer(Setting::KeyA); },
         [](const MainWindow&, Settings& s) { s.Store(Setting::KeyA, keyA); }},
        {Setting::KeyB, [](MainWindow&, const Settings& s) { keyB = s.Integer(Setting::KeyB); },
         [](const MainWindow&, Settings& s) { s.Store(Setting::KeyB, keyB); }},
        {Setting::KeySelect, [](MainWindow&, const Settings& s) { keySelect = s.Integer(Setting::KeySelect); },
         [](const MainWindow&, Settings& s) { s.Store(Setting::KeySelect, keySelect); }},
        {Setting::KeyStart, [](MainWindow&, const Settings& s) { keyStart = s.Integer(Setting::KeyStart); },
         [](const MainWindow&, Settings& s) { s.Store(Setting::KeyStart, keyStart); }},
        {Setting::Gamepad, [](MainWindow& w, const Settings& s) { w.UseGamepadSetting(s.Text(Setting::Gamepad)); },
         [](const MainWindow&, Settings& s) { s.Store(Setting::Gamepad, QString::fromStdString(gamepadSetting)); }},
        {Setting::FavGame,
         [](MainWindow& w, const Settings& s) {
             w.favouriteName = s.Text(Setting::FavGame);
             w.ShowFavourite(!w.favouriteName.isEmpty());
         },
         nullptr},
        {Setting::FavGameDir, [](MainWindow& w, const Settings& s) { w.favouritePath = s.Text(Setting::FavGameDir); },
         nullptr},
        {Setting::Accurate,
         [](MainWindow& w, const Settings& s) {
             w.emulator_.SetAccurateEmulation(s.Switch(Setting::Accurate));
             w.menus_->SetChecked(MenuId::AccurateEmulation, AccurateEmulation(w.machine_));
         },
         [](const MainWindow& w, Settings& s) { s.StoreSwitch(Setting::Accurate, AccurateEmulation(w.machine_)); }},
#define TINPLATE_KEY_USE(setting, key)                                            \
    {Setting::setting, [](MainWindow&, const Settings& s) { key = s.Integer(Setting::setting); }, \
     [](const MainWindow&, Settings& s) { s.Store(Setting::setting, key); }}
        TINPLATE_KEY_USE(KeyUp, keyUp),
        TINPLATE_KEY_USE(KeyDown, keyDown),
        TINPLATE_KEY_USE(KeyLeft, keyLeft),
        TINPLATE_KEY_USE(KeyRight, keyRight),
        TINPLATE_KEY_USE(Key2A, player2Keys[kButtonA]),
        TINPLATE_KEY_USE(Key2B, player2Keys[kButtonB]),
        TINPLATE_KEY_USE(Key2Select, player2Keys[kButtonSelect]),
        TINPLATE_KEY_USE(Key2Start, player2Keys[kButtonStart]),
        TINPLATE_KEY_USE(Key2Up, player2Keys[kButtonUp]),
        TINPLATE_KEY_USE(Key2Down, player2Keys[kButtonDown]),
        TINPLATE_KEY_USE(Key2Left, player2Keys[kButtonLeft]),
        TINPLATE_KEY_USE(Key2Right, player2Keys[kButtonRight]),
        TINPLATE_KEY_USE(KeyFastForward, fastForwardKey),
        TINPLATE_KEY_USE(KeyRewind, rewindKey),
#undef TINPLATE_KEY_USE
        {Setting::SquarePixels,
         [](MainWindow& w, const Settings& s) {
             w.menus_->SetChecked(MenuId::SquarePixels, s.Switch(Setting::SquarePixels));
         },
         [](const MainWindow& w, Settings& s) {
             s.StoreSwitch(Setting::SquarePixels, w.menus_->Checked(MenuId::SquarePixels));
         }},
        {Setting::PauseWhenInactive,
         [](MainWindow& w, const Settings& s) {
             w.menus_->SetChecked(MenuId::PauseWhenInactive, s.Switch(Setting::PauseWhenInactive));
         },
         [](const MainWindow& w, Settings& s) {
             s.StoreSwitch(Setting::PauseWhenInactive, w.menus_->Checked(MenuId::PauseWhenInactive));
         }},
        // Recent2 to Recent10 go with this row: the list is read and stored whole.
        {Setting::Recent1,
         [](MainWindow& w, const Settings& s) {
             w.recentGames_ = RecentGamesOf(s);
             w.ShowRecentGames();
         },
         [](const MainWindow& w, Settings& s) { StoreRecentGames(s, w.recentGames_); }},
        {Setting::ConsoleSound, [](MainWindow& w, const Settings& s) { w.UseConsoleSound(s.Switch(Setting::ConsoleSound)); },
         [](const MainWindow& w, Settings& s) { s.StoreSwitch(Setting::ConsoleSound, w.machine_.sound.consoleSound); }},
    };
    return kUses;
}

void MainWindow::StoreSettings() {
    for (const SettingUse& use : SettingUses())
        if (use.store) use.store(*this, settings_);
    settings_.Sync();
}

void MainWindow::KeepWhatTheSessionEndLoses() {
    if (!loaded_) return;
    emulator_.WriteBatterySave();
    StoreSettings();
}

void MainWindow::ShutDown() {
    // No frame runs after this; the event loop ends once the window has closed.
    frameAlarm_.Stop();
    StoreSettings();
    FinishMidiRecording();
    FinishWavRecording();
    emulator_.FreeGame();
    emulator_.CloseSound();
    soundOutput_.reset();
    emulator_.ReleasePicture();
    CloseJoysticks();
    joystickTimer_.stop();
    speedTimer_.stop();
    std::fflush(nullptr);
}

// ---- Frames ----

void MainWindow::OpenFrameLog() {
    // One line per frame shown, for measuring the frame-to-frame interval:
    // the steady clock in seconds when it was shown, when the timer woke
    // the window for it, and the deadline it was scheduled for.
    const QByteArray path = qgetenv("TINPLATE_FRAME_LOG");
    if (path.isEmpty()) return;
    frameLog_ = std::fopen(path.constData(), "w");
    // Each line at once: a measurement ended by a signal keeps every frame.
    if (frameLog_) std::setvbuf(frameLog_, nullptr, _IOLBF, 0);
}

void MainWindow::ScheduleFrame() {
    // A command or a frame under way schedules the next frame as it ends.
    if (commandDepth_ > 0 || frameDepth_ > 0) return;
    const Machine& m = machine_;
    // A pause stops the frames once the frame's line has been finished.
    if (!m.frameLoop.running || (m.frameLoop.paused && !m.frameLoop.restOfLine240Due)) {
        frameAlarm_.Stop();
        return;
    }
    // Rewound as far as it goes: the picture stays until the key is let go.
    if (rewinding_ && rewindReachedEnd_) {
        frameAlarm_.Start(0.016);
        return;
    }
    // One wake-up, at the deadline; should the alarm ring early, the frame
    // sleeps the rest itself.
    const double wait = emulator_.SecondsToNextFrame();
    frameDeadline_ = SteadySeconds() + wait;
    frameAlarm_.Start(wait);
}

void MainWindow::RunScheduledFrame() {
    if (commandDepth_ > 0 || frameDepth_ > 0) return;
    const Machine& m = machine_;
    if (!m.frameLoop.running) return;
    const int32_t rendered = m.frameLoop.renderedFrames;
    const double woken = SteadySeconds();
    PollJoystick(std::exchange(findPadsAtNextFrame_, false));
    ++frameDepth_;
    RunFrameOrStepBack();
    --frameDepth_;
    lastFrameTime_ = SecondsSinceMidnight();
    if (frameLog_ && m.frameLoop.renderedFrames != rendered)
        std::fprintf(frameLog_, "%.6f %.6f %.6f\n", SteadySeconds(), woken, frameDeadline_);
    for (auto pending = std::exchange(commandsAfterFrame_, {}); const auto& [item, index] : pending)
        Command(item, index);
    // What the signal's receivers do is a command between frames; the next
    // frame is scheduled again once they have all run.
    ScheduleFrame();
    ++commandDepth_;
    emit frameFinished();
    --commandDepth_;
    ScheduleFrame();
}

}  // namespace tp
