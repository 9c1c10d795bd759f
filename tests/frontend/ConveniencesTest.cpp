// What players reach for first: the Recent submenu, a game dropped onto the
// window, screenshots, full screen, and the pause while another program is
// in front.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "WindowTest.h"
#include "frontend/RecentGames.h"
#include "frontend/ScreenSurface.h"
#include "frontend/Screenshot.h"

namespace tp::test {
namespace {

using Conveniences = WindowTest;

// Collects the visible items in slot order. The group also holds slots that stay hidden while the
// list is short, so counting slots alone would give the wrong length. While the visible slots come
// first, a position in the result is also the index to pass to Click.
QStringList RecentCaptions(MenuBar& menus) {
    QStringList captions;
    for (int n = 0; n < menus.GroupSize(MenuId::RecentGame); ++n)
        if (menus.Action(MenuId::RecentGame, n)->isVisible()) captions << menus.Caption(MenuId::RecentGame, n);
    return captions;
}

TEST(RecentGames, KeepsTenMostRecentFirstEachOnce) {
    QStringList games;
    // Games 0 to 11 are added to a list that holds ten, so the two oldest, 0 and 1, fall off the
    // end. That leaves 11 first and 2 last.
    for (int n = 0; n < 12; ++n) games = WithRecentGame(games, QStringLiteral("/g/%1.nes").arg(n));
    ASSERT_EQ(games.size(), 10);
    EXPECT_EQ(games.first(), "/g/11.nes");
    EXPECT_EQ(games.last(), "/g/2.nes");
    // A game already in the list moves to the front instead of being added, so the size stays at
    // ten and nothing falls off.
    games = WithRecentGame(games, "/g/5.nes");
    EXPECT_EQ(games.size(), 10);
    EXPECT_EQ(games.first(), "/g/5.nes");
    EXPECT_EQ(games.count("/g/5.nes"), 1);
    // Qt menus read a single & as the mark of a shortcut letter, so one that belongs to a file
    // name has to be doubled to be shown.
    EXPECT_EQ(RecentGameCaption("/g/Tom & Jerry.nes"), "Tom && Jerry.nes");
    // The extension matches in either case, but it must be the last one: a .nes in the middle of
    // the name is not enough.
    EXPECT_TRUE(IsDroppableGame("/g/Game.NES"));
    EXPECT_FALSE(IsDroppableGame("/g/Game.nes.txt"));
    EXPECT_FALSE(IsDroppableGame(""));
}

TEST_F(Conveniences, RecentShowsTheLastGamesAcrossRestartsAndDropsAMissingOne) {
    OpenWindow();
    EXPECT_FALSE(Menus().Action(MenuId::RecentMenu)->isEnabled()) << "nothing played yet";
    // Three copies of one ROM: entries are told apart by path, so equal contents must not merge
    // them.
    const QStringList games = {CopyTestRom("ppu_picture.nes", "First.nes"), CopyTestRom("ppu_picture.nes", "Second.nes"),
                               CopyTestRom("ppu_picture.nes", "Third.nes")};
    for (const QString& game : games) PlayGame(game, [](int step) { return step == 1; });
    EXPECT_EQ(RecentCaptions(Menus()), (QStringList{"Third.nes", "Second.nes", "First.nes"}));
    EXPECT_TRUE(Menus().Action(MenuId::RecentMenu)->isEnabled());

    Restart();
    EXPECT_EQ(RecentCaptions(Menus()), (QStringList{"Third.nes", "Second.nes", "First.nes"}));
    // Choosing one plays it and puts it first.
    bool ran = false;
    // Index 2 is First.nes, the oldest. The step callback assigns and returns in one expression,
    // so it notes that the game ran and ends it at step 1.
    RunGame([&] { Click(MenuId::RecentGame, 2); }, [&](int step) { return ran = step == 1; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(RecentCaptions(Menus()), (QStringList{"First.nes", "Third.nes", "Second.nes"}));

    // games[1] is Second.nes, which the move above pushed down to index 2. Its file goes while its
    // menu item is still there, so the click has to discover the loss.
    ASSERT_TRUE(QFile::remove(games[1]));
    Click(MenuId::RecentGame, 2);
    EXPECT_EQ(statusHistory.last(), "Second.nes is no longer there; removed from Recent");
    EXPECT_FALSE(Emulation().frameLoop.running);
    EXPECT_EQ(RecentCaptions(Menus()), (QStringList{"First.nes", "Third.nes"}));
    // The settings keep full paths where the menu shows file names, and the missing game must be
    // gone from there too.
    EXPECT_EQ(RecentGamesOf(StoredSettings()), (QStringList{games[0], games[2]}));
}

TEST_F(Conveniences, ADroppedNesFileIsLoadedAndOtherFilesAreRefused) {
    MainWindow& w = OpenWindow();
    EXPECT_TRUE(w.Screen().Hint().contains("drop a .nes file"));
    // Plays both halves of a drag by hand: the drop is sent only if the enter event was accepted,
    // as Qt does it. sendEvent returns after the event is handled, so the events and the data they
    // point to can live on the stack.
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &dropped);
        return dropped.isAccepted();
    };
    const QString text = QString::fromStdString(dir.File("notes.txt"));
    WriteFile(text.toStdString(), {'h', 'i'});
    EXPECT_FALSE(drop(text));
    Deliver();
    EXPECT_FALSE(Emulation().frameLoop.running);

    const QString game = CopyTestRom("ppu_picture.nes", "Dropped.nes");
    bool accepted = false;
    QString title;
    // The drop happens inside RunGame's start action, so the step callback sees the game it
    // started. The title is taken while that game is still running.
    RunGame([&] { accepted = drop(game); Deliver(); }, [&](int step) {
        title = w.windowTitle();
        return step == 2;
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(title.startsWith("Dropped - ")) << title.toStdString();
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(RecentCaptions(Menus()).value(0), "Dropped.nes");
}

TEST_F(Conveniences, F12SavesThePictureAsA256By240PngBesideTheSaves) {
    MainWindow& w = OpenWindow();
    EXPECT_FALSE(Menus().Action(MenuId::Screenshot)->isEnabled()) << "no game, no picture";
    const QString game = CopyTestRom("ppu_picture.nes", "Shot.nes");
    QImage onScreen;
    PlayGame(game, [&](int step) {
        if (step == 30) {
            // Copied in the same step as the key press, so no later frame can come between the
            // two. Both images are converted to RGB888 because QImage compares unequal when
            // formats differ.
            onScreen = w.Screen().Frame().convertToFormat(QImage::Format_RGB888);
            QTest::keyClick(&w, Qt::Key_F12);
            Deliver();
        }
        return step == 30;
    });
    const QStringList shots = QDir(QString::fromStdString(dir.File("screenshots"))).entryList({"*.png"});
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Shot-\\d{8}-\\d{6}\\.png$").match(shots[0]).hasMatch()) << shots[0].toStdString();
    EXPECT_TRUE(statusHistory.contains("Screenshot saved to screenshots/" + shots[0]));
    const QImage saved(QString::fromStdString(dir.File("screenshots/")) + shots[0]);
    EXPECT_EQ(saved.size(), QSize(256, 240));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB888), onScreen) << "the picture as the console made it";

    // A second one in the same second gets a name of its own.
    const QDateTime when = QDateTime::fromString("2026-12-25T05:30:00", Qt::ISODate);
    const QString folder = QString::fromStdString(dir.File("same"));
    QDir().mkpath(folder);
    const QString first = ScreenshotPath(folder, "Game", when);
    EXPECT_EQ(first, folder + "/Game-20261225-053000.png");
    // An empty string means success. The file has to exist before the next call, since that is
    // what makes ScreenshotPath choose the -2 name for the same second.
    ASSERT_EQ(SaveScreenshot(saved, first), "");
    EXPECT_EQ(ScreenshotPath(folder, "Game", when), folder + "/Game-20261225-053000-2.png");
    // A folder that cannot be made says so.
    WriteFile(dir.File("blocked"), {1});
    // "blocked" is an ordinary file, so no folder of that name can be made and the result must be
    // an error text.
    EXPECT_NE(SaveScreenshot(saved, QString::fromStdString(dir.File("blocked/x.png"))), "");
}

TEST(FullScreenPicture, IsAsLargeAsTheScreenAllowsInItsShape) {
    // The height limits here: 1080 * 256 / 240 = 1152 wide with square pixels, as in the next
    // case. The default shape is wider by 8/7: 1152 * 8 / 7 = 1316.6, rounded to 1317.
    EXPECT_EQ(FullScreenPictureSize({1920, 1080}, false), QSize(1317, 1080));
    EXPECT_EQ(FullScreenPictureSize({1920, 1080}, true), QSize(1152, 1080));
    EXPECT_EQ(FullScreenPictureSize({1280, 1024}, false), QSize(1248, 1024));
    // Here the width limits: 1024 * 240 / 256 = 960 high.
    EXPECT_EQ(FullScreenPictureSize({1024, 1280}, true), QSize(1024, 960)) << "a tall screen: as wide as it is";
}

TEST_F(Conveniences, FullScreenHidesTheMenusAndEscBringsTheWindowBack) {
    MainWindow& w = OpenWindow();
    // The test goes on only once the window is active, because the key presses below are meant for
    // the window in front.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QSize outer = w.OuterSize();
    QTest::keyClick(&w, Qt::Key_F11);
    Deliver();
    ASSERT_TRUE(w.IsFullScreen());
    EXPECT_TRUE(Menus().Checked(MenuId::FullScreen));
    EXPECT_FALSE(w.menuBar()->isVisible());
    EXPECT_FALSE(w.StatusLine().isVisible());
    // The expected size comes from the room the central widget really has, so the test does not
    // depend on the size of the screen it runs on.
    const QSize room = w.centralWidget()->size();
    const QRect picture = w.Screen().geometry();
    EXPECT_EQ(picture.size(), FullScreenPictureSize(room, false));
    EXPECT_EQ(picture.topLeft(),
              QPoint((room.width() - picture.width()) / 2, (room.height() - picture.height()) / 2))
        << "centred";
    EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(Qt::black));
    // The pointer goes after 2 s still, and comes back as it moves.
    EXPECT_NE(w.cursor().shape(), Qt::BlankCursor);
    // qWaitFor keeps the event loop running, so the hiding timer can fire. Its 6 s limit leaves
    // slack beyond the 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.cursor().shape() == Qt::BlankCursor; }, 6000));
    QMouseEvent moved(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w.Screen(), &moved);
    EXPECT_NE(w.cursor().shape(), Qt::BlankCursor);

    QTest::keyClick(&w, Qt::Key_Escape);
    Deliver();

    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_TRUE(w.menuBar()->isVisible());
    EXPECT_EQ(w.OuterSize(), outer);
    EXPECT_EQ(w.Screen().geometry(), QRect(16, 16, 258, 242)) << "the picture back in its place";
    EXPECT_EQ(w.StatusLine().geometry(), QRect(6, 262, 209, 17));

    // Alt+Enter too, and the pixel shape is a setting.
    QTest::keyClick(&w, Qt::Key_Return, Qt::AltModifier);
    Deliver();
    EXPECT_TRUE(w.IsFullScreen());
    // Switched while in full screen, so the picture must take its new shape at once, without
    // leaving and entering again.
    Click(MenuId::SquarePixels);
    EXPECT_EQ(w.Screen().size(), FullScreenPictureSize(w.centralWidget()->size(), true));
    QTest::keyClick(&w, Qt::Key_F11);
    Deliver();
    EXPECT_FALSE(w.IsFullScreen());
    // Changing the pixel shape in full screen must not alter the size the window returns to.
    EXPECT_EQ(w.OuterSize(), outer);
    Click(MenuId::Exit);
    EXPECT_TRUE(StoredSettings().Switch(Setting::SquarePixels));
}

TEST_F(Conveniences, TheGamePausesWhileAnotherProgramIsInFront) {
    MainWindow& w = OpenWindow();
    EXPECT_TRUE(Menus().Checked(MenuId::PauseWhenInactive)) << "on by default";
    // Sends the window the activation event directly, so no second program is needed. It is
    // handled before the call returns, and the pause flag can be checked on the next line.
    auto activation = [&](QEvent::Type type) {
        QEvent event(type);
        QApplication::sendEvent(&w, &event);
    };
    bool pausedAway = true, resumed = false, keptAway = false, playersPause = false;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // The whole sequence runs within one step, and each part relies on the state the last one
        // left. It ends with the game unpaused, so that step 3 can follow.
        if (step == 2) {
            activation(QEvent::WindowDeactivate);
            pausedAway = Emulation().frameLoop.paused && Menus().Checked(MenuId::Pause);
            activation(QEvent::WindowActivate);
            resumed = !Emulation().frameLoop.paused;
            // The player's own pause outlasts a trip to another program.
            Click(MenuId::Pause);
            activation(QEvent::WindowDeactivate);
            activation(QEvent::WindowActivate);
            playersPause = Emulation().frameLoop.paused;
            // Releases the player's pause, so that the check below sees only what losing the front
            // does.
            Click(MenuId::Pause);
            // Switched off, the game plays on behind another window.
            Click(MenuId::PauseWhenInactive);
            activation(QEvent::WindowDeactivate);
            keptAway = !Emulation().frameLoop.paused;
            activation(QEvent::WindowActivate);
        }
        return step == 3;
    });
    EXPECT_TRUE(pausedAway);
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(playersPause);
    EXPECT_TRUE(keptAway);
    EXPECT_TRUE(statusHistory.contains("Paused while Tinplate is in the background"));
    Click(MenuId::Exit);
    EXPECT_FALSE(StoredSettings().Switch(Setting::PauseWhenInactive));
}

}  // namespace
}  // namespace tp::test
