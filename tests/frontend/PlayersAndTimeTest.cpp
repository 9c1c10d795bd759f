// The window's side of the second player, the time keys and the battery
// saves: joypad 2 from its keys, Tab and Backspace held, and GAME.sav kept
// at every end of a game the window makes.
#include <QApplication>
#include <QTest>
#include <csignal>

#include "WindowTest.h"
#include "frontend/EndSignals.h"
#include "frontend/Joystick.h"
#include "machine/Rewind.h"

namespace tp::test {
namespace {

using PlayersAndTime = WindowTest;

// Runs games in the window and samples the emulator from a callback that gets a step number and
// ends the game by returning true. Keys go down at one step and their effect is read at the same
// or a later one; the values captured are mostly compared after the game has ended. The battery
// tests copy a game into the temporary folder, where its save lands beside it, and read a byte
// that goes up by one with each start. So a count that stays behind means that some end of a game
// lost its save.
TEST_F(PlayersAndTime, Joypad2IsPluggedInAndPlaysFromItsKeys) {
    MainWindow& w = OpenWindow();
    uint8_t pressed = 0, afterRelease = 0xFF;
    bool connected = false;
    PlayGame(QString::fromStdString(TestRomPath("two_joypads.nes")), [&](int step) {
        if (step == 2) {
            QTest::keyPress(&w, Qt::Key_N);  // joypad 2's A
            QTest::keyPress(&w, Qt::Key_L);  // and Right
        }
        // Press and reading lie three steps apart, as do release and the second reading, which
        // leaves the game frames in which to take the keys in.
        if (step == 5) {
            connected = Emulation().joypad2.connected;
            pressed = Emulation().joypad2.pressed;
            QTest::keyRelease(&w, Qt::Key_N);
            QTest::keyRelease(&w, Qt::Key_L);
        }
        if (step == 8) afterRelease = Emulation().joypad2.pressed;
        return step == 8;
    });
    EXPECT_TRUE(connected);
    // The whole byte is compared, so a stray extra button fails as surely as a missing one.
    EXPECT_EQ(pressed, (1 << kButtonA) | (1 << kButtonRight));
    EXPECT_EQ(afterRelease, 0);
    EXPECT_EQ(Emulation().joypad.buttons[0], 0) << "joypad 1's A never touched";
}

TEST_F(PlayersAndTime, TabRunsFastAndQuietWhileHeld) {
    MainWindow& w = OpenWindow();
    // The starting values are the opposite of what is expected, so a game that ends before its
    // steps are reached fails the checks below.
    bool fastWhileHeld = false, quietWhileHeld = false, backAfter = true, checkedWhileHeld = false;
    int16_t soundBefore = 0, soundAfter = 1;
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (step == 2) {
            soundBefore = Emulation().sound.soundOn;
            QTest::keyPress(&w, Qt::Key_Tab);
            // QTest delivers the key before it returns, so the speed, the sound and the menu's
            // check mark can be read within the same step.
            fastWhileHeld = Emulation().speed.fastForward;
            quietWhileHeld = Emulation().sound.soundOn == 0;
            checkedWhileHeld = Menus().Checked(MenuId::FastForward);
        }
        if (step == 10) {
            QTest::keyRelease(&w, Qt::Key_Tab);
            backAfter = Emulation().speed.fastForward;
            soundAfter = Emulation().sound.soundOn;
        }
        return step == 10;
    });
    EXPECT_TRUE(fastWhileHeld);
    EXPECT_TRUE(quietWhileHeld);
    EXPECT_TRUE(checkedWhileHeld);
    EXPECT_FALSE(backAfter);
    EXPECT_EQ(soundAfter, soundBefore);
    EXPECT_EQ(Menus().Caption(MenuId::FastForward), "Fast &Forward (hold Tab)");
}

TEST_F(PlayersAndTime, BackspaceStepsBackWhileHeldAndTheGameGoesOnFromThere) {
    MainWindow& w = OpenWindow();
    int32_t before = 0, lowest = 0, after = 0;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // The game plays for 120 steps first, so that the thirty steps of going back do not run
        // out of recorded moments.
        if (step == 120) {
            before = Emulation().frameLoop.frameCount;
            QTest::keyPress(&w, Qt::Key_Backspace);
        }
        if (step == 150) {
            lowest = Emulation().frameLoop.frameCount;
            QTest::keyRelease(&w, Qt::Key_Backspace);
        }
        // Ten steps after the release the count must have risen above its lowest value, which
        // shows the game running forward again.
        if (step == 160) after = Emulation().frameLoop.frameCount;
        return step == 160;
    });
    // Thirty steps of two frames each.
    EXPECT_NEAR(before - lowest, 30 * kRewindInterval, kRewindInterval + 1);
    EXPECT_GT(after, lowest);
    EXPECT_TRUE(statusHistory.contains("Rewinding..."));
    // Held past the oldest moment, the picture stays.
    int32_t steady = -1, later = -2;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // Twenty steps back from step 10 would be forty frames at two a step, more than have been
        // played. The oldest moment is therefore reached before step 30, and the count at step 35
        // must be the same.
        if (step == 10) QTest::keyPress(&w, Qt::Key_Backspace);
        if (step == 30) steady = Emulation().frameLoop.frameCount;
        if (step == 35) later = Emulation().frameLoop.frameCount;
        return step == 35;
    });
    // The callback ended the game with the key still down, so it is let go here.
    QTest::keyRelease(&w, Qt::Key_Backspace);
    EXPECT_EQ(steady, later);
    EXPECT_TRUE(statusHistory.contains("Rewind: nothing further back"));
}

TEST_F(PlayersAndTime, EveryEndOfAGameKeepsItsBatterySave) {
    OpenWindow();
    const QString game = CopyTestRom("battery_boots.nes", "Quest.nes");
    const std::string save = dir.File("Quest.sav");
    // Reads byte 4 of the save, but only from a file of exactly 8192 bytes; another size gives -1,
    // which is none of the counts expected.
    auto boots = [&] {
        const auto bytes = ReadFile(save);
        return bytes.size() == 8192 ? bytes[4] : -1;
    };
    // Free ROM, then another game loaded over it, then the window closed.
    PlayGame(game, [](int step) { return step == 5; });  // RunGame ends it with Free ROM
    EXPECT_EQ(boots(), 1);
    bool replaced = false;
    PlayGame(game, [&](int step) {
        if (step == 5) window->LoadRomFrom(QString::fromStdString(TestRomPath("ppu_picture.nes")));
        // Read again at each step, so the value that remains is from step 7, when the second game
        // has already taken the first one's place.
        replaced = boots() == 2;
        return step == 7;
    });
    EXPECT_TRUE(replaced) << "loading another game writes the one that ends";
    bool closed = false;
    RunGame([&] { window->LoadRomFrom(game); }, [&](int step) {
        if (step == 5) {
            window->close();
            closed = true;
        }
        return closed;
    });
    // The same file is carried from start to start: 1 after Free ROM, 2 after the replacement, 3
    // after the close.
    EXPECT_EQ(boots(), 3);
}

// The desktop logging out sends SIGTERM: the window closes the normal way
// and the game's RAM is in its file.
TEST_F(PlayersAndTime, TheTerminationSignalClosesTheWindowAndKeepsTheSave) {
    OpenWindow();
    // This must come before the signal is raised: the default action of SIGTERM would end the
    // whole test process.
    CloseOnEndSignals(window.get());
    const QString game = CopyTestRom("battery_boots.nes", "Saga.nes");
    bool signalled = false;
    RunGame([&] { window->LoadRomFrom(game); }, [&](int step) {
        if (step == 3 && !signalled) {
            signalled = true;
            std::raise(SIGTERM);
        }
        return step > 600;  // the close ends the game long before
    });
    // The arrangement refers to this window, so it is ended while the window still exists.
    StopClosingOnEndSignals();
    EXPECT_FALSE(window->isVisible());
    const auto bytes = ReadFile(dir.File("Saga.sav"));
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(bytes[4], 1);
}

}  // namespace
}  // namespace tp::test
