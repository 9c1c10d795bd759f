#include "frontend/MenuBar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

namespace tp {

namespace {

enum Flag : unsigned {
    kPlain = 0,
    kSubmenu = 1,
    kHidden = 2,
    kDisabled = 4,
    kCheckable = 8,
};

// depth 0 is a menu of the bar. A group lists its captions separated by
// '|', or numbers its items "0", "1"... when it has none. checkedItem is
// the item checked in the design state (-1: none).
struct Row {
    int depth;
    Menu item;
    const char* name;
    const char* captions;
    const char* shortcut;
    unsigned flags;
    int count;
    int checkedItem;
};

#define ROW(depth, item, captions, shortcut, flags) {depth, Menu::item, #item, captions, shortcut, flags, 1, -1}
#define GROUP(depth, item, captions, flags, count, checked) \
    {depth, Menu::item, #item, captions, "", flags, count, checked}

constexpr Row kTree[] = {
    ROW(0, mnuFile, "&File", "", kSubmenu),
    ROW(1, mnuFileLoad, "&Load ROM", "Ctrl+L", kPlain),
    ROW(1, mnuFileFree, "&Free ROM", "Ctrl+F", kPlain),
    ROW(1, RomInfo, "&Rom Info", "Ctrl+R", kPlain),
    ROW(1, mnuseprat, "-", "", kHidden),
    ROW(1, favGame, "", "", kHidden),
    ROW(1, mnuHyphen, "-", "", kPlain),
    ROW(1, mnuFileExit, "E&xit", "Ctrl+X", kPlain),

    ROW(0, mnuEmulation, "&CPU", "", kSubmenu),
    ROW(1, mfast, "Make it FAST (unsafe)", "", kHidden),
    ROW(1, mnuEmuReset, "&Reset", "", kDisabled),
    ROW(1, mbarfgjsdhfg, "-", "", kPlain),
    ROW(1, msaveslt, "Save slot", "", kSubmenu),
    GROUP(2, msaveslots, nullptr, kCheckable, 10, -1),
    ROW(1, msave, "Save state", "F5", kDisabled),
    ROW(1, mrestore, "Restore state", "F7", kDisabled),
    ROW(1, mbar1, "-", "", kPlain),
    ROW(1, mnuFrameSkip, "Frame Skip", "", kSubmenu),
    ROW(2, mAutoSpeed, "Auto Speed", "", kCheckable),
    GROUP(2, mnuFS, nullptr, kCheckable, 11, -1),
    ROW(1, mexec, "Execution", "", kSubmenu | kHidden),
    GROUP(2, mexecv, "Auto adjust|150% = Overclocked|100% = safest|75% = safer|50% = faster|25% = fastest",
          kCheckable, 6, 2),
    ROW(2, mbar234, "-", "", kPlain),
    ROW(2, mIdle, "Idle detection", "", kCheckable),
    ROW(1, mnuCPUPause, "&Pause CPU", "Ctrl+P", kCheckable | kDisabled),
    ROW(1, mbarg348, "-", "", kPlain),
    ROW(1, mtiled, "Tilebased", "", kCheckable),
    ROW(1, msfix1, "Scroll Fix 1", "", kCheckable),
    ROW(1, mAccurate, "Accurate emulation", "", kCheckable),
    ROW(1, hyphen50, "-", "", kPlain),
    ROW(1, mnuMovies, "&NES Movies", "", kSubmenu),
    ROW(2, mnuMvSlot, "Slot Number", "", kSubmenu),
    GROUP(3, mnu0, nullptr, kCheckable, 10, -1),
    ROW(2, mnuStartRecord, "&Record", "", kDisabled),
    ROW(2, mnuPlayMovie, "&Play", "", kDisabled),

    ROW(0, mnuOption, "&Options", "", kSubmenu),
    ROW(1, mControls, "&Controls", "", kPlain),
    ROW(1, mnuGamepad, "&Use Gamepad", "", kCheckable),
    ROW(1, mSound, "&Sound", "", kSubmenu),
    // The sample channel is heard only as console sound; its item is
    // enabled with that option.
    GROUP(2, mSnd, "&Square Wave 1|S&quare Wave 2|&Triangle Wave|&Noise|Sa&mple Channel", kCheckable, 5, -1),
    ROW(2, mConsoleSound, "&Console sound", "", kCheckable),
    ROW(2, msepm, "-", "", kPlain),
    ROW(2, mMute, "Mute sound", "", kCheckable),
    ROW(2, msepmidi, "-", "", kPlain),
    ROW(2, mMidi, "Record &MIDI...", "", kPlain),
    ROW(2, mWav, "Record &WAV...", "", kPlain),
    ROW(1, mzm, "&Zoom", "", kSubmenu),
    GROUP(2, MZoom, "1x|2x|3x|Full", kPlain, 4, -1),  // their check marks are never set
    ROW(1, dadada, "-", "", kPlain),
    ROW(1, mnuAddFav, "&Add As Favorite", "", kPlain),
    ROW(1, remFav, "&Delete Favorite", "", kPlain),
    ROW(1, msepp, "-", "", kPlain),
    ROW(1, mGUI, "&Hide GUI", "", kPlain),

    ROW(0, mnuHelp, "&Help", "", kSubmenu),
    ROW(1, mnuHelpDemo, "Play the Demo", "", kPlain),
    ROW(1, mnuHelpAbout, "&About", "", kPlain),
};

#undef ROW
#undef GROUP

const Row& RowOf(Menu item) {
    for (const Row& row : kTree)
        if (row.item == item) return row;
    return kTree[0];
}

}  // namespace

MenuBar::MenuBar(QMenuBar* bar) : QObject(bar) {
    // The menu each depth adds to, as the rows go down the tree.
    QMenu* parents[4] = {};
    for (const Row& row : kTree) {
        Entry& entry = entries_[static_cast<int>(row.item)];
        if (row.flags & kSubmenu) {
            QMenu* menu = row.depth == 0 ? bar->addMenu(row.captions) : parents[row.depth - 1]->addMenu(row.captions);
            entry.menu = menu;
            entry.actions.push_back(menu->menuAction());
            parents[row.depth] = menu;
        } else {
            QMenu* parent = parents[row.depth - 1];
            const QStringList captions = row.captions ? QString(row.captions).split('|') : QStringList();
            for (int index = 0; index < row.count; ++index) {
                QAction* action;
                if (captions.value(0) == "-") {
                    action = parent->addSeparator();
                } else {
                    const QString caption = row.captions ? captions.value(index) : QString::number(index);
                    action = parent->addAction(caption);
                    action->setCheckable(row.flags & kCheckable);
                    action->setChecked(index == row.checkedItem);
                    if (*row.shortcut) action->setShortcut(QKeySequence(row.shortcut));
                    const Menu item = row.item;
                    connect(action, &QAction::triggered, this, [this, action, item, index](bool checked) {
                        if (action->isCheckable()) action->setChecked(!checked);
                        emit chosen(item, index);
                    });
                }
                entry.actions.push_back(action);
            }
        }
        for (QAction* action : entry.actions) {
            action->setVisible(!(row.flags & kHidden));
            action->setEnabled(!(row.flags & kDisabled));
        }
    }
}

QAction* MenuBar::Action(Menu item, int index) const {
    const auto& actions = entries_[static_cast<int>(item)].actions;
    return index >= 0 && index < static_cast<int>(actions.size()) ? actions[index] : nullptr;
}

QMenu* MenuBar::Submenu(Menu item) const { return entries_[static_cast<int>(item)].menu; }
int MenuBar::GroupSize(Menu item) const { return static_cast<int>(entries_[static_cast<int>(item)].actions.size()); }
const char* MenuBar::Name(Menu item) const { return RowOf(item).name; }

bool MenuBar::Checked(Menu item, int index) const {
    QAction* action = Action(item, index);
    return action && action->isChecked();
}

void MenuBar::SetChecked(Menu item, bool checked, int index) {
    if (QAction* action = Action(item, index)) action->setChecked(checked);
}

void MenuBar::CheckOnly(Menu item, int index) {
    for (int i = 0; i < GroupSize(item); ++i) SetChecked(item, i == index, i);
}

void MenuBar::SetEnabled(Menu item, bool enabled, int index) {
    if (QAction* action = Action(item, index)) action->setEnabled(enabled);
}

void MenuBar::SetVisible(Menu item, bool visible, int index) {
    if (QAction* action = Action(item, index)) action->setVisible(visible);
}

QString MenuBar::Caption(Menu item, int index) const {
    QAction* action = Action(item, index);
    return action ? action->text() : QString();
}

void MenuBar::SetCaption(Menu item, const QString& caption, int index) {
    if (QAction* action = Action(item, index)) action->setText(caption);
}

}  // namespace tp
