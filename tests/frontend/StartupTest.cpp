// Start-up and shutdown of the main window: what the settings bring, what
// exit stores, the splash window and a game named on the command line.
#include <QApplication>
#include <QDir>
#include <QLabel>

#include "WindowTest.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Settings.h"
#include "frontend/Startup.h"
#include "frontend/MainWindow.h"
#include "frontend/SplashScreen.h"
#include "frontend/Joystick.h"
#include "sound/FluidSynthDevice.h"
#include "sound/MidiOutput.h"

namespace tp::test {
namespace {

using Startup = WindowTest;

// Starts the real main window on a settings file of the test's own and follows the values round:
// from the file into the menus, the emulator and the key codes, and at the close back into the
// file. Most tests open the window in one go; those that need something in place beforehand make
// it first and open it later, directly or through the splash window. Games are run either by the
// fixture's helpers or, where the end of the program itself is checked, by the application's event
// loop.
TEST_F(Startup, FirstRunWithAnEmptyStore) {
    MainWindow& w = OpenWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Tinplate v1.4");
    EXPECT_EQ(w.zoomItem, 0);
    // The picture is 256 by 240, so the area is two pixels larger each way.
    EXPECT_EQ(w.Screen().size(), QSize(258, 242)) << "zoom 1x";
    EXPECT_EQ(w.OuterSize(), QSize(296, 338));
    EXPECT_EQ(w.romPath, QDir::homePath());
    EXPECT_TRUE(Menus().Checked(MenuId::AutoSpeed));
    EXPECT_TRUE(Emulation().speed.autoSpeed);
    EXPECT_EQ(Emulation().speed.frameSkip, 1);
    EXPECT_EQ(Emulation().frameLoop.cyclesPerLine, 114);
    EXPECT_EQ((std::vector<int32_t>{keyA, keyB, keySelect, keyStart}), (std::vector<int32_t>{88, 90, 67, 86}));
    EXPECT_TRUE(Menus().Checked(MenuId::UseGamepad)) << "the default \"Gamepad\" is 0, the joystick";
    EXPECT_FALSE(Menus().Action(MenuId::Favourite)->isVisible());
    EXPECT_FALSE(Menus().Action(MenuId::FavouriteSeparator)->isVisible());
    EXPECT_EQ(Status(), "Movie slot is 0");
    EXPECT_TRUE(Menus().Checked(MenuId::SaveSlot, 0));
    EXPECT_TRUE(Menus().Checked(MenuId::MovieSlot, 0));
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(Menus().Checked(MenuId::SoundChannel, n));
    for (MenuId item : {MenuId::SaveState, MenuId::RestoreState, MenuId::RecordMovie, MenuId::PlayMovie, MenuId::Pause,
                      MenuId::Reset})
        EXPECT_FALSE(Menus().Action(item)->isEnabled()) << Menus().Name(item);
    // This field is -1 while the output is open and 0 when it is closed or could not be opened, so
    // it is compared as a number and not with true.
    EXPECT_EQ(Emulation().sound.midi.open, -1) << "the MIDI output opens at start-up";
    EXPECT_TRUE(messages.empty());
}

// No sound output or no SoundFont: the game starts silent, no box stands in
// its way, and the status line says why, over start-up's and the first
// game's own lines.
TEST_F(Startup, ASilentStartSaysWhyInTheStatusLine) {
    FluidSynthDevice::Options options = FluidSynthDevice::DefaultOptions();
    // The file is named in the test's own folder and never made, so opening fails whatever
    // SoundFonts the machine has.
    options.soundFonts = {dir.File("absent.sf2")};
    FluidSynthDevice synth(options);
    const QString notice = QString::fromStdString("No sound: no SoundFont at " + dir.File("absent.sf2"));
    MainWindow& w = MakeWindow();
    // The device has to be in place before Open, because the MIDI output is opened there; hence
    // the window is made and opened in two steps.
    w.Emulation().UseMidiDevice(&synth);
    w.Open();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Emulation().sound.midi.open, 0);
    EXPECT_EQ(statusHistory.last(), notice) << "the line's last text, which it may cut short";
    const QString demo = QString(TP_BIN_DIR) + "/demo.nes";
    // Start-up has already put the notice in the history, so it is cleared to show that the first
    // game's own lines are followed by it once more.
    statusHistory.clear();
    PlayGame(demo, [](int step) { return step == 2; });
    EXPECT_EQ(statusHistory.mid(0, 3), (QStringList{"demo loaded", "demo initialized", notice}));
    statusHistory.clear();
    PlayGame(demo, [](int step) { return step == 2; });
    EXPECT_FALSE(statusHistory.contains(notice)) << "said once a run";
    // The synthesizer is a local and would be destroyed at the end of this test, before the
    // fixture lets go of the window, so the window is released by hand.
    window.reset();  // before the synthesizer it plays on
}

TEST_F(Startup, StoredValuesAreApplied) {
    WriteSettings(
        "[StartUp]\nZoom=1\nRomPath=/roms\nFrameSkip=3\nKeyA=32\nKeyB=13\nKeySelect=16\nKeyStart=17\n"
        "Gamepad=1\nfavGame=Tinplate Quest\nfavgamedir=/roms/Tinplate Quest.nes\n");
    MainWindow& w = OpenWindow();
    EXPECT_EQ(w.zoomItem, 1);
    EXPECT_EQ(w.Screen().size(), QSize(345, 323));
    EXPECT_EQ(w.romPath, "/roms");
    EXPECT_FALSE(Menus().Checked(MenuId::AutoSpeed));
    EXPECT_TRUE(Menus().Checked(MenuId::FrameSkip, 3));
    EXPECT_FALSE(Emulation().speed.autoSpeed);
    // The emulator holds the menu item's number plus one: item 3 gives 4.
    EXPECT_EQ(Emulation().speed.frameSkip, 4);
    EXPECT_EQ((std::vector<int32_t>{keyA, keyB, keySelect, keyStart}), (std::vector<int32_t>{32, 13, 16, 17}));
    // The stored value runs against the menu's check mark: 0 is the joystick and 1 the keyboard,
    // so a 1 leaves "UseGamepad" unchecked.
    EXPECT_FALSE(Menus().Checked(MenuId::UseGamepad));
    EXPECT_FALSE(GamepadIsSource());
    EXPECT_TRUE(Menus().Action(MenuId::Favourite)->isVisible());
    EXPECT_TRUE(Menus().Action(MenuId::FavouriteSeparator)->isVisible());
    EXPECT_EQ(Menus().Caption(MenuId::Favourite), "Tinplate Quest");
    EXPECT_EQ(w.favouritePath, "/roms/Tinplate Quest.nes");
}

TEST_F(Startup, AnUnknownGamepadValueSelectsTheKeyboardAndIsKeptAtExit) {
    WriteSettings("[Startup]\ngamepad=7\n");
    OpenWindow();
    EXPECT_FALSE(Menus().Checked(MenuId::UseGamepad));
    EXPECT_FALSE(GamepadIsSource());
    Click(MenuId::Exit);
    // Compared as text, since the value has to go back just as it was read although the program
    // has no use for a 7.
    EXPECT_EQ(StoredSettings().Text(Setting::Gamepad), "7");

    // Toggled twice, it is the joystick's "0" again.
    OpenWindow();
    // One click goes from the keyboard to the joystick, and from then on exit stores "0" in place
    // of the 7.
    Click(MenuId::UseGamepad);
    EXPECT_TRUE(Menus().Checked(MenuId::UseGamepad));
    EXPECT_TRUE(GamepadIsSource());
    Click(MenuId::Exit);
    EXPECT_EQ(StoredSettings().Text(Setting::Gamepad), "0");
}

TEST_F(Startup, ExitAndCloseBothStoreTheSettings) {
    struct Case {
        bool close;
        int frameSkipItem;  // -1: "Auto Speed"
        const char* stored;
    };
    int number = 0;
    for (const Case& c : {Case{false, -1, "-1"}, Case{true, -1, "-1"}, Case{false, 5, "5"}, Case{true, 5, "5"}}) {
        SCOPED_TRACE(std::string(c.close ? "close" : "E&xit") + ", frame skip " + c.stored);
        // A file for each case, so a value left by the case before cannot pass for one stored by
        // this one.
        settingsFile = QString::fromStdString(dir.File("case" + std::to_string(number++) + ".ini"));
        MainWindow& w = OpenWindow();
        if (c.frameSkipItem >= 0) Click(MenuId::FrameSkip, c.frameSkipItem);
        Click(MenuId::Zoom, 2);
        w.romPath = "/roms/last";
        keyA = 32;
        if (c.close) w.close();
        else Click(MenuId::Exit);
        // Closing does not destroy the window object, so its title and the emulator's state can
        // still be read here.
        EXPECT_EQ(w.windowTitle(), "Unloading...");
        EXPECT_EQ(Emulation().sound.midi.open, 0) << "closing the window closes the MIDI output";
        EXPECT_FALSE(w.isVisible());
        Settings& stored = StoredSettings();
        // Integer would also give -1 for an absent key, as that is the default. Read with a
        // fallback of its own shows that "-1" was really written.
        EXPECT_EQ(stored.Read("StartUp", "FrameSkip", "missing"), c.stored);
        EXPECT_EQ(stored.Integer(Setting::Zoom), 2);
        EXPECT_EQ(stored.Text(Setting::RomPath), "/roms/last");
        EXPECT_EQ(stored.Integer(Setting::KeyA), 32);

        // The next start reads them back.
        Restart();
        EXPECT_EQ(Menus().Checked(MenuId::AutoSpeed), c.frameSkipItem < 0);
        if (c.frameSkipItem >= 0) {
            EXPECT_TRUE(Menus().Checked(MenuId::FrameSkip, c.frameSkipItem));
        }
        EXPECT_EQ(window->zoomItem, 2);
        keyA = 88;
    }
}

// The program's end is the event loop's: QApplication::exec returns 0 with
// the settings stored, whether the game was running or not.
TEST_F(Startup, ExitOrCloseDuringAGameReturnsZeroFromTheEventLoop) {
    const QString rom = QString::fromStdString(TestRomPath("ppu_picture.nes"));
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "E&xit");
        settingsFile = QString::fromStdString(dir.File(close ? "close.ini" : "exit.ini"));
        MainWindow& w = OpenWindow();
        int frames = 0;
        // The connection and both timers hang on this local, so Qt drops them when the pass ends.
        // Without it the first pass's 60 s timer could still fire later and use variables that are
        // gone.
        QObject context;
        QObject::connect(&w, &MainWindow::frameFinished, &context, [&] {
            // A game starts with automatic speed; the frame-skip item is chosen within it.
            if (++frames == 1) w.Command(MenuId::FrameSkip, 5);
            // The count goes on rising after frame 30 while the end is asked for just once, so a
            // frame that ran after it would show as 31 below.
            if (frames != 30) return;
            if (close) w.close();
            else w.Command(MenuId::Exit);
        });
        // Queued, so that the game is loaded from inside exec and the end is asked for while the
        // event loop is running.
        QTimer::singleShot(0, &context, [&] { w.LoadRomFrom(rom); });
        // A failure alone does not stop the test, so the loop is also left with 1, which the check
        // for 0 then reports as well.
        QTimer::singleShot(60'000, &context, [] {
            ADD_FAILURE() << "still running after 60 s";
            QCoreApplication::exit(1);
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(frames, 30) << "no frame ran after the end";
        EXPECT_FALSE(Emulation().frameLoop.running);
        EXPECT_FALSE(w.FrameScheduled());
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(StoredSettings().Integer(Setting::FrameSkip), 5);
    }
}

TEST_F(Startup, TheSplashShowsTheMainWindowOnItsSecondTick) {
    MainWindow& w = MakeWindow();
    SplashScreen splash(w, "");
    splash.show();
    EXPECT_EQ(splash.size(), QSize(433, 134));
    EXPECT_EQ(splash.pos(), QPoint(193, 215));
    auto* label = splash.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Loading...");
    EXPECT_EQ(label->geometry(), QRect(152, 112, 121, 17));
    // The ticks are given by hand with no event loop turning in between, so two calls are exactly
    // two ticks. The first leaves the main window unloaded; the second loads and shows it and
    // hides the splash window.
    splash.Tick();
    EXPECT_FALSE(w.Loaded());
    EXPECT_TRUE(splash.isVisible());
    splash.Tick();
    EXPECT_TRUE(w.Loaded());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(Startup, AGameNamedOnTheCommandLineStartsWithoutTheDialog) {
    const QString rom = QString::fromStdString(TestRomPath("ppu_picture.nes"));
    EXPECT_EQ(RomFromArguments({"tinplate", rom}), rom);
    EXPECT_EQ(RomFromArguments({"tinplate"}), "");
    // Resolved where the program starts, before any command changes the directory.
    ASSERT_TRUE(ChangeDirectory(dir.path()));
    // No such file exists in the folder: the name is only joined to the current directory, without
    // a check that the game is there.
    EXPECT_EQ(RomFromArguments({"tinplate", "relative/Game.nes"}), QString::fromStdString(dir.File("relative/Game.nes")));

    WriteSettings("[StartUp]\nRomPath=/roms\n");
    MainWindow& w = MakeWindow();
    SplashScreen splash(w, rom);
    splash.Tick();
    int framesRun = -1;
    // The game starts from the event loop once the main window is up.
    QTimer::singleShot(0, [&] { framesRun = 0; });
    QTimer watcher;
    // An interval of 0 fires whenever the event loop has nothing else waiting, so the count rises
    // by one for each timeout that finds the game running. It counts turns of the loop and not
    // exact frames.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (Emulation().frameLoop.running && ++framesRun == 5) w.Command(MenuId::FreeRom);
    });
    watcher.start();
    splash.Tick();
    // At most a hundred turns, so a game that never starts fails on the count below instead of
    // hanging the test.
    for (int i = 0; i < 100 && framesRun < 5; ++i) Deliver();
    EXPECT_EQ(framesRun, 5);
    EXPECT_EQ(openDialogs, 0);
    EXPECT_EQ(w.romPath, "/roms") << "RomPath is the dialog's alone";
    EXPECT_TRUE(statusHistory.contains("ppu_picture initialized"));
}

}  // namespace
}  // namespace tp::test
