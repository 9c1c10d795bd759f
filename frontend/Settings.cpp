#include "frontend/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <cmath>

namespace tp {

namespace {

constexpr const char* kSection = "StartUp";
// The program reads the gamepad and favourite keys under this spelling.
constexpr const char* kSectionAsRead = "Startup";

// A number as the settings hold it, rounded to an integer (halves to even)
// and inside min..max; false for anything else.
bool ToInteger(const QString& text, long long min, long long max, long long& value) {
    bool ok = false;
    double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) return false;
    number = std::nearbyint(number);
    if (number < static_cast<double>(min) || number > static_cast<double>(max)) return false;
    value = static_cast<long long>(number);
    return true;
}

QString Decimal(long long value) { return QString::number(value); }

// The first spelling seen stays.
void KeepFirst(QHash<QString, QString>& names, const QString& folded, const QString& name) {
    if (!names.contains(folded)) names.insert(folded, name);
}

}  // namespace

Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tinplate", "Tinplate")) {}

Settings::Settings(const QString& iniFile) : store_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QString Settings::FileName() const { return store_->fileName(); }

void Settings::IndexStoredNames() const {
    indexed_ = true;
    groups_.clear();
    keys_.clear();
    // In the store's order, where the keys of a group follow one another,
    // so that of two spellings the first one counts, as the first match of
    // a search through the groups and keys would.
    QStringView lastGroup;
    QHash<QString, QString>* groupKeys = nullptr;
    const QStringList paths = store_->allKeys();
    for (const QString& path : paths) {
        const qsizetype slash = path.indexOf('/');
        if (slash < 0) continue;  // outside any section
        const QStringView group = QStringView(path).left(slash);
        if (!groupKeys || group != lastGroup) {
            lastGroup = group;
            const QString name = group.toString();
            KeepFirst(groups_, name.toCaseFolded(), name);
            groupKeys = &keys_[name];
        }
        const QStringView key = QStringView(path).mid(slash + 1);
        if (!key.contains('/')) KeepFirst(*groupKeys, key.toString().toCaseFolded(), key.toString());
    }
}

void Settings::IndexName(const QString& group, const QString& key) const {
    KeepFirst(groups_, group.toCaseFolded(), group);
    KeepFirst(keys_[group], key.toCaseFolded(), key);
}

QString Settings::GroupName(const QString& section) const {
    if (!indexed_) IndexStoredNames();
    return groups_.value(section.toCaseFolded(), section);
}

// After GroupName, which has the index made.
QString Settings::KeyName(const QString& group, const QString& key) const {
    const auto groupKeys = keys_.constFind(group);
    return groupKeys == keys_.constEnd() ? key : groupKeys->value(key.toCaseFolded(), key);
}

QString Settings::Read(const QString& section, const QString& key, const QString& fallback) const {
    if (store_->status() != QSettings::NoError) return fallback;
    const QString group = GroupName(section);
    const QVariant value = store_->value(group + "/" + KeyName(group, key));
    if (!value.isValid()) return fallback;
    // An unquoted comma in a hand-edited file reads as a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(", ");
    return value.toString();
}

void Settings::Write(const QString& section, const QString& key, const QString& value) {
    const QString group = GroupName(section);
    const QString name = KeyName(group, key);
    store_->setValue(group + "/" + name, value);
    IndexName(group, name);
}

bool Settings::Sync() {
    store_->sync();
    indexed_ = false;
    return store_->status() == QSettings::NoError;
}

int Settings::Zoom() const {
    long long zoom = 0;
    return ToInteger(Read(kSection, "Zoom", "0"), 0, 3, zoom) ? static_cast<int>(zoom) : 0;
}

QString Settings::RomPath() const { return Read(kSection, "RomPath", QDir::homePath()); }

int Settings::FrameSkip() const {
    long long skip = -1;
    return ToInteger(Read(kSection, "FrameSkip", "-1"), -1, 10, skip) ? static_cast<int>(skip) : -1;
}

int32_t Settings::KeyCode(const char* key, int32_t fallback) const {
    long long code = fallback;
    return ToInteger(Read(kSection, key, Decimal(fallback)), 0, 255, code) ? static_cast<int32_t>(code) : fallback;
}

int32_t Settings::KeyA() const { return KeyCode("KeyA", 88); }
int32_t Settings::KeyB() const { return KeyCode("KeyB", 90); }
int32_t Settings::KeySelect() const { return KeyCode("KeySelect", 67); }
int32_t Settings::KeyStart() const { return KeyCode("KeyStart", 86); }

void Settings::StoreKeyCode(const char* key, int32_t code) { Write(kSection, key, Decimal(code)); }

bool Settings::Switch(const char* key, bool fallback) const {
    bool ok = false;
    const double value = Read(kSection, key, "").trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return fallback;
    return std::nearbyint(value) != 0;
}

void Settings::StoreSwitch(const char* key, bool on) { Write(kSection, key, on ? "1" : "0"); }

namespace {
constexpr int kRecentGames = 10;
QString RecentKey(int n) { return QStringLiteral("Recent%1").arg(n + 1); }
}  // namespace

QStringList Settings::RecentGames() const {
    QStringList paths;
    for (int n = 0; n < kRecentGames; ++n)
        if (QString path = Read(kSection, RecentKey(n), ""); !path.isEmpty() && !paths.contains(path)) paths << path;
    return paths;
}

void Settings::StoreRecentGames(const QStringList& paths) {
    for (int n = 0; n < kRecentGames; ++n) Write(kSection, RecentKey(n), paths.value(n));
    Sync();
}

QString Settings::Gamepad() const { return Read(kSectionAsRead, "Gamepad", "0"); }
QString Settings::FavGame() const { return Read(kSectionAsRead, "favGame", ""); }
QString Settings::FavGameDir() const { return Read(kSectionAsRead, "favgamedir", ""); }

bool Settings::AccurateScroll() const {
    bool ok = false;
    const double value = Read(kSection, "AccurateScroll", "0").trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && std::nearbyint(value) != 0;
}

void Settings::StoreExitSettings(int zoom, const QString& romPath, int frameSkip, int32_t keyA, int32_t keyB,
                                 int32_t keySelect, int32_t keyStart, const QString& gamepad, bool accurateScroll) {
    Write(kSection, "Zoom", Decimal(zoom));
    Write(kSection, "RomPath", romPath);
    Write(kSection, "FrameSkip", Decimal(frameSkip));
    Write(kSection, "KeyA", Decimal(keyA));
    Write(kSection, "KeyB", Decimal(keyB));
    Write(kSection, "KeySelect", Decimal(keySelect));
    Write(kSection, "KeyStart", Decimal(keyStart));
    Write(kSection, "Gamepad", gamepad);
    Write(kSection, "AccurateScroll", accurateScroll ? "1" : "0");
    Sync();
}

void Settings::StoreFavourite(const QString& name, const QString& directory) {
    Write(kSection, "favGame", name);
    Write(kSection, "favgamedir", directory);
    Sync();
}

}  // namespace tp
