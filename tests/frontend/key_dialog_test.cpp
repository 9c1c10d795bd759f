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

#include "frontend/frmKeys.h"
#include "frontend/joyDeclares.h"

namespace tp {
namespace {

// Gives each test a dialog that is shown and active over the four default keys. The members are
// public because a test passes itself as a KeyDialog& to functions that use Part() and dialog,
// which protected access would not allow.
class KeyDialog : public ::testing::Test {
public:
    void SetUp() override {
        // The keys are shared variables that a test may change, so they are set anew, and before
        // the dialog that shows them is made.
        keyA = kDefaultKeyA;
        keyB = kDefaultKeyB;
        keySelect = kDefaultKeySelect;
        keyStart = kDefaultKeyStart;
        dialog = new frmKeys(nullptr);
        dialog->show();
        // Without an active window focusWidget() is null, and tests that follow the focus could
        // not work. If the wait fails, the test body is skipped but TearDown still deletes the
        // dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    void TearDown() override { delete dialog; }
    // Finds a child by object name and class. ASSERT_NE cannot be used in a function that returns
    // a value, so a miss is reported by name and null comes back.
    template <typename Widget = QWidget>
    Widget* Part(const char* name) const {
        auto* part = dialog->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    QString Text(const char* box) const { return Part<QLineEdit>(box)->text(); }

    frmKeys* dialog = nullptr;
};

TEST_F(KeyDialog, ShowsTheKeysInUseInItsPlaces) {
    EXPECT_EQ(dialog->windowTitle(), "Tinplate Keys ");
    EXPECT_EQ(dialog->size(), QSize(317, 234));
    EXPECT_EQ(Text("txtA"), "88");
    EXPECT_EQ(Text("txtB"), "90");
    EXPECT_EQ(Text("txtSelect"), "67");
    EXPECT_EQ(Text("txtStart"), "86");
    EXPECT_EQ(Text("txtDpad"), "Arrow Keys");
    EXPECT_FALSE(Part("txtDpad")->isEnabled());
    EXPECT_EQ(Part<QGroupBox>("Frame1")->title(), "Keys for Joypad 1:");
    EXPECT_EQ(Part<QPushButton>("cmdCancel")->text(), "&OK");

    // Twips to pixels, 15 to one; the boxes sit in the frame.
    struct Place {
        const char* name;
        QRect pixels;
    } places[] = {
        {"imgGamepad", {-3, 0, 320, 120}},  {"trigA", {251, 81, 22, 17}},     {"trigB", {212, 81, 22, 17}},
        {"trigSelect", {100, 88, 30, 9}},   {"trigStart", {147, 87, 30, 9}},  {"Frame1", {1, 120, 312, 83}},
        {"txtStart", {51, 29, 29, 19}},     {"txtSelect", {51, 50, 29, 19}},  {"txtB", {123, 29, 29, 19}},
        {"txtA", {123, 50, 29, 19}},        {"txtDpad", {216, 37, 65, 19}},   {"cmdCancel", {8, 208, 59, 23}},
    };
    // geometry() is relative to the parent: txtStart at (51, 29) inside Frame1 at (1, 120) is at
    // (52, 149) in the dialog.
    for (const Place& place : places) EXPECT_EQ(Part(place.name)->geometry(), place.pixels) << place.name;
}

TEST_F(KeyDialog, ClickingTheDrawingsButtonThenPressingAKeyPutsItsNumberInTheBox) {
    struct Case {
        const char* spot;
        const char* box;
        Qt::Key key;
        const char* number;
    } cases[] = {
        {"trigA", "txtA", Qt::Key_Space, "32"},
        {"trigB", "txtB", Qt::Key_Return, "13"},
        {"trigSelect", "txtSelect", Qt::Key_Shift, "16"},
        {"trigStart", "txtStart", Qt::Key_F5, "116"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spot);
        QTest::mouseClick(Part(c.spot), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), Part(c.box));
        // The key goes to the widget with the focus, so the click on the drawing must have moved
        // it. Qt's own values for Return, Shift and F5 are far larger than 13, 16 and 116; the box
        // shows a translated number.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(Text(c.box), c.number);
    }
    EXPECT_EQ(keyA, kDefaultKeyA) << "nothing is stored before the dialog closes";
}

TEST_F(KeyDialog, TypedTextNeverAppearsOnlyTheLastKeysNumber) {
    QLineEdit* box = Part<QLineEdit>("txtB");
    box->setFocus();
    QTest::keyClicks(box, "hello");
    // Each key replaces the number before it, so five keys leave 79 alone. Backspace below is
    // likewise a key, number 8, and deletes nothing.
    EXPECT_EQ(box->text(), "79");  // the letter O
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "8");
    QTest::keyClick(box, Qt::Key_7, Qt::ShiftModifier);  // "&" on a US keyboard, still the key 7
    EXPECT_EQ(box->text(), "55");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), "55");
    EXPECT_EQ(QApplication::focusWidget(), Part("txtA")) << "Tab moves on";
}

TEST_F(KeyDialog, OkEscAndTheCloseBoxAllStoreTheKeysAndSaySo) {
    struct Case {
        const char* how;
        void (*close)(KeyDialog&);
        Qt::Key key;
        int32_t code;
    } cases[] = {
        {"OK", [](KeyDialog& t) { QTest::mouseClick(t.Part("cmdCancel"), Qt::LeftButton); }, Qt::Key_Q, 81},
        {"Esc in a box", [](KeyDialog& t) { QTest::keyClick(t.Part("txtStart"), Qt::Key_Escape); }, Qt::Key_W, 87},
        {"close box", [](KeyDialog& t) { t.dialog->close(); }, Qt::Key_E, 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case closes the dialog, so the next one has to show it again.
        if (!dialog->isVisible()) {
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        QSignalSpy stored(dialog, &frmKeys::keysStored);
        // The key differs in each case, so the code expected in keyA cannot be left over from the
        // case before.
        QTest::keyClick(Part("txtA"), c.key);
        QTest::keyClick(Part("txtStart"), Qt::Key_Space);
        c.close(*this);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(stored.count(), 1);
        EXPECT_EQ(keyA, c.code);
        EXPECT_EQ(keyStart, 32) << "Esc closes; it is not taken as a key";
        EXPECT_EQ(keyB, kDefaultKeyB);
        EXPECT_EQ(keySelect, kDefaultKeySelect);
    }
}

TEST_F(KeyDialog, TheDialogIsClosedWhenItSaysSoAndSaysItOnce) {
    // A listener that closes windows (the application quitting, say) finds
    // the dialog closed already.
    QSignalSpy stored(dialog, &frmKeys::keysStored);
    // Starts true, so a signal that never comes fails the last check too.
    bool visibleWhenTold = true;
    QObject::connect(dialog, &frmKeys::keysStored, [&] {
        visibleWhenTold = dialog->isVisible();
        // Closing again from inside the signal must not send it a second time; the count stays 1.
        dialog->close();
    });
    QTest::keyClick(Part("txtA"), Qt::Key_Escape);
    EXPECT_EQ(stored.count(), 1);
    EXPECT_FALSE(visibleWhenTold);
}

TEST_F(KeyDialog, EachShowingStartsFromTheKeysInUse) {
    QTest::keyClick(Part("txtA"), Qt::Key_Q);
    dialog->hide();
    // Set after hiding, so the 32 can only come from the new showing, which replaces the 81 typed
    // before.
    keyA = 32;
    dialog->show();
    EXPECT_EQ(Text("txtA"), "32");
}

}  // namespace
}  // namespace tp
