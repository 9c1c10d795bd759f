// The main window: picture area, status line, speed line and the menus,
// with every command. The emulation runs on this thread, from the event
// loop: a timer runs one frame, which returns at the point where its events
// belong, and the next frame is scheduled for the deadline the automatic
// speed leaves. Commands run between two frames.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>
#include <memory>
#include <span>

#include "frontend/FrameAlarm.h"
#include "frontend/MenuBar.h"
#include "frontend/Settings.h"
#include "machine/Emulator.h"
#include "sound/FluidSynthDevice.h"

class QDialog;
class QGridLayout;
class QSpacerItem;
class QLabel;

namespace tp {

class ScreenSurface;
class SmfRecorder;
class WavRecorder;
class ConsoleSoundOutput;

// The largest picture that fits in room with the console's pixel shape (8
// wide for 7 high) or square pixels.
QSize FullScreenPictureSize(QSize room, bool squarePixels);

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Settings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window; the first time, the start-up sequence runs first.
    void Open();
    // A menu item's command, as a click or its shortcut runs it.
    void Command(MenuId item, int index = 0);
    // Load ROM with a path given instead of the dialog's (the favourite and
    // the command line): romPath stays as it is.
    void LoadRomFrom(const QString& path);

    // The machine the window runs its games on, and all it does with it.
    Emulator& Emulation() { return emulator_; }
    MenuBar& Menus() { return *menus_; }
    // The console sound's device, once the option was on.
    ConsoleSoundOutput* SoundOutput() { return soundOutput_.get(); }
    ScreenSurface& Screen() { return *screen_; }
    QLabel& StatusLine() { return *statusLine_; }
    QLabel& SpeedLine() { return *speedLine_; }
    bool Loaded() const { return loaded_; }
    bool IsFullScreen() const { return fullScreen_; }
    // Frames being run on the call stack: 1 inside a frame, else 0.
    int FrameDepth() const { return frameDepth_; }
    // A next frame is due: the game runs and is not paused.
    bool FrameScheduled() const { return frameAlarm_.IsActive(); }

    // The speed timer's work, also run by tests with their own clock.
    void SpeedTick();

    // Main-window variables.
    int32_t menuBarHidden = 0;
    int32_t zoomItem = 0;
    int32_t frameSkipItem = 0;
    QString favouritePath;
    QString romPath;
    QString favouriteName;
    int32_t saveSlot = 0;
    int32_t statusTicks = 0;
    struct SpeedSample {
        int32_t frames = 0;
        int32_t rendered = 0;
        double time = 0;
    } speedSample;

    // The window's whole size, frame included where a window manager draws one.
    QSize OuterSize() const;

    // The status line; the speed timer clears it 36 ticks after the last message.
    // A text too long for the room left of the speed line ends in an ellipsis.
    void ShowStatusText(const QString& text);

signals:
    void statusShown(const QString& text);
    // A frame has run and returned; the next one is scheduled.
    void frameFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Start-up and shutdown.
    void Load();
    void InstallPlatformHooks();
    // One row per setting of the settings table: how the window applies it
    // and what it stores at exit.
    struct SettingUse {
        Setting setting;
        void (*apply)(MainWindow& window, const Settings& settings);
        void (*store)(const MainWindow& window, Settings& settings);
    };
    static std::span<const SettingUse> SettingUses();
    void UseGamepadSetting(const QString& gamepad);
    void StoreSettings();
    void ShutDown();
    // The session ends (logout) or the application quits some other way.
    void KeepWhatTheSessionEndLoses();
    void FitStatusLine();
    void SetOuterSize(int width, int height);
    void KeepOuterSize();
    void ApplyColours(bool full);
    static void SampleSecondJoypadHook(void* context, uint8_t (&buttons)[8], int32_t frameCount);
    static void SampleJoypadHook(void* context, uint8_t (&buttons)[8], int32_t frameCount);
    // At each frame the pads already open are read; the pad timer also looks
    // for new ones.
    void PollJoystick(bool findNewPads);

    // Game commands.
    QString AskRomPath();
    void LoadRom(bool fromDialog, const QString& givenPath);
    void FreeRom();
    void ResetGame();
    void PauseCommand();
    void SetPaused(bool paused);
    void ShowPausedSpeed();
    void DrawRestoredGame();
    void GameRunning();
    void NoGame();

    // The frames: one per timer shot.
    void ScheduleFrame();
    void RunScheduledFrame();
    void OpenFrameLog();

    // Speed commands.
    void AutoSpeedCommand();
    void FrameSkipCommand(int n);
    void ExecutionCommand(int n);
    void IdleDetection();
    void MakeItFast();

    // Slot, movie, view and favourite commands.
    void SelectSaveSlot(int n);
    void SaveStateCommand();
    void RestoreStateCommand();
    void SelectMovieSlot(int n);
    void RecordCommand();
    void PlayCommand();
    void SoundChannel(int n);
    void MuteCommand();
    void ZoomCommand(int n);
    void AddFavourite();
    void DeleteFavourite();
    void ShowFavourite(bool visible);
    void HideGui();
    void RestoreGui();
    void PlacePicture(int left, int width, int height);
    // The picture at (left, top) of the client area, the status line
    // statusInset pixels left of it.
    void ArrangePicture(int left, int top, QSize picture, int statusInset);

    // Recent games and screenshots (MainWindowFiles.cpp).
    void ShowRecentGames();
    void AddRecentGame(const QString& path);
    void LoadRecentGame(int n);
    void ScreenshotCommand();

    // Full screen (MainWindowFullScreen.cpp).
    void FullScreenCommand();
    void SetFullScreen(bool on);
    void SquarePixelsCommand();
    void PlaceFullScreenPicture();
    void resizeEvent(QResizeEvent* event) override;

    // Fast-forward and rewind (MainWindowTime.cpp).
    void ShowTimeKeys();
    bool TimeKey(int code, bool down);  // true: the key is a time key
    void SetFastForwarding(bool on);
    void SetRewinding(bool on);
    void RewindCommand();
    // The frame the timer runs: the next one, or one step back while the
    // rewind key is held.
    void RunFrameOrStepBack();

    // Pausing while another window is active.
    void PauseWhenInactiveCommand();
    void ActivationChanged(bool active);

    // Input.
    void KeyDown(int code);
    void KeyUp(int code);
    void ControlsCommand();
    void UseGamepadCommand();

    // "Console sound": the option, its output, and recording what is heard.
    void ConsoleSoundCommand();
    void UseConsoleSound(bool on);
    void SilenceConsoleSound();
    static void ConsoleSamples(void* context, const int16_t* samples, int32_t count);
    void WavRecordCommand();
    void FinishWavRecording(const QString& status = {});

    // Recording the music.
    void MidiRecordCommand();
    void FinishMidiRecording(const QString& status = {});
    static void TapMessage(uint32_t message, void* context);
    void MidiFrameDone();

    Settings& settings_;
    Emulator emulator_;
    const Machine& machine_ = emulator_.View();  // what the window reads
    MenuBar* menus_ = nullptr;
    ScreenSurface* screen_ = nullptr;
    QGridLayout* clientLayout_ = nullptr;
    QSpacerItem* statusInset_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* speedLine_ = nullptr;
    QTimer joystickTimer_;
    QTimer speedTimer_;
    FrameAlarm frameAlarm_;
    bool loaded_ = false;
    int frameDepth_ = 0;
    double lastFrameTime_ = -1;  // the time of day the last frame returned, for the speed line
    int commandDepth_ = 0;
    // Commands that arrived inside a frame (from a message box's own loop):
    // they run once it has returned.
    std::vector<std::pair<MenuId, int>> commandsAfterFrame_;
    double frameDeadline_ = 0;       // for the log
    std::FILE* frameLog_ = nullptr;  // TINPLATE_FRAME_LOG: when each frame was shown
    QString loadedRomPath_;  // the game on screen, for the favourite
    QPoint normalPosition_;  // where the window was before "Full"
    QSize outerSize_;        // the size the window is given, frame included
    QPointer<QDialog> keysDialog_;
    std::unique_ptr<SmfRecorder> midiRecorder_;
    FluidSynthDevice synthesizer_;  // the MIDI device the game plays through
    std::unique_ptr<ConsoleSoundOutput> soundOutput_;  // made when the option is first on
    std::unique_ptr<WavRecorder> wavRecorder_;
    QString wavFileName_;
    QString midiFileName_;
    QString statusText_;  // the status line's whole text, before any ellipsis
    QString soundNotice_;  // why the game is silent, until the first game has shown it
    QStringList recentGames_;  // most recent first
    bool fullScreen_ = false;
    QSize frameBeforeFullScreen_;  // the window manager's frame, width and height
    QTimer hidePointer_;          // the pointer goes after 2 s still in full screen
    bool pausedWhileInactive_ = false;
    bool rewinding_ = false;         // the rewind key is held
    // A game's first frame also looks for pads, as the pad timer does.
    bool findPadsAtNextFrame_ = false;
    bool rewindReachedEnd_ = false;  // and the ring has nothing further back  // the pause is the one inactivity made
};

}  // namespace tp
