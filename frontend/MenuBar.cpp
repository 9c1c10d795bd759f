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
// '|', or numbers its items "0", "1"... when it has none; a second shortcut
// follows the first after "; ". checkedItem is
// the item checked in the design state (-1: none).
struct Row {
    int depth;
    MenuId item;
    const char* name;
    const char* captions;
    const char* shortcut;
    unsigned flags;
    int count;
    int checkedItem;
};

#define ROW(depth, item, captions, shortcut, flags) {depth, MenuId::item, #item, captions, shortcut, flags, 1, -1}
#define GROUP(depth, item, captions, flags, count, checked) \
    {depth, MenuId::item, #item, captions, "", flags, count, checked}

constexpr Row kTree[] = {
    ROW(0, File, "&File", "", kSubmenu),
    ROW(1, LoadRom, "&Load ROM", "Ctrl+L", kPlain),
    ROW(1, FreeRom, "&Free ROM", "Ctrl+F", kPlain),
    ROW(1, RomInfo, "&Rom Info", "Ctrl+R", kPlain),
    ROW(1, RecentMenu, "R&ecent", "", kSubmenu | kDisabled),
    GROUP(2, RecentGame, nullptr, kHidden, 10, -1),  // the last games, most recent first
    ROW(1, FavouriteSeparator, "-", "", kHidden),
    ROW(1, Favourite, "", "", kHidden),
    ROW(1, ScreenshotSeparator, "-", "", kPlain),
    ROW(1, Screenshot, "Save Screens&hot", "F12", kDisabled),
    ROW(1, ExitSeparator, "-", "", kPlain),
    ROW(1, Exit, "E&xit", "Ctrl+X", kPlain),

    ROW(0, Cpu, "&CPU", "", kSubmenu),
    ROW(1, MakeItFast, "Make it FAST (unsafe)", "", kHidden),
    ROW(1, Reset, "&Reset", "", kDisabled),
    ROW(1, ResetSeparator, "-", "", kPlain),
    ROW(1, SaveSlotMenu, "Save slot", "", kSubmenu),
    GROUP(2, SaveSlot, nullptr, kCheckable, 10, -1),
    ROW(1, SaveState, "Save state", "F5", kDisabled),
    ROW(1, RestoreState, "Restore state", "F7", kDisabled),
    ROW(1, StateSeparator, "-", "", kPlain),
    ROW(1, FrameSkipMenu, "Frame Skip", "", kSubmenu),
    ROW(2, AutoSpeed, "Auto Speed", "", kCheckable),
    GROUP(2, FrameSkip, nullptr, kCheckable, 11, -1),
    ROW(1, ExecutionMenu, "Execution", "", kSubmenu | kHidden),
    GROUP(2, Execution, "Auto adjust|150% = Overclocked|100% = safest|75% = safer|50% = faster|25% = fastest",
          kCheckable, 6, 2),
    ROW(2, ExecutionSeparator, "-", "", kPlain),
    ROW(2, IdleDetection, "Idle detection", "", kCheckable),
    ROW(1, Pause, "&Pause CPU", "Ctrl+P", kCheckable | kDisabled),
    ROW(1, PauseWhenInactive, "Pause When &Inactive", "", kCheckable),
    ROW(1, FastForward, "Fast &Forward", "", kCheckable | kDisabled),  // captions with their keys
    ROW(1, Rewind, "Re&wind 1 s", "", kDisabled),
    ROW(1, PauseSeparator, "-", "", kPlain),
    ROW(1, TileBased, "Tilebased", "", kCheckable),
    ROW(1, ScrollFix, "Scroll Fix 1", "", kCheckable),
    ROW(1, AccurateScrolling, "Accurate scrolling", "", kCheckable),
    ROW(1, RendererSeparator, "-", "", kPlain),
    ROW(1, MoviesMenu, "&NES Movies", "", kSubmenu),
    ROW(2, MovieSlotMenu, "Slot Number", "", kSubmenu),
    GROUP(3, MovieSlot, nullptr, kCheckable, 10, -1),
    ROW(2, RecordMovie, "&Record", "", kDisabled),
    ROW(2, PlayMovie, "&Play", "", kDisabled),

    ROW(0, Options, "&Options", "", kSubmenu),
    ROW(1, Controls, "&Controls", "", kPlain),
    ROW(1, UseGamepad, "&Use Gamepad", "", kCheckable),
    ROW(1, SoundMenu, "&Sound", "", kSubmenu),
    GROUP(2, SoundChannel, "&Square Wave 1|S&quare Wave 2|&Triangle Wave|&Noise", kCheckable, 4, -1),
    ROW(2, MuteSeparator, "-", "", kPlain),
    ROW(2, Mute, "Mute sound", "", kCheckable),
    ROW(2, MidiSeparator, "-", "", kPlain),
    ROW(2, RecordMidi, "Record &MIDI...", "", kPlain),
    ROW(1, ZoomMenu, "&Zoom", "", kSubmenu),
    GROUP(2, Zoom, "1x|2x|3x|Full", kPlain, 4, -1),  // their check marks are never set
    ROW(2, FullScreenSeparator, "-", "", kPlain),
    ROW(2, FullScreen, "Full &Screen", "F11; Alt+Return", kCheckable),
    ROW(2, SquarePixels, "S&quare pixels", "", kCheckable),
    ROW(1, FavouriteItemsSeparator, "-", "", kPlain),
    ROW(1, AddFavourite, "&Add As Favorite", "", kPlain),
    ROW(1, DeleteFavourite, "&Delete Favorite", "", kPlain),
    ROW(1, HideSeparator, "-", "", kPlain),
    ROW(1, HideMenuBar, "&Hide GUI", "", kPlain),

    ROW(0, Help, "&Help", "", kSubmenu),
    ROW(1, PlayDemo, "Play the Demo", "", kPlain),
    ROW(1, About, "&About", "", kPlain),
};

#undef ROW
#undef GROUP

const Row& RowOf(MenuId item) {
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
                    if (*row.shortcut) action->setShortcuts(QKeySequence::listFromString(row.shortcut));
                    const MenuId item = row.item;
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

QAction* MenuBar::Action(MenuId item, int index) const {
    const auto& actions = entries_[static_cast<int>(item)].actions;
    return index >= 0 && index < static_cast<int>(actions.size()) ? actions[index] : nullptr;
}

QMenu* MenuBar::Submenu(MenuId item) const { return entries_[static_cast<int>(item)].menu; }
int MenuBar::GroupSize(MenuId item) const { return static_cast<int>(entries_[static_cast<int>(item)].actions.size()); }
const char* MenuBar::Name(MenuId item) const { return RowOf(item).name; }

bool MenuBar::Checked(MenuId item, int index) const {
    QAction* action = Action(item, index);
    return action && action->isChecked();
}

void MenuBar::SetChecked(MenuId item, bool checked, int index) {
    if (QAction* action = Action(item, index)) action->setChecked(checked);
}

void MenuBar::CheckOnly(MenuId item, int index) {
    for (int i = 0; i < GroupSize(item); ++i) SetChecked(item, i == index, i);
}

void MenuBar::SetEnabled(MenuId item, bool enabled, int index) {
    if (QAction* action = Action(item, index)) action->setEnabled(enabled);
}

void MenuBar::SetVisible(MenuId item, bool visible, int index) {
    if (QAction* action = Action(item, index)) action->setVisible(visible);
}

QString MenuBar::Caption(MenuId item, int index) const {
    QAction* action = Action(item, index);
    return action ? action->text() : QString();
}

void MenuBar::SetCaption(MenuId item, const QString& caption, int index) {
    if (QAction* action = Action(item, index)) action->setText(caption);
}

}  // namespace tp
