// The per-user settings store: application "Tinplate", one section, a
// table of keys. The only code that touches QSettings. Section and key
// names are found without regard to case, as the program writes its section
// as "StartUp" and reads some keys under "Startup".
#pragma once

#include <QHash>
#include <QString>
#include <memory>

class QSettings;

namespace tp {

// Every setting the program keeps: one row each below, and its use in the
// main window's table (MainWindow.cpp: how it is applied and stored).
enum class Setting {
    Zoom, RomPath, FrameSkip, KeyA, KeyB, KeySelect, KeyStart, Gamepad, FavGame, FavGameDir, Accurate, ConsoleSound,
    KeyUp, KeyDown, KeyLeft, KeyRight,
    Key2A, Key2B, Key2Select, Key2Start, Key2Up, Key2Down, Key2Left, Key2Right,
    KeyFastForward, KeyRewind, SquarePixels, PauseWhenInactive,
    Recent1, Recent2, Recent3, Recent4, Recent5, Recent6, Recent7, Recent8, Recent9, Recent10,
};

struct SettingRow {
    Setting setting;
    // Written as "StartUp"; a few keys the program reads under "Startup"
    // (the same section, found without regard to case).
    const char* section;
    const char* key;
    // Integer: a number rounded to the nearest integer (halves to even) in
    // min..max, else the default. Text: as stored. Switch: on for any
    // number but 0, off for anything else.
    enum Kind { Integer, Text, Switch } kind;
    long long min, max;
    const char* fallback;  // the default as stored text; nullptr: the home folder
    // The key's earlier name: read while the key is absent, and removed
    // when the key is stored.
    const char* formerKey = nullptr;
};

inline constexpr SettingRow kSettingRows[] = {
    {Setting::Zoom, "StartUp", "Zoom", SettingRow::Integer, 0, 3, "0"},
    {Setting::RomPath, "StartUp", "RomPath", SettingRow::Text, 0, 0, nullptr},
    {Setting::FrameSkip, "StartUp", "FrameSkip", SettingRow::Integer, -1, 10, "-1"},  // -1: "Auto Speed"
    {Setting::KeyA, "StartUp", "KeyA", SettingRow::Integer, 0, 255, "88"},
    {Setting::KeyB, "StartUp", "KeyB", SettingRow::Integer, 0, 255, "90"},
    {Setting::KeySelect, "StartUp", "KeySelect", SettingRow::Integer, 0, 255, "67"},
    {Setting::KeyStart, "StartUp", "KeyStart", SettingRow::Integer, 0, 255, "86"},
    {Setting::Gamepad, "Startup", "Gamepad", SettingRow::Text, 0, 0, "0"},  // "0" reads the joystick
    {Setting::FavGame, "Startup", "favGame", SettingRow::Text, 0, 0, ""},
    {Setting::FavGameDir, "Startup", "favgamedir", SettingRow::Text, 0, 0, ""},
    {Setting::Accurate, "StartUp", "Accurate", SettingRow::Switch, 0, 0, "0", "AccurateScroll"},
    {Setting::ConsoleSound, "StartUp", "ConsoleSound", SettingRow::Switch, 0, 0, "0"},
    {Setting::KeyUp, "StartUp", "KeyUp", SettingRow::Integer, 0, 255, "38"},
    {Setting::KeyDown, "StartUp", "KeyDown", SettingRow::Integer, 0, 255, "40"},
    {Setting::KeyLeft, "StartUp", "KeyLeft", SettingRow::Integer, 0, 255, "37"},
    {Setting::KeyRight, "StartUp", "KeyRight", SettingRow::Integer, 0, 255, "39"},
    // Joypad 2: N B Y U and I K J L.
    {Setting::Key2A, "StartUp", "Key2A", SettingRow::Integer, 0, 255, "78"},
    {Setting::Key2B, "StartUp", "Key2B", SettingRow::Integer, 0, 255, "66"},
    {Setting::Key2Select, "StartUp", "Key2Select", SettingRow::Integer, 0, 255, "89"},
    {Setting::Key2Start, "StartUp", "Key2Start", SettingRow::Integer, 0, 255, "85"},
    {Setting::Key2Up, "StartUp", "Key2Up", SettingRow::Integer, 0, 255, "73"},
    {Setting::Key2Down, "StartUp", "Key2Down", SettingRow::Integer, 0, 255, "75"},
    {Setting::Key2Left, "StartUp", "Key2Left", SettingRow::Integer, 0, 255, "74"},
    {Setting::Key2Right, "StartUp", "Key2Right", SettingRow::Integer, 0, 255, "76"},
    {Setting::KeyFastForward, "StartUp", "KeyFastForward", SettingRow::Integer, 0, 255, "9"},  // Tab
    {Setting::KeyRewind, "StartUp", "KeyRewind", SettingRow::Integer, 0, 255, "8"},             // Backspace
    {Setting::SquarePixels, "StartUp", "SquarePixels", SettingRow::Switch, 0, 0, "0"},
    {Setting::PauseWhenInactive, "StartUp", "PauseWhenInactive", SettingRow::Switch, 0, 0, "1"},
    // The last games played, most recent first.
    {Setting::Recent1, "StartUp", "Recent1", SettingRow::Text, 0, 0, ""},
    {Setting::Recent2, "StartUp", "Recent2", SettingRow::Text, 0, 0, ""},
    {Setting::Recent3, "StartUp", "Recent3", SettingRow::Text, 0, 0, ""},
    {Setting::Recent4, "StartUp", "Recent4", SettingRow::Text, 0, 0, ""},
    {Setting::Recent5, "StartUp", "Recent5", SettingRow::Text, 0, 0, ""},
    {Setting::Recent6, "StartUp", "Recent6", SettingRow::Text, 0, 0, ""},
    {Setting::Recent7, "StartUp", "Recent7", SettingRow::Text, 0, 0, ""},
    {Setting::Recent8, "StartUp", "Recent8", SettingRow::Text, 0, 0, ""},
    {Setting::Recent9, "StartUp", "Recent9", SettingRow::Text, 0, 0, ""},
    {Setting::Recent10, "StartUp", "Recent10", SettingRow::Text, 0, 0, ""},
};

class Settings {
public:
    // The user's store, ~/.config/Tinplate/Tinplate.ini.
    Settings();
    // A store in the given INI file (tests, a portable copy).
    explicit Settings(const QString& iniFile);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The raw store: a missing key, or a store that cannot be read, yields
    // the default.
    QString Read(const QString& section, const QString& key, const QString& fallback) const;
    void Write(const QString& section, const QString& key, const QString& value);
    void Remove(const QString& section, const QString& key);
    // Writes pending changes to the file; false when that failed.
    bool Sync();
    QString FileName() const;

    // A setting as the program uses it: the stored value if it is one the
    // row allows, else the row's default (see kSettingRows).
    int Integer(Setting setting) const;
    QString Text(Setting setting) const;
    bool Switch(Setting setting) const;
    // Written to the store as the program writes the setting (a plain
    // decimal, a switch as 1 or 0); Sync makes it last.
    void Store(Setting setting, int value);
    void Store(Setting setting, const QString& value);
    void StoreSwitch(Setting setting, bool on);

private:
    QString GroupName(const QString& section) const;
    QString KeyName(const QString& group, const QString& key) const;
    static const SettingRow& RowOf(Setting setting);
    // The row's stored text, under its key or, absent, its former key.
    QString ReadRow(const SettingRow& row) const;
    void WriteRow(const SettingRow& row, const QString& value);
    // The stored spellings, found by their case-folded form, so that a
    // lookup costs the same in a file of ten keys as in one of a million.
    // Built from the store at the first lookup, kept up by Write, and built
    // again at the first lookup after a Sync (which may read in what another
    // copy of the program wrote).
    void IndexStoredNames() const;
    void IndexName(const QString& group, const QString& key) const;

    std::unique_ptr<QSettings> store_;
    mutable bool indexed_ = false;
    mutable QHash<QString, QString> groups_;                // case-folded: "startup" -> "StartUp"
    mutable QHash<QString, QHash<QString, QString>> keys_;  // "StartUp" -> case-folded: "keya" -> "KeyA"
};

}  // namespace tp
