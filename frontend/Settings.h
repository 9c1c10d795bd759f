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
enum class Setting { Zoom, RomPath, FrameSkip, KeyA, KeyB, KeySelect, KeyStart, Gamepad, FavGame, FavGameDir, Accurate, ConsoleSound };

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
