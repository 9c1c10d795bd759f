// The menu tree as a player finds it after the first start: read back from
// the window's menu bar, not from the table that built it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "WindowTest.h"
#include "frontend/MainWindow.h"

namespace tp::test {
namespace {

using MenuTree = WindowTest;

// state: 'h' hidden, 'd' disabled, 'c' checked, 'u' checkable and unchecked.
struct Expected {
    // 0 for a menu on the menu bar, and one more for each submenu level: the movie slot numbers
    // sit at 3.
    int depth;
    // "-" stands for a separator. An empty caption is an ordinary item without text, not a
    // separator.
    const char* caption;
    // In the form QKeySequence::toString() gives, empty when the item has no shortcut.
    const char* shortcut;
    // Letters combine in any order: "dc" is disabled and checked, "du" disabled and unchecked. An
    // empty string means visible, enabled and not checkable.
    const char* state;
};

// The rows stand in the order Walk visits the items: each menu, then its contents, then its next
// sibling. They are compared by index, so a new menu item needs its row at exactly the same place,
// or the rows after it no longer match.
const Expected kTree[] = {
    {0, "&File", "", ""},
    {1, "&Load ROM", "Ctrl+L", ""},
    {1, "&Free ROM", "Ctrl+F", ""},
    {1, "&Rom Info", "Ctrl+R", ""},
    {1, "R&ecent", "", "d"},
    {2, "0", "", "h"}, {2, "1", "", "h"}, {2, "2", "", "h"}, {2, "3", "", "h"}, {2, "4", "", "h"},
    {2, "5", "", "h"}, {2, "6", "", "h"}, {2, "7", "", "h"}, {2, "8", "", "h"}, {2, "9", "", "h"},
    {1, "-", "", "h"},
    {1, "", "", "h"},
    {1, "-", "", ""},
    {1, "Save Screens&hot", "F12", "d"},
    {1, "-", "", ""},
    {1, "E&xit", "Ctrl+X", ""},
    {0, "&CPU", "", ""},
    {1, "Make it FAST (unsafe)", "", "h"},
    {1, "&Reset", "", "d"},
    {1, "-", "", ""},
    {1, "Save slot", "", ""},
    {2, "0", "", "c"}, {2, "1", "", "u"}, {2, "2", "", "u"}, {2, "3", "", "u"}, {2, "4", "", "u"},
    {2, "5", "", "u"}, {2, "6", "", "u"}, {2, "7", "", "u"}, {2, "8", "", "u"}, {2, "9", "", "u"},
    {1, "Save state", "F5", "d"},
    {1, "Restore state", "F7", "d"},
    {1, "-", "", ""},
    {1, "Frame Skip", "", ""},
    {2, "Auto Speed", "", "c"},
    {2, "0", "", "u"}, {2, "1", "", "u"}, {2, "2", "", "u"}, {2, "3", "", "u"}, {2, "4", "", "u"}, {2, "5", "", "u"},
    {2, "6", "", "u"}, {2, "7", "", "u"}, {2, "8", "", "u"}, {2, "9", "", "u"}, {2, "10", "", "u"},
    {1, "Execution", "", "h"},
    {2, "Auto adjust", "", "u"},
    {2, "150% = Overclocked", "", "u"},
    {2, "100% = safest", "", "c"},
    {2, "75% = safer", "", "u"},
    {2, "50% = faster", "", "u"},
    {2, "25% = fastest", "", "u"},
    {2, "-", "", ""},
    {2, "Idle detection", "", "u"},
    {1, "&Pause CPU", "Ctrl+P", "du"},
    {1, "Pause When &Inactive", "", "c"},
    {1, "Fast &Forward (hold Tab)", "", "du"},
    {1, "Re&wind 1 s (hold Backspace)", "", "d"},
    {1, "-", "", ""},
    {1, "Tilebased", "", "u"},
    {1, "Scroll Fix 1", "", "u"},
    {1, "Accurate emulation", "", "u"},
    {1, "-", "", ""},
    {1, "&NES Movies", "", ""},
    {2, "Slot Number", "", ""},
    {3, "0", "", "c"}, {3, "1", "", "u"}, {3, "2", "", "u"}, {3, "3", "", "u"}, {3, "4", "", "u"},
    {3, "5", "", "u"}, {3, "6", "", "u"}, {3, "7", "", "u"}, {3, "8", "", "u"}, {3, "9", "", "u"},
    {2, "&Record", "", "d"},
    {2, "&Play", "", "d"},
    {0, "&Options", "", ""},
    {1, "&Controls", "", ""},
    {1, "&Use Gamepad", "", "c"},
    {1, "&Sound", "", ""},
    {2, "&Square Wave 1", "", "c"},
    {2, "S&quare Wave 2", "", "c"},
    {2, "&Triangle Wave", "", "c"},
    {2, "&Noise", "", "c"},
    {2, "Sa&mple Channel", "", "dc"},  // heard only as console sound
    {2, "&Console sound", "", "u"},
    {2, "-", "", ""},
    {2, "Mute sound", "", "u"},
    {2, "-", "", ""},
    {2, "Record &MIDI...", "", ""},
    {2, "Record &WAV...", "", "d"},
    {1, "&Zoom", "", ""},
    {2, "1x", "", ""}, {2, "2x", "", ""}, {2, "3x", "", ""}, {2, "Full", "", ""},
    {2, "-", "", ""},
    {2, "Full &Screen", "F11", "u"},
    {2, "S&quare pixels", "", "u"},
    {1, "-", "", ""},
    {1, "&Add As Favorite", "", ""},
    {1, "&Delete Favorite", "", ""},
    {1, "-", "", ""},
    {1, "&Hide GUI", "", ""},
    {0, "&Help", "", ""},
    {1, "Play the Demo", "", ""},
    {1, "&About", "", ""},
};

// One item as read from the real menu. The window's menus own the action; this only points to it.
struct Found {
    int depth;
    QAction* action;
};

// Collects the items depth first, adding an action before the contents of its submenu, which gives
// the order of kTree. Separators and hidden items are included because QMenu::actions() returns
// them too.
void Walk(const QList<QAction*>& actions, int depth, std::vector<Found>& out) {
    for (QAction* action : actions) {
        out.push_back({depth, action});
        if (action->menu()) Walk(action->menu()->actions(), depth + 1, out);
    }
}

TEST_F(MenuTree, EveryItemHasItsCaptionShortcutAndStateAfterStartUp) {
    MainWindow& w = OpenWindow();
    std::vector<Found> found;
    Walk(w.menuBar()->actions(), 0, found);
    // This must stop the test on a mismatch: the loop below uses the index of found in kTree and
    // would run past its end if the window had more items.
    ASSERT_EQ(found.size(), std::size(kTree));
    for (size_t i = 0; i < found.size(); ++i) {
        const Expected& e = kTree[i];
        QAction* action = found[i].action;
        const std::string state = e.state;
        SCOPED_TRACE("item " + std::to_string(i) + " \"" + e.caption + "\"");
        EXPECT_EQ(found[i].depth, e.depth);
        // A separator is turned into "-" so that it cannot pass for the hidden item with the empty
        // caption.
        EXPECT_EQ(action->isSeparator() ? QString("-") : action->text(), e.caption);
        EXPECT_EQ(action->shortcut().toString(), e.shortcut);
        // This reads the item's own flag, not whether its parent can be seen. The items under the
        // hidden "Execution" menu therefore have no 'h' in their rows.
        EXPECT_EQ(action->isVisible(), state.find('h') == std::string::npos);
        // Qt reports a hidden item as disabled too.
        if (action->isVisible()) {
            EXPECT_EQ(action->isEnabled(), state.find('d') == std::string::npos);
        }
        // Either letter means the item can be checked; only 'c' means it is. "&Pause CPU" with
        // "du" must be checkable but unchecked.
        const bool checkable = state.find('c') != std::string::npos || state.find('u') != std::string::npos;
        EXPECT_EQ(action->isCheckable(), checkable);
        EXPECT_EQ(action->isChecked(), state.find('c') != std::string::npos);
    }
}

// Covers both kinds of mark: one that inverts with each click and one that belongs to a group of
// slots.
TEST_F(MenuTree, AClickDoesNotToggleACheckMarkByItself) {
    // "Idle detection" inverts its mark once; Qt's own toggle must not add a second inversion.
    OpenWindow();
    // The item starts unchecked, so one click must leave it checked and the next unchecked. A
    // second inversion by Qt would undo the first at once, and the first expectation would fail.
    Click(MenuId::IdleDetection);
    EXPECT_TRUE(Menus().Checked(MenuId::IdleDetection));
    Click(MenuId::IdleDetection);
    EXPECT_FALSE(Menus().Checked(MenuId::IdleDetection));
    // A save slot stays checked when clicked again.
    Click(MenuId::SaveSlot, 0);
    // Slot 0 is already checked at start-up. A toggle would clear it and leave no slot marked.
    EXPECT_TRUE(Menus().Checked(MenuId::SaveSlot, 0));
}

}  // namespace
}  // namespace tp::test
