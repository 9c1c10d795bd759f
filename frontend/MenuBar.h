// The main window's menu tree, built from one table: every caption,
// shortcut and initial state is in MenuBar.cpp. Items of one group share a
// command that receives the item's index.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace tp {

// The items by their control names; a group (save slots, say) is one name
// with an index.
enum class MenuId {
    File, LoadRom, FreeRom, RomInfo, RecentMenu, RecentGame, FavouriteSeparator, Favourite, ScreenshotSeparator,
    Screenshot, ExitSeparator, Exit,
    Cpu, MakeItFast, Reset, ResetSeparator, SaveSlotMenu, SaveSlot, SaveState, RestoreState, StateSeparator,
    FrameSkipMenu, AutoSpeed, FrameSkip, ExecutionMenu, Execution, ExecutionSeparator, IdleDetection, Pause, PauseWhenInactive, FastForward, Rewind,
    PauseSeparator,
    TileBased,
    ScrollFix, AccurateScrolling, RendererSeparator, MoviesMenu, MovieSlotMenu, MovieSlot, RecordMovie, PlayMovie,
    Options, Controls, UseGamepad, SoundMenu, SoundChannel, MuteSeparator, Mute, MidiSeparator, RecordMidi, ZoomMenu, Zoom,
    FullScreenSeparator, FullScreen, SquarePixels,
    FavouriteItemsSeparator, AddFavourite, DeleteFavourite, HideSeparator, HideMenuBar,
    Help, PlayDemo, About,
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
