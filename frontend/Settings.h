// The per-user settings store: application "Tinplate", one section, ten
// keys and the accurate-scrolling switch. The only code that touches
// QSettings. Section and key names are found without regard to case, as the
// program writes its section as "StartUp" and reads some keys under
// "Startup".
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace tp {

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
    // Writes pending changes to the file; false when that failed.
    bool Sync();
    QString FileName() const;

    // The keys, with the program's defaults and the rules for values the
    // program never writes: a zoom outside 0..3 or not a number is 0, a
    // frame skip outside -1..10 or not a number is -1 ("Auto Speed"), a key
    // code outside 0..255 or not a number is the default key.
    int Zoom() const;
    QString RomPath() const;  // the home folder by default
    int FrameSkip() const;
    int32_t KeyA() const;
    int32_t KeyB() const;
    int32_t KeySelect() const;
    int32_t KeyStart() const;
    QString Gamepad() const;  // as stored: "0" reads the joystick
    QString FavGame() const;
    QString FavGameDir() const;
    // "AccurateScroll": on for any number but 0; absent or anything else is off.
    bool AccurateScroll() const;

    // A key code setting ("KeyUp", "Key2A", "KeyRewind"...) with the rules of
    // the four above.
    int32_t KeyCode(const char* key, int32_t fallback) const;
    void StoreKeyCode(const char* key, int32_t code);
    // An on/off setting stored as 1 or 0; absent, or not a number, is the
    // default, and any number but 0 is on.
    bool Switch(const char* key, bool fallback) const;
    void StoreSwitch(const char* key, bool on);
    // "Recent1" to "Recent10": the last games played, most recent first,
    // stored at once.
    QStringList RecentGames() const;
    void StoreRecentGames(const QStringList& paths);

    // What exit stores, in this order.
    void StoreExitSettings(int zoom, const QString& romPath, int frameSkip, int32_t keyA, int32_t keyB,
                           int32_t keySelect, int32_t keyStart, const QString& gamepad, bool accurateScroll);
    // The favourite, stored at once.
    void StoreFavourite(const QString& name, const QString& directory);

private:
    QString GroupName(const QString& section) const;
    QString KeyName(const QString& group, const QString& key) const;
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
