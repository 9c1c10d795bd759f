// Keys as the main window receives them: real key events sent to the
// window, read back from the key table and the joypad bytes.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <SDL.h>

#include "WindowTest.h"
#include "frontend/KeyDialog.h"
#include "frontend/Joystick.h"
#include "sound/ApuToMidi.h"

namespace tp::test {
namespace {

using Keyboard = WindowTest;

// The two differ in bit 0 alone. A key that was never touched reads 0, a third state, which lets
// the tests tell "released" from "no event arrived". The joypad bytes use the same values.
constexpr uint8_t kDown = 0x41, kUp = 0x40;

TEST_F(Keyboard, ADigitSelectsItsSaveSlotAndIsNoButton) {
    MainWindow& w = OpenWindow();
    QTest::keyPress(&w, Qt::Key_7);
    EXPECT_EQ(Status(), "Selected save slot 7");
    EXPECT_EQ(w.saveSlot, 7);
    // Checks all ten items, so a slot that stayed checked beside the new one would fail too.
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Menus().Checked(MenuId::SaveSlot, n), n == 7) << n;
    EXPECT_EQ(keyState['7'], 0) << "a digit's key state is not written on press";
    QTest::keyRelease(&w, Qt::Key_7);
    EXPECT_EQ(keyState['7'], kUp) << "but on release, like every key";
}

TEST_F(Keyboard, ADirectionReleasesItsOpposite) {
    MainWindow& w = OpenWindow();
    struct Case {
        Qt::Key held, pressed;
        int heldCode, pressedCode;
    };
    // The numbers are indexes into keyState, which differ from Qt's key values: 37 left, 38 up, 39
    // right, 40 down. Both directions of each pair take a turn as the held one.
    for (const Case& c : {Case{Qt::Key_Right, Qt::Key_Left, 39, 37}, Case{Qt::Key_Left, Qt::Key_Right, 37, 39},
                          Case{Qt::Key_Down, Qt::Key_Up, 40, 38}, Case{Qt::Key_Up, Qt::Key_Down, 38, 40}}) {
        QTest::keyPress(&w, c.held);
        EXPECT_EQ(keyState[c.heldCode], kDown);
        QTest::keyPress(&w, c.pressed);
        // No release event was sent for the held key: the press of its opposite alone must have
        // let it go.
        EXPECT_EQ(keyState[c.heldCode], kUp) << c.pressedCode << " releases " << c.heldCode;
        EXPECT_EQ(keyState[c.pressedCode], kDown);
        QTest::keyRelease(&w, c.pressed);
        // This late release finds the key already let go in the table and must leave it at kUp.
        QTest::keyRelease(&w, c.held);
        EXPECT_EQ(keyState[c.heldCode], kUp);
        EXPECT_EQ(keyState[c.pressedCode], kUp);
    }
}

TEST_F(Keyboard, AHeldKeyThatRepeatsIsOnePress) {
    MainWindow& w = OpenWindow();
    QTest::keyPress(&w, Qt::Key_X);
    ASSERT_EQ(keyState['X'], kDown);
    // What the window system sends while the key stays down: release and
    // press pairs marked as repeats.
    for (int i = 0; i < 5; ++i) {
        // The last argument marks the event as an auto-repeat. If the window took such a release
        // at its word, the table would read kUp while the key is still down, and the game would
        // see a string of presses.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x", true);
        QApplication::sendEvent(&w, &release);
        EXPECT_EQ(keyState['X'], kDown) << "repeat " << i;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
        QApplication::sendEvent(&w, &press);
    }
    QTest::keyRelease(&w, Qt::Key_X);
    EXPECT_EQ(keyState['X'], kUp);
}

TEST_F(Keyboard, TheLetterAKeyFiresAAndBOnOddFramesOnly) {
    MainWindow& w = OpenWindow();
    // The gamepad is the source at a first start, so one click switches to the keyboard.
    Click(MenuId::UseGamepad);  // the keyboard
    ASSERT_FALSE(GamepadIsSource());
    QTest::keyPress(&w, Qt::Key_X);  // button A
    QTest::keyPress(&w, Qt::Key_A);
    std::vector<std::pair<int32_t, uint8_t>> samples;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // Events come before the frame's sample: joypad1 holds the previous frame's.
        if (step > 0) samples.push_back({Emulation().frameLoop.frameCount - 1, Emulation().joypad.buttons[0]});
        return step == 8;
    });
    // Steps 1 to 8 give one sample each. Step 0 gives none, because no frame has run before it.
    ASSERT_EQ(samples.size(), 8u);
    // X is held throughout and alone would give kDown on each frame, so the even frames show the
    // letter key overriding it: frame 3 reads kDown, frame 4 kUp.
    for (auto [frame, a] : samples) EXPECT_EQ(a, frame % 2 ? kDown : kUp) << "frame " << frame;
    QTest::keyRelease(&w, Qt::Key_A);
    QTest::keyRelease(&w, Qt::Key_X);
}

TEST_F(Keyboard, EscapeBringsBackAHiddenMenuBarAndItsHeight) {
    MainWindow& w = OpenWindow();
    ASSERT_EQ(w.OuterSize().height(), 338);
    Click(MenuId::HideMenuBar);
    // -1 stands for hidden and 0 for shown.
    EXPECT_EQ(w.menuBarHidden, -1);
    EXPECT_FALSE(w.menuBar()->isVisible());
    // The window gives up exactly the bar's 17 pixels, from 338 to 321, and Esc has to add them
    // again.
    EXPECT_EQ(w.OuterSize().height(), 338 - 17);
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(w.menuBar()->isVisible()) << "any other key changes nothing";
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(w.menuBarHidden, 0);
    EXPECT_TRUE(w.menuBar()->isVisible());
    // The top-level menus have their own visibility, so showing the bar alone would not be enough.
    for (MenuId menu : MenuBar::kTopLevel) EXPECT_TRUE(Menus().Action(menu)->isVisible());
    EXPECT_EQ(w.OuterSize().height(), 338);
    // With the bar already shown, adding its height once more would give 355.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(w.OuterSize().height(), 338) << "a second Esc changes nothing";
}

TEST_F(Keyboard, KeysOfAnotherWindowAreNotTheGames) {
    MainWindow& w = OpenWindow();
    QWidget other;
    other.show();
    QTest::keyPress(&other, Qt::Key_Z);
    // 0 and not kUp: the other window's press must not reach the table at all.
    EXPECT_EQ(keyState['Z'], 0);
    QTest::keyPress(&w, Qt::Key_Z);
    EXPECT_EQ(keyState['Z'], kDown);
    QTest::keyRelease(&w, Qt::Key_Z);
}

TEST_F(Keyboard, TheKeyDialogPausesAndItsKeysApplyAfterOk) {
    OpenWindow();
    KeyDialog* dialog = nullptr;
    int32_t keyDuring = 0;
    bool pausedWhileOpen = false, silenced = false;
    // The dialog does not block its menu command, so step 60 goes on with it open and can look at
    // the paused game, enter a key and queue the click on OK.
    PlayGame(QString(TP_BIN_DIR) + "/demo.nes", [&](int step) {
        if (step == 60) {
            Click(MenuId::Controls);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* keys = qobject_cast<KeyDialog*>(widget); keys && keys->isVisible()) dialog = keys;
            // Ends the game early, and the ASSERT after it reports the missing dialog.
            if (!dialog) return true;
            pausedWhileOpen = Emulation().frameLoop.paused && Menus().Checked(MenuId::Pause);
            silenced = Emulation().sound.soundingNote[0] == 0 && Emulation().sound.soundingNote[1] == 0 && Emulation().sound.soundingNote[2] == 0 && Emulation().sound.soundingNote[3] == 0;
            QTest::mouseClick(dialog->findChild<QWidget*>("aSpot"), Qt::LeftButton);
            if (!dialog->Capturing()) return true;
            // While a spot is capturing, Capturing() is the widget that takes the next key, so the
            // key goes there and not to the main window.
            QTest::keyClick(dialog->Capturing(), Qt::Key_Space);
            // Read while the dialog is still open: the new key is entered but not confirmed, so
            // this must be the old 88, the code of X.
            keyDuring = keyA;
            // From the event loop, as a player's click comes: the frames go on.
            QTimer::singleShot(0, dialog, [dialog] {
                QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
            });
        }
        // The game has to outlast step 60, because the queued click on OK is delivered only when
        // the event loop runs again.
        return step > 65;
    });
    ASSERT_NE(dialog, nullptr) << "\"&Controls\" opens the key dialog";
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_TRUE(silenced);
    EXPECT_EQ(keyDuring, 88) << "nothing changes before the dialog closes";
    EXPECT_EQ(keyA, 32) << "the space bar is button A";
    EXPECT_FALSE(Emulation().frameLoop.paused);
    EXPECT_FALSE(Menus().Checked(MenuId::Pause));
}

TEST_F(Keyboard, EveryKeyIsASettingReadAtStartAndStoredAtExit) {
    // 87, 83 and 82 are the codes of W, S and R. The two Key2 values are unusable, one not a
    // number and one too large, and each must fall back without disturbing the valid ones.
    WriteSettings("[StartUp]\nKeyUp=87\nKeyDown=83\nKey2A=abc\nKey2Right=300\nKeyRewind=82\n");
    MainWindow& w = OpenWindow();
    EXPECT_EQ(keyUp, 87);
    EXPECT_EQ(keyDown, 83);
    EXPECT_EQ(player2Keys[kButtonA], kDefaultPlayer2Keys[kButtonA]) << "not a number: the default";
    EXPECT_EQ(player2Keys[kButtonRight], kDefaultPlayer2Keys[kButtonRight]) << "outside 0..255: the default";
    EXPECT_EQ(rewindKey, 82);
    // Not in the settings file, so it keeps its default.
    EXPECT_EQ(keyLeft, 37);
    // A direction set to another key still lets go of its opposite.
    QTest::keyPress(&w, Qt::Key_W);
    QTest::keyPress(&w, Qt::Key_S);
    EXPECT_EQ(keyState['W'], kUp);
    EXPECT_EQ(keyState['S'], kDown);
    QTest::keyRelease(&w, Qt::Key_S);
    // Changed after the settings were read, so its line in the file can only come from storing
    // them at exit.
    player2Keys[kButtonStart] = 13;
    Click(MenuId::Exit);
    // The line breaks on both sides make each a match of a whole line, so KeyUp=870 would not pass
    // for KeyUp=87. Key2A=78 is the default that replaced abc.
    for (const char* line : {"\nKeyUp=87\n", "\nKey2A=78\n", "\nKey2Start=13\n", "\nKeyRewind=82\n",
                             "\nKeyFastForward=9\n", "\nKeyA=88\n"})
        EXPECT_NE(SettingsText().indexOf(line), -1) << line << SettingsText().toStdString();
}

TEST_F(Keyboard, OnAFirstStartWithoutAJoystickTheArrowKeysDriveTheGame) {
    MainWindow& w = OpenWindow();
    ASSERT_TRUE(Menus().Checked(MenuId::UseGamepad)) << "the first start's choice";
    if (joystickConnected) GTEST_SKIP() << "a joystick is plugged in";
    std::vector<uint8_t> right;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        if (step == 2) QTest::keyPress(&w, Qt::Key_Right);
        // The press at step 2 comes before that step's frame is sampled, so from step 4 on the
        // byte must show it. Steps 4, 5 and 6 give the three values expected below.
        if (step >= 4) {
            right.push_back(Emulation().joypad.buttons[7]);
            EXPECT_EQ(Emulation().joypad.buttons[4], 0) << "Up was never touched, so never held";
        }
        return step == 6;
    });
    QTest::keyRelease(&w, Qt::Key_Right);
    EXPECT_EQ(right, (std::vector<uint8_t>{kDown, kDown, kDown}));
}

// The window reads the pads as each frame starts: a stick moved after one
// frame is what the next frame's joypad holds, without waiting for a timer.
TEST_F(Keyboard, EachFrameReadsTheJoystickAsItStarts) {
    OpenWindow();
    // With a real joystick present, the window might read that one and not the virtual one.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a joystick is plugged in";
    // Two axes, four buttons and no hat.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    // The stick's x from the step on, and joypad Left and Right the frame after.
    struct Case {
        int16_t x;
        uint8_t left, right;
    };
    // The fourth case goes from full right to full left without passing the middle: Right must be
    // let go and Left pressed within the same frame.
    const Case cases[] = {{-32768, kDown, kUp}, {0, kUp, kUp}, {32767, kUp, kDown}, {-32768, kDown, kUp}, {0, kUp, kUp}};
    std::vector<std::pair<uint8_t, uint8_t>> seen, expected;
    PlayGame(QString::fromStdString(TestRomPath("ppu_picture.nes")), [&](int step) {
        // Read before the stick is moved again, so each pair belongs to the position set one step
        // earlier: the case set at step 2 is seen at step 3, and the last, set at step 6, at step
        // 7.
        if (step > 2) seen.emplace_back(Emulation().joypad.buttons[6], Emulation().joypad.buttons[7]);
        const int next = step - 2;
        // Step 7 only collects the last result. Its index is 5, past the end of the table.
        if (next >= 0 && next < static_cast<int>(std::size(cases))) {
            SDL_JoystickSetVirtualAxis(stick, 0, cases[next].x);
            expected.emplace_back(cases[next].left, cases[next].right);
        }
        return step == 2 + static_cast<int>(std::size(cases));
    });
    EXPECT_EQ(seen, expected);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(Keyboard, UseGamepadSwitchesTheSource) {
    OpenWindow();
    ASSERT_TRUE(GamepadIsSource());
    Click(MenuId::UseGamepad);
    EXPECT_FALSE(Menus().Checked(MenuId::UseGamepad));
    // The stored value is the reverse of the check mark: "1" means the keyboard, "0" the gamepad.
    EXPECT_EQ(gamepadSetting, "1");
    Click(MenuId::UseGamepad);
    EXPECT_TRUE(Menus().Checked(MenuId::UseGamepad));
    EXPECT_EQ(gamepadSetting, "0");
}

}  // namespace
}  // namespace tp::test
