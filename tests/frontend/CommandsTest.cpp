// The speed, slot, movie, sound, zoom, favourite and menu-bar commands.
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "WindowTest.h"
#include "cartridge/Banks.h"
#include "frontend/ScreenSurface.h"
#include "machine/Movie.h"
#include "machine/SaveState.h"
#include "sound/ApuToMidi.h"

namespace tp::test {
namespace {

using Commands = WindowTest;

double fakeTime = 0;
double FakeClock() { return fakeTime; }

TEST_F(Commands, FrameSkipItemsAndAutoSpeed) {
    MainWindow& w = OpenWindow();
    Click(MenuId::FrameSkip, 10);
    EXPECT_EQ(Emulation().speed.frameSkip, 11);
    EXPECT_FALSE(Emulation().speed.autoSpeed);
    EXPECT_FALSE(Menus().Checked(MenuId::AutoSpeed));
    for (int n = 0; n <= 10; ++n) EXPECT_EQ(Menus().Checked(MenuId::FrameSkip, n), n == 10) << n;
    EXPECT_EQ(w.frameSkipItem, 10);

    Click(MenuId::FrameSkip, 4);
    Click(MenuId::AutoSpeed);
    EXPECT_EQ(Emulation().speed.frameSkip, 1);
    EXPECT_TRUE(Emulation().speed.autoSpeed);
    EXPECT_TRUE(Menus().Checked(MenuId::AutoSpeed));
    for (int n = 0; n <= 10; ++n) EXPECT_FALSE(Menus().Checked(MenuId::FrameSkip, n)) << n;
    EXPECT_EQ(w.frameSkipItem, 4) << "kept, though exit stores -1";
    Click(MenuId::Exit);
    EXPECT_EQ(StoredSettings().Integer(Setting::FrameSkip), -1);
}

TEST_F(Commands, ExecutionItemsSetTheCycleBudget) {
    OpenWindow();
    // The items are hidden, so they are reached only through their command.
    const std::pair<int, int32_t> cases[] = {{2, 114}, {3, 79}, {4, 45}, {5, 11}, {1, 171}};
    for (auto [item, cycles] : cases) {
        window->Command(MenuId::Execution, item);
        EXPECT_EQ(Emulation().frameLoop.cyclesPerLine, cycles) << "item " << item;
        EXPECT_FALSE(Emulation().frameLoop.keepLineBudget);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(Menus().Checked(MenuId::Execution, n), n == item);
    }
    window->Command(MenuId::Execution, 0);
    EXPECT_TRUE(Emulation().frameLoop.keepLineBudget);
    EXPECT_EQ(Emulation().frameLoop.cyclesPerLine, 171) << "Auto adjust keeps the budget";
    window->Command(MenuId::Execution, 1);
    EXPECT_FALSE(Emulation().frameLoop.keepLineBudget);

    window->Command(MenuId::MakeItFast);
    EXPECT_TRUE(Emulation().cpu.idleDetection && Emulation().ppu.tileBased);
    EXPECT_TRUE(Menus().Checked(MenuId::IdleDetection) && Menus().Checked(MenuId::TileBased));
}

TEST_F(Commands, TheSpeedLineFromTheCountersOverOneTick) {
    MainWindow& w = OpenWindow();
    SetClockSource(FakeClock);
    fakeTime = 100.0;
    Emulation().frameLoop.frameCount = Emulation().frameLoop.renderedFrames = 0;
    w.SpeedTick();
    EXPECT_EQ(w.SpeedLine().text(), "0 fps (0 virtual)") << "before any game";
    Emulation().frameLoop.frameCount = 60;
    Emulation().frameLoop.renderedFrames = 30;
    window->Command(MenuId::Execution, 3);  // 75% = safer
    Emulation().cpu.executedCycles = 79 * 218 + 114 * 44;
    Emulation().cpu.nominalCycles = 29868;
    fakeTime = 101.0;
    w.SpeedTick();
    EXPECT_EQ(w.SpeedLine().text(), "30 fps (60 virtual) 74% execution");
    EXPECT_EQ(Emulation().cpu.executedCycles, 0);
    EXPECT_EQ(Emulation().cpu.nominalCycles, 0);
    w.SpeedTick();  // no time passed: the line stays
    EXPECT_EQ(w.SpeedLine().text(), "30 fps (60 virtual) 74% execution");
    SetClockSource(nullptr);
}

// One clock for the time of day and the steady clock the speed waits on,
// as on a real machine; a sleep moves it to its deadline at once.
double oneClock = 0;
double OneClockReading() { return oneClock += 1e-6; }
void OneClockSleep(double until) { oneClock = std::max(oneClock, until); }

TEST_F(Commands, AFrameSkipItemKeepsTheGameAt60FramesASecond) {
    MainWindow& w = OpenWindow();
    SetClockSource(OneClockReading);
    SetSteadyClock(OneClockReading, OneClockSleep);
    MainWindow::SpeedSample sample;
    QString line;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step == 0) Click(MenuId::FrameSkip, 3);  // one frame in four drawn
        // The window's own timer ticks too, on real time: the sample is the test's.
        if (step == 10) sample = {Emulation().frameLoop.frameCount, Emulation().frameLoop.renderedFrames, SecondsSinceMidnight()};
        if (step == 130) {
            w.speedSample = sample;
            w.SpeedTick();
            line = w.SpeedLine().text();
            return true;
        }
        return false;
    });
    EXPECT_EQ(line, "15 fps (60 virtual)");
    EXPECT_EQ(Emulation().speed.frameSkip, 4);
}

// The picture of a state restored while paused is made without waiting,
// whatever the speed setting, and leaves the regulation as it was.
TEST_F(Commands, F7WhilePausedDrawsWithoutWaitingUnderFrameSkip) {
    MainWindow& w = OpenWindow();
    SetClockSource(OneClockReading);
    SetSteadyClock(OneClockReading, OneClockSleep);
    double clockBefore = 0, balanceBefore = 0, waited = -1, balanceAfter = 0;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step == 0) Click(MenuId::FrameSkip, 3);
        if (step == 5) QTest::keyClick(&w, Qt::Key_F5);
        if (step == 10) {
            Click(MenuId::Pause);
            balanceBefore = Emulation().speed.timeBalance;
            clockBefore = oneClock;
            QTest::keyClick(&w, Qt::Key_F7);  // the command runs at the next delivery, still paused
        }
        if (step == 11) {
            EXPECT_TRUE(Emulation().frameLoop.paused);
            waited = oneClock - clockBefore;
            balanceAfter = Emulation().speed.timeBalance;
            Click(MenuId::Pause);  // Free ROM leaves a paused frame loop waiting
            return true;
        }
        return false;
    });
    EXPECT_EQ(Status(), "Loaded from slot 0");
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 0.001);
    EXPECT_EQ(balanceAfter, balanceBefore);
}

TEST_F(Commands, WhilePausedTheSpeedLineSaysSo) {
    MainWindow& w = OpenWindow();
    SetClockSource(OneClockReading);
    SetSteadyClock(OneClockReading, OneClockSleep);
    QString atPause, atTick, afterPause;
    MainWindow::SpeedSample sample;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step == 0) Click(MenuId::AutoSpeed);
        if (step == 20) {
            Click(MenuId::Pause);
            atPause = w.SpeedLine().text();
        }
        if (step == 25) {
            // Still paused: the events go on while no frame runs.
            EXPECT_TRUE(Emulation().frameLoop.paused);
            w.SpeedTick();
            atTick = w.SpeedLine().text();
            Click(MenuId::Pause);
        }
        if (step == 60) sample = {Emulation().frameLoop.frameCount, Emulation().frameLoop.renderedFrames, SecondsSinceMidnight()};
        if (step == 90) {
            w.speedSample = sample;
            w.SpeedTick();
            afterPause = w.SpeedLine().text();
            return true;
        }
        return false;
    });
    EXPECT_EQ(atPause, "Paused") << "at once";
    EXPECT_EQ(atTick, "Paused");
    EXPECT_EQ(afterPause, "60 fps (60 virtual)");
}

// Without a game, and while a game is paused, the synthesizer's output is
// held (silent, and no audio thread or sound server kept busy); the next
// frame that runs releases it, whether the pause ended by the menu or by a
// new game.
TEST_F(Commands, TheSoundOutputIsHeldUntilAGameRunsAndWhilePaused) {
    OpenWindow();
    std::vector<std::vector<bool>> seen{midi.holds};
    const QString rom = QString::fromStdString(TestRomPath("ppu_picture.nes"));
    PlayGame(rom, [&](int step) {
        // Paused from step 5 and from step 14: the frame's line that a pause
        // finishes has run by the steps that look.
        if (step == 1 || step == 9 || step == 13 || step == 18) seen.push_back(midi.holds);
        if (step == 5 || step == 10 || step == 14) Click(MenuId::Pause);
        return step == 18;  // the game ends paused
    });
    PlayGame(rom, [&](int step) {
        if (step == 2) seen.push_back(midi.holds);
        return step == 2;
    });
    seen.push_back(midi.holds);
    const std::vector<std::vector<bool>> expected = {
        {true},                                         // no game yet
        {true, false},                                  // running
        {true, false, true},                            // paused
        {true, false, true, false},                     // resumed
        {true, false, true, false, true},               // paused again
        {true, false, true, false, true, false},        // a new game over the paused one
        {true, false, true, false, true, false, true},  // no game again
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(Commands, OnlyTheLastMovieSlotChosenIsChecked) {
    OpenWindow();
    Click(MenuId::MovieSlot, 7);
    Click(MenuId::MovieSlot, 2);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Menus().Checked(MenuId::MovieSlot, n), n == 2) << n;
    EXPECT_EQ(Emulation().movie.slot, 2);
    EXPECT_EQ(Status(), "Movie slot is 2");
}

TEST_F(Commands, F5AndF7SaveAndRestoreTheSelectedSlot) {
    MainWindow& w = OpenWindow();
    const QString rom = CopyTestRom("state_input.nes", "Game.nes");
    std::vector<uint8_t> saved, restored;
    QString afterSave, afterRestore;
    PlayGame(rom, [&](int step) {
        switch (step) {
            case 2: QTest::keyClick(&w, Qt::Key_3); break;
            case 10: QTest::keyClick(&w, Qt::Key_F5); break;  // the command runs at the next delivery
            case 11:
                afterSave = Status();
                saved = CaptureState(Emulation());
                break;
            case 40: QTest::keyClick(&w, Qt::Key_F7); break;
            case 41:
                afterRestore = Status();
                restored = CaptureState(Emulation());
                return true;
        }
        return false;
    });
    EXPECT_EQ(afterSave, "Saved to slot 3");
    EXPECT_TRUE(std::filesystem::exists(dir.File("Game.sv3")));
    EXPECT_EQ(afterRestore, "Loaded from slot 3");
    EXPECT_EQ(restored, saved);
}

// The demo's robot walks away from where the slot has it; F7 while paused
// shows it back there at once, the picture the game then goes on from, and
// leaves the machine as the slot holds it.
TEST_F(Commands, F7WhilePausedShowsTheRestoredGameAtOnce) {
    MainWindow& w = OpenWindow();
    std::vector<uint8_t> saved;
    QImage before, restored, resumed;
    std::vector<uint8_t> afterRestore, soundBefore, soundAfter;
    int32_t frameBeforeRestore = 0, frameOfRestore = 0;
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        switch (step) {
            case 20:
                QTest::keyClick(&w, Qt::Key_F5);
                Deliver();  // the command runs, between two frames
                saved = CaptureState(Emulation());
                break;
            case 21:
                QTest::keyPress(&w, Qt::Key_Right);
                break;
            case 60:
                QTest::keyRelease(&w, Qt::Key_Right);
                break;
            case 62:
                Click(MenuId::Pause);
                before = w.Screen().ShownImage();
                frameBeforeRestore = Emulation().frameLoop.frameCount;
                soundBefore.assign(std::begin(Emulation().sound.registers), std::end(Emulation().sound.registers));
                QTest::keyClick(&w, Qt::Key_F7);
                break;
            case 63:
                restored = w.Screen().ShownImage();
                afterRestore = CaptureState(Emulation());
                frameOfRestore = Emulation().frameLoop.frameCount;
                soundAfter.assign(std::begin(Emulation().sound.registers), std::end(Emulation().sound.registers));
                Click(MenuId::Pause);
                break;
            default:
                // The slot's line 240 comes first again, then the next frame.
                if (step > 63 && Emulation().frameLoop.frameCount >= frameOfRestore + 2) {
                    resumed = w.Screen().ShownImage();
                    return true;
                }
        }
        return false;
    });
    EXPECT_EQ(Status(), "Loaded from slot 0");
    EXPECT_EQ(afterRestore, saved) << "nothing of the picture's frame stays in the machine";
    EXPECT_EQ(frameOfRestore, frameBeforeRestore);
    EXPECT_EQ(soundAfter, soundBefore);
    ASSERT_FALSE(restored.isNull());
    EXPECT_NE(restored, before) << "the robot is back where the slot has it";
    EXPECT_EQ(restored, resumed);
}

TEST_F(Commands, RecordThenStopKeepsTheStartAndOneRecordAFrame) {
    OpenWindow();
    const QString rom = CopyTestRom("state_input.nes", "Game.nes");
    int32_t started = 0, stopped = 0;
    QString recordingStatus, recordingCaption;
    PlayGame(rom, [&](int step) {
        if (step == 5) {
            Click(MenuId::RecordMovie);
            started = Emulation().frameLoop.frameCount;
            recordingStatus = Status();
            recordingCaption = Menus().Caption(MenuId::RecordMovie);
        }
        if (step == 25) {
            Click(MenuId::RecordMovie);
            stopped = Emulation().frameLoop.frameCount;
            return true;
        }
        return false;
    });
    EXPECT_EQ(recordingStatus, "Recording to slot 0");
    EXPECT_EQ(recordingCaption, "&Stop");
    EXPECT_TRUE(statusHistory.contains("Stopped Recording"));
    EXPECT_EQ(Menus().Caption(MenuId::RecordMovie), "&Record");
    // The window's movies have both joypads: an 8-byte header ("TPMOVIE" and
    // the format), the state, then sixteen bytes a frame.
    const auto movie = ReadFile(dir.File("Game.mv0"));
    ASSERT_GE(movie.size(), 8 + StateSize(0));
    EXPECT_EQ(std::string(movie.begin(), movie.begin() + 7), "TPMOVIE");
    EXPECT_EQ(movie.size() - 8 - StateSize(0), 16u * static_cast<size_t>(stopped - started));
}

TEST_F(Commands, PlayReplaysTheMovieAndTheItemsFollow) {
    OpenWindow();
    const QString rom = CopyTestRom("state_input.nes", "Game.nes");
    QString playingCaption;
    bool ended = false;
    PlayGame(rom, [&](int step) {
        if (step == 2) Click(MenuId::RecordMovie);
        if (step == 12) Click(MenuId::RecordMovie);
        if (step == 20) {
            Click(MenuId::PlayMovie);
            playingCaption = Menus().Caption(MenuId::RecordMovie);
            EXPECT_EQ(Status(), "Playing from slot 0");
        }
        if (step > 20 && !Emulation().movie.playing) ended = true;
        return ended || step == 200;
    });
    EXPECT_EQ(playingCaption, "&Stop");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(statusHistory.contains("Stopped playing"));
    EXPECT_EQ(Menus().Caption(MenuId::PlayMovie), "&Play");
}

TEST_F(Commands, AMovieThatCannotBeWrittenIsReportedInTheStatusLine) {
    OpenWindow();
    const QString rom = CopyTestRom("state_input.nes", "Game.nes");
    // A disk full from the start, and one that fills up some frames in.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_IGN);
    auto limitFilesTo = [&](rlim_t bytes) {
        rlimit small = before;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    };
    PlayGame(rom, [&](int step) {
        if (step == 2) {
            limitFilesTo(1000);
            Click(MenuId::RecordMovie);
        }
        if (step == 3) {
            Click(MenuId::MovieSlot, 1);
            limitFilesTo(StateSize(0) + 4096 * 4);
            Click(MenuId::RecordMovie);
        }
        return (step > 3 && !Emulation().movie.recording) || step == 20000;
    });
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(statusHistory.contains("Cannot record to slot 0")) << statusHistory.join(" | ").toStdString();
    EXPECT_TRUE(statusHistory.contains("Recording to slot 1 failed: cannot write the file"))
        << statusHistory.join(" | ").toStdString();
    EXPECT_EQ(Menus().Caption(MenuId::RecordMovie), "&Record");
}

TEST_F(Commands, SoundChannelsAndMuteShowWhatSounds) {
    OpenWindow();
    bool squareStopped = false, allStopped = false;
    int32_t squareNote = 0;
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (squareNote == 0) {
            if (Emulation().sound.soundingNote[0] == 0) return step > 2000;
            squareNote = Emulation().sound.soundingNote[0];
            Click(MenuId::SoundChannel, 0);
            EXPECT_FALSE(Menus().Checked(MenuId::SoundChannel, 0));
            EXPECT_EQ(Emulation().sound.channelOff[0], -1);
            EXPECT_EQ(Emulation().sound.soundingNote[0], squareNote) << "it stops at the next sound update";
            return false;
        }
        if (!squareStopped) {
            squareStopped = Emulation().sound.soundingNote[0] == 0;
            Click(MenuId::Mute);
            EXPECT_TRUE(Menus().Checked(MenuId::Mute));
            EXPECT_EQ(Emulation().sound.soundOn, 0);
            return false;
        }
        allStopped = Emulation().sound.soundingNote[0] == 0 && Emulation().sound.soundingNote[1] == 0 && Emulation().sound.soundingNote[2] == 0 && Emulation().sound.soundingNote[3] == 0;
        return true;
    });
    EXPECT_NE(squareNote, 0);
    EXPECT_TRUE(squareStopped);
    EXPECT_TRUE(allStopped);
    Click(MenuId::SoundChannel, 0);
    EXPECT_TRUE(Menus().Checked(MenuId::SoundChannel, 0));
    EXPECT_EQ(Emulation().sound.channelOff[0], 0);
}

TEST_F(Commands, ZoomSizesThePictureTheWindowAndTheLines) {
    MainWindow& w = OpenWindow();
    struct Case {
        int item;
        QSize picture;
        int left;
        QSize window;  // empty when maximized
    };
    const Case cases[] = {
        {1, {345, 323}, 16, {383, 419}}, {2, {517, 485}, 16, {555, 581}}, {3, {517, 485}, 149, {}},
        {3, {517, 485}, 149, {}},  // "Full" twice keeps its place
        {0, {258, 242}, 16, {296, 338}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom item " + std::to_string(c.item));
        Click(MenuId::Zoom, c.item);
        EXPECT_EQ(w.zoomItem, c.item);
        const QRect picture = w.Screen().geometry();
        EXPECT_EQ(picture.size(), c.picture);
        EXPECT_EQ(picture.topLeft(), QPoint(c.left, 16));
        EXPECT_EQ(w.isMaximized(), !c.window.isValid());
        if (c.window.isValid()) {
            EXPECT_EQ(w.OuterSize(), c.window);
        }
        // One row under the picture: the status line from 10 pixels left of
        // it, the speed line ending with it.
        const int linesTop = 16 + c.picture.height() + 4;
        EXPECT_EQ(w.StatusLine().geometry(), QRect(c.left - 10, linesTop, 209, 17));
        EXPECT_EQ(w.SpeedLine().geometry(), QRect(c.left + c.picture.width() - 202, linesTop, 202, 22));
        for (int n = 0; n < 4; ++n) EXPECT_FALSE(Menus().Checked(MenuId::Zoom, n));
    }
}

TEST_F(Commands, OneFavouriteAddedDeletedAndFoundAtTheNextStart) {
    const QString game = CopyTestRom("ppu_picture.nes", "Game.nes");
    const QString other = CopyTestRom("ppu_picture.nes", "Other.nes");
    OpenWindow();
    // "&Add As Favorite" before any game shows an empty item until the next start.
    Click(MenuId::AddFavourite);
    EXPECT_TRUE(Menus().Action(MenuId::Favourite)->isVisible());
    EXPECT_EQ(Menus().Caption(MenuId::Favourite), "");
    Restart();
    EXPECT_FALSE(Menus().Action(MenuId::Favourite)->isVisible());

    PlayGame(game, [&](int) {
        Click(MenuId::AddFavourite);
        return true;
    });
    EXPECT_EQ(Menus().Caption(MenuId::Favourite), "Game");
    EXPECT_EQ(StoredSettings().Text(Setting::FavGame), "Game") << "stored at once";
    EXPECT_EQ(StoredSettings().Text(Setting::FavGameDir), game) << "the game's own path";

    PlayGame(other, [&](int) {
        Click(MenuId::AddFavourite);  // one favourite only
        return true;
    });
    EXPECT_EQ(StoredSettings().Text(Setting::FavGame), "Game");

    // The favourite loads without the dialog and leaves romPath alone.
    window->romPath = "/somewhere";
    bool ran = false;
    RunGame([&] { Click(MenuId::Favourite); }, [&](int) { return ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Emulation().gameName, "Game");
    EXPECT_EQ(openDialogs, 0);
    EXPECT_EQ(window->romPath, "/somewhere");

    Click(MenuId::DeleteFavourite);
    EXPECT_FALSE(Menus().Action(MenuId::Favourite)->isVisible());
    EXPECT_FALSE(Menus().Action(MenuId::FavouriteSeparator)->isVisible());
    EXPECT_EQ(StoredSettings().Text(Setting::FavGame), "");
    EXPECT_EQ(StoredSettings().Text(Setting::FavGameDir), "");
    Restart();
    EXPECT_FALSE(Menus().Action(MenuId::Favourite)->isVisible()) << "none added after deleting";
}

TEST_F(Commands, RendererSwitchesShowTheirState) {
    OpenWindow();
    Click(MenuId::TileBased);
    EXPECT_TRUE(Emulation().ppu.tileBased);
    EXPECT_TRUE(Menus().Checked(MenuId::TileBased));
    Click(MenuId::ScrollFix);
    EXPECT_TRUE(Emulation().ppu.scrollFix);
    EXPECT_TRUE(Menus().Checked(MenuId::ScrollFix));
    Click(MenuId::TileBased);
    Click(MenuId::ScrollFix);
    EXPECT_FALSE(Emulation().ppu.tileBased || Emulation().ppu.scrollFix);
    EXPECT_FALSE(Menus().Checked(MenuId::TileBased) || Menus().Checked(MenuId::ScrollFix));
}

// "Accurate emulation" starts off when the store has no "Accurate",
// starts from the stored-register fields when switched on, and is stored at
// exit and applied at the next start.
TEST_F(Commands, AccurateEmulationShowsItsStateAndIsStoredAtExit) {
    OpenWindow();
    EXPECT_FALSE(Emulation().ppu.accurate);
    EXPECT_FALSE(Menus().Checked(MenuId::AccurateEmulation));
    Emulation().ppu.scrollX = 0x2B;
    Emulation().ppu.scrollY = 0x10;
    Emulation().ppu.ctrl = 0x02;
    Click(MenuId::AccurateEmulation);
    EXPECT_TRUE(Emulation().ppu.accurate);
    EXPECT_TRUE(Menus().Checked(MenuId::AccurateEmulation));
    EXPECT_EQ(Emulation().ppu.tempAddress, 0x0800 | 2 << 5 | 5);
    EXPECT_EQ(Emulation().ppu.fineX, 3);
    // "Scroll Fix 1" still switches its flag, which matters only without it.
    Click(MenuId::ScrollFix);
    EXPECT_TRUE(Emulation().ppu.scrollFix);
    EXPECT_TRUE(Menus().Checked(MenuId::AccurateEmulation));

    Click(MenuId::Exit);
    EXPECT_NE(SettingsText().indexOf("\nAccurate=1\n"), -1) << SettingsText().toStdString();
    Emulation().ppu.accurate = false;
    Restart();
    EXPECT_TRUE(Emulation().ppu.accurate);
    EXPECT_TRUE(Menus().Checked(MenuId::AccurateEmulation));

    Click(MenuId::AccurateEmulation);
    EXPECT_FALSE(Emulation().ppu.accurate);
    EXPECT_FALSE(Menus().Checked(MenuId::AccurateEmulation));
    Click(MenuId::Exit);
    Restart();
    EXPECT_FALSE(Emulation().ppu.accurate);
    EXPECT_FALSE(Menus().Checked(MenuId::AccurateEmulation));
}

}  // namespace
}  // namespace tp::test
