// The key dialog with real key and mouse events: boxes that take a key's
// number and no text, hot spots on the drawing, and the keys stored however
// the dialog is closed.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "frontend/KeyDialog.h"
#include "frontend/Joystick.h"

namespace tp {
namespace {

class KeyDialogTest : public ::testing::Test {
public:
    void SetUp() override {
        keyA = kDefaultKeyA;
        keyB = kDefaultKeyB;
        keySelect = kDefaultKeySelect;
        keyStart = kDefaultKeyStart;
        dialog = new KeyDialog(nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    void TearDown() override { delete dialog; }
    template <typename Widget = QWidget>
    Widget* Part(const char* name) const {
        auto* part = dialog->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    QString Text(const char* box) const { return Part<QLineEdit>(box)->text(); }

    KeyDialog* dialog = nullptr;
};

TEST_F(KeyDialogTest, ShowsTheKeysInUseInItsPlaces) {
    EXPECT_EQ(dialog->windowTitle(), "Tinplate Keys ");
    EXPECT_EQ(dialog->size(), QSize(317, 234));
    EXPECT_EQ(Text("aKeyBox"), "88");
    EXPECT_EQ(Text("bKeyBox"), "90");
    EXPECT_EQ(Text("selectKeyBox"), "67");
    EXPECT_EQ(Text("startKeyBox"), "86");
    EXPECT_EQ(Text("dpadBox"), "Arrow Keys");
    EXPECT_FALSE(Part("dpadBox")->isEnabled());
    EXPECT_EQ(Part<QGroupBox>("keysFrame")->title(), "Keys for Joypad 1:");
    EXPECT_EQ(Part<QPushButton>("okButton")->text(), "&OK");

    // Twips to pixels, 15 to one; the boxes sit in the frame.
    struct Place {
        const char* name;
        QRect pixels;
    } places[] = {
        {"joypadPicture", {-3, 0, 320, 120}},  {"aSpot", {251, 81, 22, 17}},     {"bSpot", {212, 81, 22, 17}},
        {"selectSpot", {100, 88, 30, 9}},   {"startSpot", {147, 87, 30, 9}},  {"keysFrame", {1, 120, 312, 83}},
        {"startKeyBox", {51, 29, 29, 19}},     {"selectKeyBox", {51, 50, 29, 19}},  {"bKeyBox", {123, 29, 29, 19}},
        {"aKeyBox", {123, 50, 29, 19}},        {"dpadBox", {216, 37, 65, 19}},   {"okButton", {8, 208, 59, 23}},
    };
    for (const Place& place : places) EXPECT_EQ(Part(place.name)->geometry(), place.pixels) << place.name;
}

TEST_F(KeyDialogTest, ClickingTheDrawingsButtonThenPressingAKeyPutsItsNumberInTheBox) {
    struct Case {
        const char* spot;
        const char* box;
        Qt::Key key;
        const char* number;
    } cases[] = {
        {"aSpot", "aKeyBox", Qt::Key_Space, "32"},
        {"bSpot", "bKeyBox", Qt::Key_Return, "13"},
        {"selectSpot", "selectKeyBox", Qt::Key_Shift, "16"},
        {"startSpot", "startKeyBox", Qt::Key_F5, "116"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spot);
        QTest::mouseClick(Part(c.spot), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), Part(c.box));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(Text(c.box), c.number);
    }
    EXPECT_EQ(keyA, kDefaultKeyA) << "nothing is stored before the dialog closes";
}

TEST_F(KeyDialogTest, TypedTextNeverAppearsOnlyTheLastKeysNumber) {
    QLineEdit* box = Part<QLineEdit>("bKeyBox");
    box->setFocus();
    QTest::keyClicks(box, "hello");
    EXPECT_EQ(box->text(), "79");  // the letter O
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "8");
    QTest::keyClick(box, Qt::Key_7, Qt::ShiftModifier);  // "&" on a US keyboard, still the key 7
    EXPECT_EQ(box->text(), "55");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), "55");
    EXPECT_EQ(QApplication::focusWidget(), Part("aKeyBox")) << "Tab moves on";
}

TEST_F(KeyDialogTest, OkEscAndTheCloseBoxAllStoreTheKeysAndSaySo) {
    struct Case {
        const char* how;
        void (*close)(KeyDialogTest&);
        Qt::Key key;
        int32_t code;
    } cases[] = {
        {"OK", [](KeyDialogTest& t) { QTest::mouseClick(t.Part("okButton"), Qt::LeftButton); }, Qt::Key_Q, 81},
        {"Esc in a box", [](KeyDialogTest& t) { QTest::keyClick(t.Part("startKeyBox"), Qt::Key_Escape); }, Qt::Key_W, 87},
        {"close box", [](KeyDialogTest& t) { t.dialog->close(); }, Qt::Key_E, 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (!dialog->isVisible()) {
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        QSignalSpy stored(dialog, &KeyDialog::keysStored);
        QTest::keyClick(Part("aKeyBox"), c.key);
        QTest::keyClick(Part("startKeyBox"), Qt::Key_Space);
        c.close(*this);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(stored.count(), 1);
        EXPECT_EQ(keyA, c.code);
        EXPECT_EQ(keyStart, 32) << "Esc closes; it is not taken as a key";
        EXPECT_EQ(keyB, kDefaultKeyB);
        EXPECT_EQ(keySelect, kDefaultKeySelect);
    }
}

TEST_F(KeyDialogTest, TheDialogIsClosedWhenItSaysSoAndSaysItOnce) {
    // A listener that closes windows (the application quitting, say) finds
    // the dialog closed already.
    QSignalSpy stored(dialog, &KeyDialog::keysStored);
    bool visibleWhenTold = true;
    QObject::connect(dialog, &KeyDialog::keysStored, [&] {
        visibleWhenTold = dialog->isVisible();
        dialog->close();
    });
    QTest::keyClick(Part("aKeyBox"), Qt::Key_Escape);
    EXPECT_EQ(stored.count(), 1);
    EXPECT_FALSE(visibleWhenTold);
}

TEST_F(KeyDialogTest, EachShowingStartsFromTheKeysInUse) {
    QTest::keyClick(Part("aKeyBox"), Qt::Key_Q);
    dialog->hide();
    keyA = 32;
    dialog->show();
    EXPECT_EQ(Text("aKeyBox"), "32");
}

}  // namespace
}  // namespace tp
