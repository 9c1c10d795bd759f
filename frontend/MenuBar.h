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
enum class Menu {
    mnuFile, mnuFileLoad, mnuFileFree, RomInfo, mnuseprat, favGame, mnuHyphen, mnuFileExit,
    mnuEmulation, mfast, mnuEmuReset, mbarfgjsdhfg, msaveslt, msaveslots, msave, mrestore, mbar1,
    mnuFrameSkip, mAutoSpeed, mnuFS, mexec, mexecv, mbar234, mIdle, mnuCPUPause, mbarg348, mtiled,
    msfix1, mAccurate, hyphen50, mnuMovies, mnuMvSlot, mnu0, mnuStartRecord, mnuPlayMovie,
    mnuOption, mControls, mnuGamepad, mSound, mSnd, mConsoleSound, msepm, mMute, msepmidi, mMidi, mWav, mzm, MZoom,
    dadada, mnuAddFav, remFav, msepp, mGUI,
    mnuHelp, mnuHelpDemo, mnuHelpAbout,
    Count
};

class MenuBar : public QObject {
    Q_OBJECT
public:
    // Fills the bar with the whole tree in its design state.
    explicit MenuBar(QMenuBar* bar);

    QAction* Action(Menu item, int index = 0) const;
    QMenu* Submenu(Menu item) const;  // a menu or submenu row; nullptr for an item
    int GroupSize(Menu item) const;
    const char* Name(Menu item) const;

    bool Checked(Menu item, int index = 0) const;
    void SetChecked(Menu item, bool checked, int index = 0);
    // Unchecks every item of the group, then checks item index (-1: none).
    void CheckOnly(Menu item, int index);
    void SetEnabled(Menu item, bool enabled, int index = 0);
    void SetVisible(Menu item, bool visible, int index = 0);
    QString Caption(Menu item, int index = 0) const;
    void SetCaption(Menu item, const QString& caption, int index = 0);

    // The four top-level menus.
    static constexpr Menu kTopLevel[] = {Menu::mnuFile, Menu::mnuEmulation, Menu::mnuOption, Menu::mnuHelp};

signals:
    // A click or a shortcut. A check mark is never changed by the click
    // itself: the command sets it.
    void chosen(tp::Menu item, int index);

private:
    struct Entry {
        std::vector<QAction*> actions;
        QMenu* menu = nullptr;
    };
    Entry entries_[static_cast<int>(Menu::Count)];
};

}  // namespace tp
