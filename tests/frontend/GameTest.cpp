// The game commands: Load ROM with its dialog and status lines, Free ROM,
// Reset, Pause, loader failures, and a second Load ROM while a game runs.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "WindowTest.h"
#include "cartridge/Banks.h"
#include "frontend/RomInfoDialog.h"
#include "frontend/ScreenSurface.h"
#include "frontend/AboutDialog.h"
#include "frontend/MainWindow.h"
#include "sound/ApuToMidi.h"

namespace tp::test {
namespace {

using GameCommands = WindowTest;

// The items that need a running game: the tests find them enabled during one and disabled when
// none is loaded. Load ROM is not among them, because it has to work without a game.
constexpr MenuId kGameItems[] = {MenuId::SaveState,        MenuId::RestoreState,    MenuId::RecordMovie,
                               MenuId::PlayMovie, MenuId::Pause, MenuId::Reset};

// One item in the wrong state is enough for false, so AllEnabled(menus, false) is not the negation
// of AllEnabled(menus, true): with a mixture, both are false.
bool AllEnabled(MenuBar& menus, bool enabled) {
    for (MenuId item : kGameItems)
        if (menus.Action(item)->isEnabled() != enabled) return false;
    return true;
}

TEST_F(GameCommands, LoadRomNamesTheGameRunsItAndEnablesTheGameItems) {
    // The inner dot checks that only the last extension is dropped: Game.Name.nes must become
    // Game.Name, not Game.
    const QString path = CopyTestRom("ppu_picture.nes", "Game.Name.nes");
    MainWindow& w = OpenWindow();
    openAnswers << path;
    bool ranWithItems = false;
    QString titleWhileRunning;
    RunGame([&] { Click(MenuId::LoadRom); },
            [&](int step) {
                // A step returns false to let the game go on and true to end it. What holds only
                // during the game is noted here and checked after RunGame, because ending the game
                // changes the title, the items and the picture.
                if (step < 10) return false;
                ranWithItems = AllEnabled(Menus(), true) && w.FrameScheduled() && w.Screen().ShowsFrame();
                titleWhileRunning = w.windowTitle();
                return true;
            });
    EXPECT_EQ(titleWhileRunning, "Game.Name - Tinplate v1.4");
    EXPECT_EQ(w.windowTitle(), "Tinplate v1.4") << "no game";
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(w.romPath, path) << "the dialog's answer";
    EXPECT_EQ(Emulation().gameName, "Game.Name");
    // Finding the index checks the order too: "initialized" has to be the very next status. With
    // -1 the next check would look at entry 0, so the ASSERT stops first.
    const int loaded = statusHistory.indexOf("Game.Name loaded");
    ASSERT_GE(loaded, 0) << statusHistory.join(" | ").toStdString();
    EXPECT_EQ(statusHistory.value(loaded + 1), "Game.Name initialized");
    EXPECT_TRUE(ranWithItems);

    // Free ROM ended it: no frame is due, the items are off, the picture is clear.
    EXPECT_FALSE(w.FrameScheduled());
    EXPECT_FALSE(Emulation().frameLoop.running);
    EXPECT_TRUE(AllEnabled(Menus(), false));
    EXPECT_FALSE(w.Screen().ShowsFrame());
    // Counting zeros against the whole 2 KB of RAM means that a single byte left over from the
    // game fails the test.
    EXPECT_EQ(std::count(std::begin(Emulation().cpu.ram), std::end(Emulation().cpu.ram), 0), 2048);
    // This reads through the window pointer after the game is gone, so freeing a game must leave
    // it pointing at 8192 readable bytes, all zero.
    EXPECT_EQ(std::count(Emulation().cartridge.prgWindows[3], Emulation().cartridge.prgWindows[3] + 8192, 0), 8192);
}

TEST_F(GameCommands, ACancelledDialogLoadsNothingAndKeepsRomPath) {
    MainWindow& w = OpenWindow();
    w.romPath = "/home/player/games/Last.nes";
    // Set by hand, with no game running, so that the check below shows the cancelled command
    // clearing it. Starting from false, that check would prove nothing.
    Emulation().frameLoop.paused = true;
    Click(MenuId::LoadRom);
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(w.romPath, "/home/player/games/Last.nes") << "where the next dialog opens";
    EXPECT_FALSE(Emulation().frameLoop.paused);
    EXPECT_FALSE(Emulation().frameLoop.running);
    EXPECT_TRUE(AllEnabled(Menus(), false));
}

TEST_F(GameCommands, ResetTakesMirrorXorFromTheMirroringByte) {
    OpenWindow();
    std::vector<std::pair<int, int32_t>> seen;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step < 3) return false;
        // Only the exact value 1 gives 2048. The 5 has its lowest bit set as well and still gives
        // 1024, so neither a test of that bit nor one for nonzero would do.
        for (uint8_t value : {1, 0, 5}) {
            Emulation().cartridge.mirroring = value;
            Emulation().cartridge.mirrorXor = 0;  // as a mapper handler might leave it
            Click(MenuId::Reset);
            seen.push_back({value, Emulation().cartridge.mirrorXor});
        }
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int32_t>>{{1, 2048}, {0, 1024}, {5, 1024}}));
}

// The steps go through three phases, with -1 in pausedAt and afterWaiting meaning "not reached":
// wait for a note and pause, wait until step 200 and resume, then wait for new frames.
TEST_F(GameCommands, PauseSilencesAndHoldsTheFramesUntilClickedAgain) {
    OpenWindow();
    int32_t pausedAt = -1, afterWaiting = -1;
    bool silenced = false, checked = false;
    size_t messagesAtPause = 0;
    PlayGame(QString::fromStdString(TestRomPath("snd_tune.nes")), [&](int step) {
        if (pausedAt < 0) {
            // Silence after the pause proves something only if a note was sounding before it. With
            // none on the first three channels by step 2000 the game ends, pausedAt is still -1,
            // and the ASSERT below reports it.
            if (Emulation().sound.soundingNote[0] == 0 && Emulation().sound.soundingNote[1] == 0 && Emulation().sound.soundingNote[2] == 0) return step > 2000;
            // Taken before the click, so that the messages the pause itself sends come on top of
            // this count.
            messagesAtPause = midi.messages.size();
            Click(MenuId::Pause);
            pausedAt = Emulation().frameLoop.frameCount;
            silenced = Emulation().sound.soundingNote[0] == 0 && Emulation().sound.soundingNote[1] == 0 && Emulation().sound.soundingNote[2] == 0 && Emulation().sound.soundingNote[3] == 0;
            checked = Menus().Checked(MenuId::Pause);
            return false;
        }
        // Steps keep coming during a pause while frameCount stands still, so the waiting is
        // measured in steps and its result in frames.
        if (step < 200) return false;  // the loop only delivers events meanwhile
        if (afterWaiting < 0) {
            afterWaiting = Emulation().frameLoop.frameCount;
            Click(MenuId::Pause);
            return false;
        }
        // Frames past the old count show that the second click resumed the game and did not merely
        // uncheck the item.
        return Emulation().frameLoop.frameCount > afterWaiting + 5;
    });
    ASSERT_GE(pausedAt, 0) << "the tune never sounded";
    EXPECT_TRUE(silenced);
    EXPECT_TRUE(checked);
    EXPECT_GT(midi.messages.size(), messagesAtPause) << "the notes were stopped";
    EXPECT_EQ(afterWaiting, pausedAt) << "no frame ran while paused";
    EXPECT_FALSE(Menus().Checked(MenuId::Pause));
}

TEST_F(GameCommands, LoaderFailuresAreMessageBoxesAndTheProgramStaysUsable) {
    WriteFile(dir.File("notes.nes"), {'n', 'o', 't', ' ', 'a', ' ', 'g', 'a', 'm', 'e', '\n'});
    // NumberedImage takes the PRG count, the CHR count and the mapper number. This image has a
    // valid header, so the load gets past the header check and fails at mapper 99.
    WriteFile(dir.File("mapper99.nes"), NumberedImage(2, 1, 99));
    struct Case {
        std::string path;
        const char* text;
        MessageIcon icon;
        const char* title;
    };
    // Case keeps only a pointer to its text, so the joined string needs a variable that outlives
    // the loop. The c_str() of a temporary would dangle.
    const std::string folderText = "Cannot load " + dir.path() + ": it is a folder.";
    const Case cases[] = {
        {dir.File("missing.nes"), "File Not Found.", MessageIcon::Error, "Tinplate"},
        {dir.path(), folderText.c_str(), MessageIcon::Error, "Tinplate"},
        {dir.File("notes.nes"), "Invalid Header", MessageIcon::Error, "Tinplate"},
        {dir.File("mapper99.nes"), "Mapper #99 is not supported.", MessageIcon::Error, "Tinplate"},
    };
    OpenWindow();
    for (const Case& c : cases) {
        for (bool fromDialog : {false, true}) {
            SCOPED_TRACE(c.path + (fromDialog ? " from the dialog" : " from the command line"));
            // Emptied for each round, so that a count of exactly 1 speaks for this load alone.
            messages.clear();
            if (fromDialog) {
                openAnswers << QString::fromStdString(c.path);
                Click(MenuId::LoadRom);
            } else {
                window->LoadRomFrom(QString::fromStdString(c.path));
            }
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.text);
            EXPECT_EQ(messages[0].icon, c.icon);
            EXPECT_EQ(messages[0].title, c.title);
            EXPECT_FALSE(Emulation().frameLoop.running);
            EXPECT_TRUE(AllEnabled(Menus(), false));
        }
    }
    bool ran = false;
    // The lambda assigns and returns the same value: ran is false for steps 0 to 4, and at step 5
    // it turns true and ends the game.
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) { return ran = step == 5; });
    EXPECT_TRUE(ran) << "a good cartridge still plays";
}

TEST_F(GameCommands, AFailingLoadDuringAGameEndsThatGame) {
    MainWindow& w = OpenWindow();
    bool disabled = false, cleared = false;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step < 5) return false;
        w.LoadRomFrom(QString::fromStdString(dir.File("missing.nes")));
        // Noted before the step returns true: the normal end of a game also disables the items and
        // clears the picture, which would hide what the failed load did.
        disabled = AllEnabled(Menus(), false);
        cleared = !w.Screen().ShowsFrame();
        return true;
    });
    EXPECT_FALSE(w.FrameScheduled()) << "the old game's frames ended";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File Not Found.");
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(cleared);
}

// The frames run from the event loop: a second game started while one runs
// replaces it at the same depth of the stack, and never inside a frame.
TEST_F(GameCommands, ASecondLoadRomReplacesTheGameAtTheSameDepth) {
    MainWindow& w = OpenWindow();
    const QString second = CopyTestRom("snd_tune.nes", "Second.nes");
    const volatile char* firstStack = nullptr;
    const volatile char* secondStack = nullptr;
    int secondSteps = 0, deepestFrame = 0;
    std::string secondName;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // The address of a local stands for the depth of the stack. If the second game's loop ran
        // inside the first one's, this callback would be called from deeper down and the local
        // would lie elsewhere.
        volatile char here = 0;
        deepestFrame = std::max(deepestFrame, w.FrameDepth());
        if (step == 5) {
            firstStack = &here;
            // As a menu command: from the event loop while the game runs.
            QTimer::singleShot(0, [&] { w.LoadRomFrom(second); });
        }
        // The name is tested first, so secondSteps counts only the second game's steps. Its fifth
        // step shows that the new game keeps running and did not just start.
        if (Emulation().gameName == "Second" && ++secondSteps == 5) {
            secondStack = &here;
            secondName = Emulation().gameName;
            return true;
        }
        return false;
    });
    EXPECT_EQ(secondName, "Second");
    // If neither game got to its step, both pointers would be null and the comparison below would
    // pass.
    ASSERT_NE(firstStack, nullptr);
    EXPECT_EQ(secondStack, firstStack) << "the second game's frames run at the first one's depth";
    EXPECT_EQ(deepestFrame, 0) << "commands and scripts run between frames";
    EXPECT_FALSE(w.FrameScheduled());
    EXPECT_FALSE(Emulation().frameLoop.running);
}

// A game freed while paused leaves nothing waiting: the next one runs.
TEST_F(GameCommands, FreeRomWhilePausedThenLoadAgain) {
    MainWindow& w = OpenWindow();
    const QString rom = QString::fromStdString(TestRomPath("ppu_picture.nes"));
    // Steps go on during the pause, so step 10 arrives with the game still held, and it is freed
    // in that state.
    PlayGame(rom, [&](int step) {
        if (step == 3) Click(MenuId::Pause);
        return step == 10;
    });
    EXPECT_FALSE(Emulation().frameLoop.running);
    EXPECT_FALSE(w.FrameScheduled());
    int32_t framesOfTheNextGame = 0;
    PlayGame(rom, [&](int step) {
        // Overwritten at each step, so it ends as the count at step 10. A pause left over from the
        // first game would let the steps pass without frames and keep it below 10.
        framesOfTheNextGame = Emulation().frameLoop.frameCount;
        return step == 10;
    });
    EXPECT_FALSE(Menus().Checked(MenuId::Pause));
    EXPECT_GE(framesOfTheNextGame, 10);
}

TEST_F(GameCommands, RomInfoAfterFreeRomStillShowsTheLastGame) {
    OpenWindow();
    WriteFile(dir.File("Hero.nes"), NumberedImage(8, 16, 4));
    PlayGame(QString::fromStdString(dir.File("Hero.nes")), [&](int step) { return step == 3; });
    Click(MenuId::RomInfo);
    RomInfoDialog* info = nullptr;
    // The dialog is not modal, so the click returns while it is open and it can be looked up among
    // the top-level widgets. The visibility test skips one that exists but is hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<RomInfoDialog*>(widget); found && found->isVisible()) info = found;
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isModal());
    EXPECT_EQ(info->findChild<QLabel*>("mapperValue")->text(), "4");
    EXPECT_EQ(info->findChild<QLabel*>("prgValue")->text(), "8");
    EXPECT_EQ(info->findChild<QLabel*>("chrValue")->text(), "16");
    info->close();

    Click(MenuId::About);
    bool about = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        about |= qobject_cast<AboutDialog*>(widget) && widget->isVisible() && !widget->isModal();
    EXPECT_TRUE(about);
}

TEST_F(GameCommands, TheRightButtonOnThePictureOpensTheFileMenu) {
    MainWindow& w = OpenWindow();
    for (bool hidden : {false, true}) {
        // In the second round the menu has to open although its bar is not on the screen.
        if (hidden) Click(MenuId::HideMenuBar);
        QTest::mouseClick(&w.Screen(), Qt::LeftButton);
        EXPECT_FALSE(Menus().Submenu(MenuId::File)->isVisible());
        QTest::mouseClick(&w.Screen(), Qt::RightButton);
        EXPECT_TRUE(Menus().Submenu(MenuId::File)->isVisible()) << (hidden ? "menu bar hidden" : "menu bar shown");
        // Closed again, or the next round's left click would be checked against a menu that is
        // already open.
        Menus().Submenu(MenuId::File)->hide();
    }
}

// Pixels of the picture area's inner part that are not its background.
int DrawnPixels(ScreenSurface& screen) {
    // Only the contents rectangle is grabbed, so the widget's own border does not count as drawn.
    const QImage inner = screen.grab(screen.contentsRect()).toImage();
    const QRgb background = screen.palette().color(QPalette::Window).rgb();
    int drawn = 0;
    for (int y = 0; y < inner.height(); ++y)
        for (int x = 0; x < inner.width(); ++x) drawn += inner.pixel(x, y) != background;
    return drawn;
}

TEST_F(GameCommands, AnEmptyPictureSaysHowToOpenAGameAndOffersTheDemo) {
    MainWindow& w = OpenWindow();
    EXPECT_TRUE(w.Screen().Hint().contains("File > Load ROM (Ctrl+L)")) << w.Screen().Hint().toStdString();
    EXPECT_TRUE(w.Screen().Hint().contains("Help > Play the Demo"));
    // Hint() only returns the text. The pixels show that it was painted.
    EXPECT_GT(DrawnPixels(w.Screen()), 200) << "the text is on the picture area";
    ASSERT_TRUE(Menus().Action(MenuId::PlayDemo)->isEnabled());

    // Starts as a text other than "", so the check for an empty hint cannot pass when the callback
    // never got to step 3.
    QString hintWhileRunning = "unset", titleWhileRunning;
    RunGame([&] { Click(MenuId::PlayDemo); },
            [&](int step) {
                if (step < 3) return false;
                hintWhileRunning = w.Screen().Hint();
                titleWhileRunning = w.windowTitle();
                return true;
            });
    EXPECT_EQ(hintWhileRunning, "");
    EXPECT_EQ(Emulation().gameName, "demo");
    EXPECT_EQ(titleWhileRunning, "demo - Tinplate v1.4");
    EXPECT_TRUE(w.Screen().Hint().contains("Ctrl+L")) << "back after Free ROM";

    // A copy without the demo beside its palette offers none.
    TempDir bare;
    // Changed before the restart, so that the new window looks for the demo in the empty folder.
    SetResourceDirectory(bare.path());
    MainWindow& again = Restart();
    EXPECT_FALSE(Menus().Action(MenuId::PlayDemo)->isEnabled());
    EXPECT_TRUE(again.Screen().Hint().contains("Ctrl+L"));
    EXPECT_FALSE(again.Screen().Hint().contains("Demo"));
    // The resource directory does not belong to a window, so it is pointed back at the program's
    // folder before the test's own folder goes out of scope.
    SetResourceDirectory(TP_BIN_DIR);
}

TEST_F(GameCommands, ALongStatusEndsInAnEllipsisBeforeTheSpeedLine) {
    MainWindow& w = OpenWindow();
    ASSERT_EQ(w.zoomItem, 0) << "1x";
    w.SpeedLine().setText("3948 fps (3948 virtual)");
    const QLabel& status = w.StatusLine();
    const QLabel& speed = w.SpeedLine();
    // The left edge of the right-aligned speed text, not of its label. QRect::right() is the last
    // pixel inside, hence the + 1: for a label at x 200 whose contents end at 119, with a text 90
    // wide, the edge is 200 + 119 + 1 - 90 = 230.
    const int speedLeft = speed.x() + speed.contentsRect().right() + 1 - speed.fontMetrics().horizontalAdvance(speed.text());
    for (const QString& text : {QString("quantum_disco_brothers initialized"), QString("Saved to slot 4")}) {
        SCOPED_TRACE(text.toStdString());
        w.ShowStatusText(text);
        // Text widths depend on the machine's font, so the test works out for itself which texts
        // must be cut. One that ends exactly at the edge counts as too long, which matches the
        // strict comparison below.
        const bool cut = status.x() + status.fontMetrics().horizontalAdvance(text) >= speedLeft;
        if (cut) {
            EXPECT_TRUE(Status().endsWith(QChar(0x2026))) << Status().toStdString();
            // chopped(1) takes off the ellipsis, and what is left must be an unchanged beginning
            // of the full text.
            EXPECT_TRUE(text.startsWith(Status().chopped(1)));
        } else {
            EXPECT_EQ(Status(), text);
        }
        EXPECT_LT(status.x() + status.fontMetrics().horizontalAdvance(Status()), speedLeft);
        EXPECT_EQ(statusHistory.last(), text) << "said in full";
    }
    // The loop accepts either outcome for each text. This makes sure that the cutting really
    // happens at least for the long one.
    w.ShowStatusText("quantum_disco_brothers initialized");
    EXPECT_NE(Status(), "quantum_disco_brothers initialized") << "the long one is cut at 1x";
}

TEST_F(GameCommands, TheStatusLineClearsOnTheThirtySixthSpeedTick) {
    MainWindow& w = OpenWindow();
    w.ShowStatusText("Saved to slot 4");
    // Ticks 1 to 35 must leave the text alone. They are called directly, so the test does not have
    // to wait for a timer.
    for (int tick = 1; tick < 36; ++tick) w.SpeedTick();
    EXPECT_EQ(Status(), "Saved to slot 4");
    w.SpeedTick();
    EXPECT_EQ(Status(), "");
}

}  // namespace
}  // namespace tp::test
