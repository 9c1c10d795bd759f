// The "&Controls" dialog with real key and mouse events: key names, a key
// taken only once its button is chosen, every button of both joypads and
// the time keys, OK keeping and Cancel, Esc and the close box dropping.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "frontend/KeyCodes.h"
#include "frontend/KeyDialog.h"
#include "frontend/Joystick.h"

namespace tp {
namespace {

// Gives each test a new, visible and active dialog showing the default keys. The members are
// public because the functions in the table of closing ways reach them through a plain
// KeyDialogTest reference, which protected access would not allow.
class KeyDialogTest : public ::testing::Test {
public:
    void SetUp() override {
        // The keys are globals shared by all tests, so they are reset before the dialog reads
        // them.
        ResetControlKeys();
        dialog = new KeyDialog(nullptr);
        dialog->show();
        // Key events need an active window. A failure here is fatal, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    void TearDown() override {
        // The dialog has no parent, so the fixture owns it. The second reset keeps keys stored by
        // OK out of the next test.
        delete dialog;
        ResetControlKeys();
    }
    // Finds a child by object name and widget type together, so a non-button needs its type given,
    // as in Part<QLabel>("hint"). A miss is reported with the name.
    template <typename Widget = QPushButton>
    Widget* Part(const char* name) const {
        auto* part = dialog->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    QString Text(const char* button) const { return Part(button)->text(); }
    // Chooses the button, then presses the key.
    void SetKey(const char* button, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(Part(button), Qt::LeftButton);
        // The click must have started the capture before a key is sent. A failure leaves only this
        // helper, not the calling test.
        ASSERT_EQ(dialog->Capturing(), Part(button));
        QTest::keyClick(Part(button), key, modifiers);
    }

    KeyDialog* dialog = nullptr;
};

// Keypad keys are named apart from the main ones: 100 is 96 + 4, so "Num 4". A code without a name
// of its own falls back to its number, as 250 does.
TEST(KeyNames, AreWhatTheKeysSay) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{88, "X"},      {48, "0"},         {37, "Left"},  {40, "Down"},  {13, "Enter"}, {32, "Space"},
                 {27, "Esc"},    {9, "Tab"},        {8, "Backspace"}, {116, "F5"}, {100, "Num 4"}, {16, "Shift"},
                 {186, ";"},     {220, "\\"},       {33, "Page Up"}, {250, "Key 250"}};
    for (const Case& c : cases) EXPECT_EQ(KeyName(c.code).toStdString(), c.name) << c.code;
}

TEST_F(KeyDialogTest, ShowsEveryKeyInUseByName) {
    EXPECT_EQ(dialog->windowTitle(), "Tinplate Keys ");
    struct Case {
        const char* button;
        const char* name;
    } cases[] = {{"p1A", "X"},     {"p1B", "Z"},     {"p1Select", "C"}, {"p1Start", "V"},   {"p1Up", "Up"},
                 {"p1Down", "Down"}, {"p1Left", "Left"}, {"p1Right", "Right"}, {"p2A", "N"},  {"p2B", "B"},
                 {"p2Select", "Y"}, {"p2Start", "U"}, {"p2Up", "I"},     {"p2Down", "K"},   {"p2Left", "J"},
                 {"p2Right", "L"},  {"fastForward", "Tab"}, {"rewind", "Backspace"}};
    for (const Case& c : cases) EXPECT_EQ(Text(c.button), c.name) << c.button;
    EXPECT_EQ(Part<QGroupBox>("keysFrame1")->title(), "Keys for Joypad 1:");
    EXPECT_EQ(Part<QGroupBox>("keysFrame2")->title(), "Keys for Joypad 2:");
    EXPECT_EQ(Text("okButton"), "&OK");
    // The ampersand is removed so that the check holds with or without a mnemonic on Cancel.
    EXPECT_EQ(Part("cancelButton")->text().remove('&'), "Cancel");
    EXPECT_TRUE(Part("okButton")->isDefault());
    EXPECT_EQ(Part("okButton")->parentWidget(), Part("cancelButton")->parentWidget()) << "side by side";
    // The drawing's hot spots sit where the drawing's buttons are.
    EXPECT_EQ(Part<QWidget>("joypadPicture")->size(), QSize(320, 120));
    EXPECT_EQ(Part<QWidget>("aSpot")->geometry(), QRect(254, 81, 22, 17));
}

TEST_F(KeyDialogTest, AKeyIsTakenOnlyOnceItsButtonIsChosen) {
    // Keys pressed with nothing chosen change nothing.
    QTest::keyClick(Part("p1B"), Qt::Key_Q);
    EXPECT_EQ(Text("p1B"), "Z");
    EXPECT_EQ(dialog->Capturing(), nullptr);

    struct Case {
        const char* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } cases[] = {
        {"p1B", Qt::Key_Return, Qt::NoModifier, "Enter"},  // Enter is a key here, not OK
        {"p1Up", Qt::Key_W, Qt::NoModifier, "W"},
        {"p2Right", Qt::Key_Tab, Qt::NoModifier, "Tab"},  // and Tab, not the next control
        {"rewind", Qt::Key_F5, Qt::NoModifier, "F5"},     // no menu shortcut either
        {"p1Select", Qt::Key_Slash, Qt::KeypadModifier, "Num /"},
    };
    // The rows share one dialog and build on each other: p2Right still has L when it takes Tab,
    // which is why fastForward ends with L below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(Part(c.button), Qt::LeftButton);
        EXPECT_EQ(Text(c.button), "Press a key...");
        QTest::keyClick(Part(c.button), c.key, c.modifiers);
        EXPECT_EQ(Text(c.button), c.name);
        EXPECT_EQ(dialog->Capturing(), nullptr) << "one key per choice";
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(Text("fastForward"), "L") << "Tab was fast forward's: it takes p2Right's old key";
    // The p1B button already says Enter, yet the global keyB must still hold the default.
    EXPECT_EQ(keyB, kDefaultKeyB) << "nothing is stored before OK";
}

// Esc ends only the capture here. With no button waiting it closes the dialog, as the table of
// closing ways shows.
TEST_F(KeyDialogTest, EscWhileChoosingKeepsTheKeyAndTheDialog) {
    QTest::mouseClick(Part("p1A"), Qt::LeftButton);
    QTest::keyClick(Part("p1A"), Qt::Key_Escape);
    EXPECT_EQ(Text("p1A"), "X");
    EXPECT_EQ(dialog->Capturing(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The digits choose the save slot: refused, and the button still waits.
    QTest::mouseClick(Part("p1A"), Qt::LeftButton);
    QTest::keyClick(Part("p1A"), Qt::Key_3);
    // A refused key does not end the capture, so the S that follows is taken without a second
    // click.
    EXPECT_EQ(dialog->Capturing(), Part("p1A"));
    EXPECT_TRUE(Part<QLabel>("hint")->text().contains("save slot"));
    QTest::keyClick(Part("p1A"), Qt::Key_S);
    EXPECT_EQ(Text("p1A"), "S");
}

// Swapping keeps two buttons from sharing one key: p2A had N and p1A had X, and afterwards they
// hold X and N.
TEST_F(KeyDialogTest, AKeyTakenFromAnotherButtonSwapsWithIt) {
    SetKey("p2A", Qt::Key_X);  // joypad 1's A
    EXPECT_EQ(Text("p2A"), "X");
    EXPECT_EQ(Text("p1A"), "N") << "joypad 1's A takes joypad 2's old key";
    EXPECT_TRUE(Part<QLabel>("hint")->text().contains("Joypad 1 A now has N"));
}

TEST_F(KeyDialogTest, OkAndEnterKeepTheKeysCancelEscAndTheCloseBoxDropThem) {
    struct Case {
        const char* how;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as their
        // argument.
        void (*close)(KeyDialogTest&);
        bool kept;
    } cases[] = {
        {"OK", [](KeyDialogTest& t) { QTest::mouseClick(t.Part("okButton"), Qt::LeftButton); }, true},
        {"Enter", [](KeyDialogTest& t) { QTest::keyClick(t.Part("p1Start"), Qt::Key_Return); }, true},
        {"Cancel", [](KeyDialogTest& t) { QTest::mouseClick(t.Part("cancelButton"), Qt::LeftButton); }, false},
        {"Esc", [](KeyDialogTest& t) { QTest::keyClick(t.Part("p1Start"), Qt::Key_Escape); }, false},
        {"close box", [](KeyDialogTest& t) { t.dialog->close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each row ends with the dialog closed, so the next has to show it again. The reset comes
        // first because showing reloads the buttons from the globals.
        ResetControlKeys();
        if (!dialog->isVisible()) {
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        // Made anew for each row, so it counts only this row's closing. The close box must emit
        // finished once as well, like the buttons.
        QSignalSpy finished(dialog, &QDialog::finished);
        // Q (81), Space (32) and F (70) belong to no button by default, so no swap disturbs the
        // other keys. Each capture is over when SetKey returns, so the Enter and Esc rows act on
        // the dialog instead of being taken as keys.
        SetKey("p1Start", Qt::Key_Q);
        SetKey("p2Down", Qt::Key_Space);
        SetKey("fastForward", Qt::Key_F);
        c.close(*this);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(keyStart, c.kept ? 81 : kDefaultKeyStart);
        EXPECT_EQ(player2Keys[kButtonDown], c.kept ? 32 : kDefaultPlayer2Keys[kButtonDown]);
        EXPECT_EQ(fastForwardKey, c.kept ? 70 : kDefaultFastForwardKey);
        // No row changes this key, so OK must leave it at its default too.
        EXPECT_EQ(keyA, kDefaultKeyA);
    }
}

// The Q chosen before hiding was never confirmed. Showing again must drop it and read keyA afresh,
// where 32 is Space.
TEST_F(KeyDialogTest, EachShowingStartsFromTheKeysInUse) {
    SetKey("p1A", Qt::Key_Q);
    dialog->hide();
    keyA = 32;
    dialog->show();
    EXPECT_EQ(Text("p1A"), "Space");
}

}  // namespace
}  // namespace tp
