/*
 * Builds the window's menus from one table of rows and lets callers reach the entries by MenuId
 * and index. The constructor walks the table once, creating a submenu, a separator or a group of
 * actions for each row and keeping the actions in entries_. The setters and getters look an action
 * up through Action, and do nothing or return a blank result when there is none. A click leaves
 * the check mark as it was and emits chosen; changing the mark is left to the receiver.
 */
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

// captions holds one text per item, split at '|', or is null for items labelled by their index;
// checkedItem is -1 when none starts checked.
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

// The item name serves both as the MenuId and as the text for Name, so the two cannot drift apart.
// A ROW is a group of one with nothing checked.
#define ROW(depth, item, captions, shortcut, flags) {depth, MenuId::item, #item, captions, shortcut, flags, 1, -1},
#define GROUP(depth, item, captions, flags, count, checked) \
    {depth, MenuId::item, #item, captions, "", flags, count, checked},

constexpr Row kTree[] = {TINPLATE_MENU_TREE(ROW, GROUP)};

#undef ROW
#undef GROUP

const Row& RowOf(MenuId item) {
    for (const Row& row : kTree)
        if (row.item == item) return row;
    // An item without a row gets the first row, so the reference is valid for any value.
    return kTree[0];
}

}  // namespace

MenuBar::MenuBar(QMenuBar* bar) : QObject(bar) {
    // The menu each depth adds to, as the rows go down the tree.
    QMenu* parents[4] = {};
    // A parent row must come before its children, and a row at depth 0 must be a submenu, since
    // other rows look up parents[depth - 1].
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
                    // With null captions and a count of 3 the items read 0, 1 and 2.
                    const QString caption = row.captions ? captions.value(index) : QString::number(index);
                    action = parent->addAction(caption);
                    action->setCheckable(row.flags & kCheckable);
                    action->setChecked(index == row.checkedItem);
                    if (*row.shortcut) action->setShortcuts(QKeySequence::listFromString(row.shortcut));
                    const MenuId item = row.item;
                    connect(action, &QAction::triggered, this, [this, action, item, index](bool checked) {
                        // Qt has already flipped the mark when triggered arrives. Flipping it back
                        // lets a command read the old state through Checked and set the new one,
                        // as UseGamepadCommand does. setChecked emits no triggered, so this does
                        // not loop.
                        if (action->isCheckable()) action->setChecked(!checked);
                        emit chosen(item, index);
                    });
                }
                entry.actions.push_back(action);
            }
        }
        // For a submenu this is its menuAction, so the flags act on the whole menu.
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

// An index outside the group, such as -1, clears every mark.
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
