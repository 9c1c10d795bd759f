// The main window: layout, the start-up sequence, the platform hooks, the
// status and speed lines, and shutdown. The commands are in MainWindowGame.cpp,
// MainWindowView.cpp, MainWindowInput.cpp and MainWindowMidi.cpp.
#include "frontend/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "cartridge/Banks.h"
#include "cartridge/Loader.h"
#include "frontend/Dialogs.h"
#include "frontend/Layout.h"
#include "frontend/ProgramInfo.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"
#include "frontend/SpeedDisplay.h"
#include "frontend/Joystick.h"
#include "machine/BatterySave.h"
#include "machine/FrameLoop.h"
#include "machine/GameStart.h"
#include "machine/Machine.h"
#include "machine/Movie.h"
#include "machine/Rewind.h"
#include "machine/SaveState.h"
#include "platform/Platform.h"
#include "ppu/Presentation.h"
#include "sound/ApuToMidi.h"
#include "sound/MidiOutput.h"
#include "sound/SmfRecorder.h"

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
      settings_(settings),
      machine_(std::make_unique<Machine>()) {
    theWindow = this;
    machine_->sound.midi.device = &synthesizer_;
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
    picScreen_ = new ScreenSurface(client);
    picScreen_->SetMachine(machine_.get());
    picScreen_->setGeometry(Px(240), Px(240), Px(3870), Px(3630));
    lbSpeed_ = MakeLine(client, Qt::AlignRight);
    lbSpeed_->setGeometry(Px(1260), Px(4005), Px(3030), Px(330));
    lblStatus_ = MakeLine(client, Qt::AlignLeft);
    lblStatus_->setGeometry(Px(90), Px(4080), Px(3135), Px(255));
    ApplyColours(false);
    connect(picScreen_, &ScreenSurface::rightButtonReleased, this,
            [this](QPoint at) { menus_->Submenu(MenuId::File)->popup(at); });

    move(Px(4050), Px(2460));
    SetOuterSize(Px(4335), Px(4365));
    qApp->installEventFilter(this);

    checkJoystick_.setInterval(10);
    connect(&checkJoystick_, &QTimer::timeout, this, &MainWindow::PollJoystick);
    hidePointer_.setSingleShot(true);
    connect(&hidePointer_, &QTimer::timeout, this, [this] {
        if (fullScreen_) setCursor(Qt::BlankCursor);
    });
    setAcceptDrops(true);
    // The desktop logging out may end the program without closing the
    // window: the game's battery save and the settings are written first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { KeepWhatTheSessionEndLoses(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { KeepWhatTheSessionEndLoses(); });
    timer1_.setInterval(467);
    connect(&timer1_, &QTimer::timeout, this, &MainWindow::SpeedTick);
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &MainWindow::RunScheduledFrame);
    OpenFrameLog();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The cached bitmap belongs to the picture area, which goes with the window.
    ReleaseBitmap(machine_->presentation);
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
    // The event loop runs between frames and keeps their time.
    machine_->frameLoop.eventsBetweenFrames = true;
    machine_->speed.callerWaits = true;
    SetClockSource(nullptr);  // the system's time of day, to the microsecond
    SetStatusHandler(WindowStatus);
    SetCaptionHandler(WindowCaption);
    SetCheckHandler(WindowCheck);
    machine_->joypad.sampler = SampleJoypadHook;
    machine_->joypad.samplerContext = this;
    // Joypad 2 is always plugged in: games read it as the console has it,
    // and movies record both joypads.
    machine_->joypad2.connected = true;
    machine_->joypad2.sampler = SampleSecondJoypadHook;
    machine_->joypad2.samplerContext = this;
    machine_->presentation.surface = picScreen_;
}

void MainWindow::Open() {
    if (!loaded_) Load();
    else show();
}

void MainWindow::Load() {
    loaded_ = true;
    InstallPlatformHooks();
    machine_->sound.soundOn = -1;
    OpenMidiOut(machine_->sound.midi);
    // Silent: the status line says why at the end of start-up and once more
    // when the first game has written its own lines; the terminal gets it
    // too.
    soundNotice_ = QString::fromStdString(machine_->sound.midi.openFailure);
    if (!soundNotice_.isEmpty()) std::fprintf(stderr, "tinplate: %s\n", qPrintable(soundNotice_));
    BuildSoundTables(machine_->sound);

    machine_->ppu.tileBased = false;
    machine_->speed.frameSkip = 1;
    machine_->frameLoop.cyclesPerLine = 114;
    machine_->speed.autoSpeed = true;
    menus_->SetChecked(MenuId::AutoSpeed, true);
    for (int n = 0; n < 4; ++n) menus_->SetChecked(MenuId::SoundChannel, true, n);

    ZoomCommand(settings_.Zoom());
    RomPath = settings_.RomPath();
    if (int skip = settings_.FrameSkip(); skip != -1) FrameSkipItem(skip);
    else AutoSpeedCommand();
    LoadInputSettings();

    favGameName = settings_.FavGame();
    ShowFavourite(!favGameName.isEmpty());
    recentGames_ = settings_.RecentGames();
    ShowRecentGames();
    ShowTimeKeys();
    EnableRewind(*machine_, true);
    menus_->SetChecked(MenuId::SquarePixels, settings_.Switch("SquarePixels", false));
    menus_->SetChecked(MenuId::PauseWhenInactive, settings_.Switch("PauseWhenInactive", true));
    favgamedir = settings_.FavGameDir();
    SetAccurateScroll(machine_->ppu, settings_.AccurateScroll());
    menus_->SetChecked(MenuId::AccurateScrolling, machine_->ppu.accurateScroll);

    setWindowTitle(ProgramCaption());
    SetPaused(false);
    show();

    LoadPalette(machine_->presentation);
    SelectSaveSlot(0);
    SelectMovieSlot(0);
    NoGame();
    if (!soundNotice_.isEmpty()) ShowStatusText(soundNotice_);

    OpenJoysticks();
    checkJoystick_.start();
    timer1_.start();
}

void MainWindow::SampleSecondJoypadHook(void*, uint8_t (&buttons)[8], int32_t) {
    SampleSecondJoypadFromSources(buttons);
}

void MainWindow::SampleJoypadHook(void* window, uint8_t (&buttons)[8], int32_t frameCount) {
    SampleJoypadFromSources(buttons, frameCount);
    static_cast<MainWindow*>(window)->MidiFrameDone();
}

namespace {

// The machine as a slot holds it, and what running it changes beyond that:
// the frame loop's counters and the sound registers, which no state keeps.
struct RunningMachine {
    Machine& m;
    std::vector<uint8_t> state = CaptureState(m);
    int32_t frames = m.frameLoop.frameCount, rendered = m.frameLoop.renderedFrames, budget = m.frameLoop.lineBudget;
    int32_t cycles = m.cpu.cycles, idleStart = m.cpu.idleStartLine, executed = m.cpu.executedCycles;
    int32_t nominal = m.cpu.nominalCycles;
    bool drawing = m.frameLoop.renderFrame, lineDue = m.frameLoop.restOfLine240Due, sprites = m.ppu.spriteWritten, sram = m.cartridge.prgRamEnabled;
    uint8_t op = m.cpu.opcode, apuOn = m.sound.enabledChannels;
    std::array<uint8_t, sizeof m.sound.registers> apu = std::to_array(m.sound.registers);
    std::array<int16_t, 4> written = std::to_array(m.sound.channelWritten);

    void Restore() const {
        RestoreState(m, state.data(), state.size());
        m.frameLoop.frameCount = frames;
        m.frameLoop.renderedFrames = rendered;
        m.frameLoop.lineBudget = budget;
        m.cpu.cycles = cycles;
        m.cpu.idleStartLine = idleStart;
        m.cpu.executedCycles = executed;
        m.cpu.nominalCycles = nominal;
        m.frameLoop.renderFrame = drawing;
        m.frameLoop.restOfLine240Due = lineDue;
        m.ppu.spriteWritten = sprites;
        m.cartridge.prgRamEnabled = sram;
        m.cpu.opcode = op;
        m.sound.enabledChannels = apuOn;
        std::copy(apu.begin(), apu.end(), m.sound.registers);
        std::copy(written.begin(), written.end(), m.sound.channelWritten);
    }
};

}  // namespace

void MainWindow::DrawRestoredGame() {
    // While paused no frame runs, and a restored game would show the old
    // picture until it goes on. So the restored game runs up to its next
    // picture with nothing reaching the player (no sound, no input, no
    // events, no waiting) and is then put back as it was restored: the
    // picture is the one the game goes on from.
    Machine& m = *machine_;
    const RunningMachine restored{m};
    // The regulation as it stands, a wait due at the next frame included.
    const SpeedRegulation speed = m.speed;
    const int16_t sound = m.sound.soundOn;
    m.speed.autoSpeed = false;
    m.speed.holdFrameRate = false;
    m.speed.frameSkip = 1;
    m.speed.waitDue = false;
    m.sound.soundOn = 0;
    m.frameLoop.paused = false;
    m.joypad.sampler = nullptr;
    m.joypad2.sampler = nullptr;
    // A state saved during a frame's line 240 (F5 while the game runs) first
    // finishes that line; the whole next frame makes the picture.
    const bool withinAFrame = m.ppu.scanline > 0 && m.ppu.scanline <= 240;
    RunFrame(m);
    if (withinAFrame) RunFrame(m);
    m.joypad.sampler = SampleJoypadHook;
    m.joypad2.sampler = SampleSecondJoypadHook;
    restored.Restore();
    m.speed = speed;
    m.sound.soundOn = sound;
    m.frameLoop.paused = true;
}

// ---- Status and speed lines ----

void MainWindow::ShowStatusText(const QString& text) {
    statusText_ = text;
    FitStatusLine();
    statusTicks = 36;
    lblStatus_->repaint();
    emit statusShown(text);
}

void MainWindow::FitStatusLine() {
    // The two lines share the row under the picture, the speed line's text
    // right-aligned at its end: the status line ends a little before it.
    int room = lblStatus_->contentsRect().width();
    if (const QString speed = lbSpeed_->text(); !speed.isEmpty()) {
        const int speedLeft = lbSpeed_->x() + lbSpeed_->contentsRect().right() + 1 -
                              lbSpeed_->fontMetrics().horizontalAdvance(speed);
        room = std::min(room, speedLeft - Px(90) - lblStatus_->x() - lblStatus_->contentsRect().left());
    }
    const QString shown = lblStatus_->fontMetrics().elidedText(statusText_, Qt::ElideRight, std::max(room, 0));
    if (shown != lblStatus_->text()) lblStatus_->setText(shown);
}

void MainWindow::SpeedTick() {
    statusTicks -= 1;
    if (statusTicks == 0) {
        statusText_.clear();
        lblStatus_->clear();
    }
    Machine& m = *machine_;
    const std::string execution =
        ExecutionText(m.frameLoop.cyclesPerLine, m.cpu.idleDetection, m.cpu.executedCycles, m.cpu.nominalCycles);
    m.cpu.executedCycles = 0;
    m.cpu.nominalCycles = 0;
    const double now = SecondsSinceMidnight();
    if (m.frameLoop.paused && m.frameLoop.running) ShowPausedSpeed();
    else if (auto line = SpeedLineText(m.frameLoop.frameCount, m.frameLoop.renderedFrames, now, speedSample.frames,
                                       speedSample.rendered, speedSample.time, execution))
        lbSpeed_->setText(QString::fromStdString(*line));
    FitStatusLine();
    speedSample = {m.frameLoop.frameCount, m.frameLoop.renderedFrames, now};
}

void MainWindow::ShowPausedSpeed() {
    lbSpeed_->setText("Paused");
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
    QPalette picture = picScreen_->palette();
    picture.setColor(QPalette::Window, frame);
    picScreen_->setPalette(picture);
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

void MainWindow::StoreSettings() {
    StoreInputSettings();
    settings_.StoreExitSettings(zIndex, RomPath, menus_->Checked(MenuId::AutoSpeed) ? -1 : FSIndex, keyA, keyB,
                                keySelect, keyStart, QString::fromStdString(gamepadSetting),
                                machine_->ppu.accurateScroll);
}

void MainWindow::KeepWhatTheSessionEndLoses() {
    if (!loaded_) return;
    WriteBatterySave(*machine_);
    StoreSettings();
}

void MainWindow::ShutDown() {
    // No frame runs after this; the event loop ends once the window has closed.
    frameTimer_.stop();
    StoreSettings();
    machine_->frameLoop.running = false;
    EndAnyMovie(*machine_);
    FinishMidiRecording();
    CloseMidiOut(machine_->sound.midi);
    ReleaseBitmap(machine_->presentation);
    CloseJoysticks();
    ReleaseGameMemory(*machine_);
    checkJoystick_.stop();
    timer1_.stop();
    std::fflush(nullptr);
}

// ---- Frames ----

void MainWindow::OpenFrameLog() {
    // One line per frame shown: the steady clock in seconds, for measuring
    // the frame-to-frame interval.
    const QByteArray path = qgetenv("TINPLATE_FRAME_LOG");
    if (!path.isEmpty()) frameLog_ = std::fopen(path.constData(), "w");
}

void MainWindow::ScheduleFrame() {
    // A command or a frame under way schedules the next frame as it ends.
    if (commandDepth_ > 0 || frameDepth_ > 0) return;
    const Machine& m = *machine_;
    // A pause stops the frames once the frame's line has been finished.
    if (!m.frameLoop.running || (m.frameLoop.paused && !m.frameLoop.restOfLine240Due)) {
        frameTimer_.stop();
        return;
    }
    int delay = 0;
    // Rewound as far as it goes: the picture stays, the game waits for the key's release.
    if (rewinding_ && rewindReachedEnd_) delay = 16;
    if (m.speed.waitDue && !m.frameLoop.paused) {
        // The timer wakes within the millisecond before the deadline; the
        // frame sleeps the rest.
        const double ahead = m.speed.waitUntil - SteadySeconds();
        if (ahead > 0) delay = static_cast<int>(ahead * 1000.0);
    }
    frameTimer_.start(delay);
}

void MainWindow::RunScheduledFrame() {
    if (commandDepth_ > 0 || frameDepth_ > 0) return;
    Machine& m = *machine_;
    if (!m.frameLoop.running) return;
    const int32_t rendered = m.frameLoop.renderedFrames;
    ++frameDepth_;
    RunFrameOrStepBack();
    --frameDepth_;
    if (frameLog_ && m.frameLoop.renderedFrames != rendered) std::fprintf(frameLog_, "%.6f\n", SteadySeconds());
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
