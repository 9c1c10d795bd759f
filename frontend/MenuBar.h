// The main window's menu tree, built from one table below: every caption,
// shortcut and initial state. Items of one group share a command that
// receives the item's index.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace tp {

// The menu tree, one row an item, in the order the menus show them:
//   ROW(depth, id, caption, shortcut, flags)
//   GROUP(depth, id, captions, flags, count, checked item)
// depth 0 is a menu of the bar. A group lists its captions separated by
// '|', or numbers its items "0", "1"... when it has none (nullptr); the
// checked item is the one checked at start (-1: none). A second shortcut
// follows the first after "; ". The flags are those
// of MenuBar.cpp: kSubmenu, kHidden, kDisabled, kCheckable (kPlain: none).
// A new item is a row here and its command in MainWindowGame.cpp.
#define TINPLATE_MENU_TREE(ROW, GROUP) \
    ROW(0, File, "&File", "", kSubmenu) \
    ROW(1, LoadRom, "&Load ROM", "Ctrl+L", kPlain) \
    ROW(1, FreeRom, "&Free ROM", "Ctrl+F", kPlain) \
    ROW(1, RomInfo, "&Rom Info", "Ctrl+R", kPlain) \
    ROW(1, RecentMenu, "R&ecent", "", kSubmenu | kDisabled) \
    GROUP(2, RecentGame, nullptr, kHidden, 10, -1) /* the last games, most recent first */ \
    ROW(1, FavouriteSeparator, "-", "", kHidden) \
    ROW(1, Favourite, "", "", kHidden) \
    ROW(1, ScreenshotSeparator, "-", "", kPlain) \
    ROW(1, Screenshot, "Save Screens&hot", "F12", kDisabled) \
    ROW(1, ExitSeparator, "-", "", kPlain) \
    ROW(1, Exit, "E&xit", "Ctrl+X", kPlain) \
 \
    ROW(0, Cpu, "&CPU", "", kSubmenu) \
    ROW(1, MakeItFast, "Make it FAST (unsafe)", "", kHidden) \
    ROW(1, Reset, "&Reset", "", kDisabled) \
    ROW(1, ResetSeparator, "-", "", kPlain) \
    ROW(1, SaveSlotMenu, "Save slot", "", kSubmenu) \
    GROUP(2, SaveSlot, nullptr, kCheckable, 10, -1) \
    ROW(1, SaveState, "Save state", "F5", kDisabled) \
    ROW(1, RestoreState, "Restore state", "F7", kDisabled) \
    ROW(1, StateSeparator, "-", "", kPlain) \
    ROW(1, FrameSkipMenu, "Frame Skip", "", kSubmenu) \
    ROW(2, AutoSpeed, "Auto Speed", "", kCheckable) \
    GROUP(2, FrameSkip, nullptr, kCheckable, 11, -1) \
    ROW(1, ExecutionMenu, "Execution", "", kSubmenu | kHidden) \
    GROUP(2, Execution, "Auto adjust|150% = Overclocked|100% = safest|75% = safer|50% = faster|25% = fastest", \
          kCheckable, 6, 2) \
    ROW(2, ExecutionSeparator, "-", "", kPlain) \
    ROW(2, IdleDetection, "Idle detection", "", kCheckable) \
    ROW(1, Pause, "&Pause CPU", "Ctrl+P", kCheckable | kDisabled) \
    ROW(1, PauseWhenInactive, "Pause When &Inactive", "", kCheckable) \
    ROW(1, FastForward, "Fast &Forward", "", kCheckable | kDisabled) /* captions with their keys */ \
    ROW(1, Rewind, "Re&wind 1 s", "", kDisabled) \
    ROW(1, PauseSeparator, "-", "", kPlain) \
    ROW(1, TileBased, "Tilebased", "", kCheckable) \
    ROW(1, ScrollFix, "Scroll Fix 1", "", kCheckable) \
    ROW(1, AccurateEmulation, "Accurate emulation", "", kCheckable) \
    ROW(1, RendererSeparator, "-", "", kPlain) \
    ROW(1, MoviesMenu, "&NES Movies", "", kSubmenu) \
    ROW(2, MovieSlotMenu, "Slot Number", "", kSubmenu) \
    GROUP(3, MovieSlot, nullptr, kCheckable, 10, -1) \
    ROW(2, RecordMovie, "&Record", "", kDisabled) \
    ROW(2, PlayMovie, "&Play", "", kDisabled) \
 \
    ROW(0, Options, "&Options", "", kSubmenu) \
    ROW(1, Controls, "&Controls", "", kPlain) \
    ROW(1, UseGamepad, "&Use Gamepad", "", kCheckable) \
    ROW(1, SoundMenu, "&Sound", "", kSubmenu) \
    /* The sample channel is heard only as console sound; its item is enabled with that option. */ \
    GROUP(2, SoundChannel, "&Square Wave 1|S&quare Wave 2|&Triangle Wave|&Noise|Sa&mple Channel", kCheckable, 5, -1) \
    ROW(2, ConsoleSound, "&Console sound", "", kCheckable) \
    ROW(2, MuteSeparator, "-", "", kPlain) \
    ROW(2, Mute, "Mute sound", "", kCheckable) \
    ROW(2, MidiSeparator, "-", "", kPlain) \
    ROW(2, RecordMidi, "Record &MIDI...", "", kPlain) \
    ROW(2, RecordWav, "Record &WAV...", "", kPlain) \
    ROW(1, ZoomMenu, "&Zoom", "", kSubmenu) \
    GROUP(2, Zoom, "1x|2x|3x|Full", kPlain, 4, -1) /* their check marks are never set */ \
    ROW(2, FullScreenSeparator, "-", "", kPlain) \
    ROW(2, FullScreen, "Full &Screen", "F11; Alt+Return", kCheckable) \
    ROW(2, SquarePixels, "S&quare pixels", "", kCheckable) \
    ROW(1, FavouriteItemsSeparator, "-", "", kPlain) \
    ROW(1, AddFavourite, "&Add As Favorite", "", kPlain) \
    ROW(1, DeleteFavourite, "&Delete Favorite", "", kPlain) \
    ROW(1, HideSeparator, "-", "", kPlain) \
    ROW(1, HideMenuBar, "&Hide GUI", "", kPlain) \
 \
    ROW(0, Help, "&Help", "", kSubmenu) \
    ROW(1, PlayDemo, "Play the Demo", "", kPlain) \
    ROW(1, About, "&About", "", kPlain)

// The items by name; a group (save slots, say) is one id with an index.
enum class MenuId {
#define TINPLATE_MENU_ID(depth, item, ...) item,
    TINPLATE_MENU_TREE(TINPLATE_MENU_ID, TINPLATE_MENU_ID)
#undef TINPLATE_MENU_ID
    Count
};

class MenuBar : public QObject {
    Q_OBJECT
public:
    // Fills the bar with the whole tree in its design state.
    explicit MenuBar(QMenuBar* bar);

    QAction* Action(MenuId item, int index = 0) const;
    QMenu* Submenu(MenuId item) const;  // a menu or submenu row; nullptr for an item
    int GroupSize(MenuId item) const;
    const char* Name(MenuId item) const;

    bool Checked(MenuId item, int index = 0) const;
    void SetChecked(MenuId item, bool checked, int index = 0);
    // Unchecks every item of the group, then checks item index (-1: none).
    void CheckOnly(MenuId item, int index);
    void SetEnabled(MenuId item, bool enabled, int index = 0);
    void SetVisible(MenuId item, bool visible, int index = 0);
    QString Caption(MenuId item, int index = 0) const;
    void SetCaption(MenuId item, const QString& caption, int index = 0);

    // The four top-level menus.
    static constexpr MenuId kTopLevel[] = {MenuId::File, MenuId::Cpu, MenuId::Options, MenuId::Help};

signals:
    // A click or a shortcut. A check mark is never changed by the click
    // itself: the command sets it.
    void chosen(tp::MenuId item, int index);

private:
    struct Entry {
        std::vector<QAction*> actions;
        QMenu* menu = nullptr;
    };
    Entry entries_[static_cast<int>(MenuId::Count)];
};

}  // namespace tp
