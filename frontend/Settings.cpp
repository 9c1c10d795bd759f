#include "frontend/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <cmath>

namespace tp {

namespace {

// Where the program writes: a key read under "Startup" is written to the
// section as stored, whatever its spelling.
constexpr const char* kSection = "StartUp";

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

void Settings::Remove(const QString& section, const QString& key) {
    const QString group = GroupName(section);
    store_->remove(group + "/" + KeyName(group, key));
}

bool Settings::Sync() {
    store_->sync();
    indexed_ = false;
    return store_->status() == QSettings::NoError;
}

const SettingRow& Settings::RowOf(Setting setting) {
    for (const SettingRow& row : kSettingRows)
        if (row.setting == setting) return row;
    return kSettingRows[0];
}

namespace {

QString Fallback(const SettingRow& row) { return row.fallback ? QString(row.fallback) : QDir::homePath(); }

}  // namespace

QString Settings::ReadRow(const SettingRow& row) const {
    if (row.formerKey) {
        // A value that is not text the settings could hold: the key is absent.
        const QString absent(QChar(0));
        const QString text = Read(row.section, row.key, absent);
        if (text != absent) return text;
        return Read(row.section, row.formerKey, Fallback(row));
    }
    return Read(row.section, row.key, Fallback(row));
}

void Settings::WriteRow(const SettingRow& row, const QString& value) {
    Write(kSection, row.key, value);
    if (row.formerKey) Remove(kSection, row.formerKey);  // carried over into the key
}

int Settings::Integer(Setting setting) const {
    const SettingRow& row = RowOf(setting);
    const long long fallback = Fallback(row).toLongLong();
    long long value = fallback;
    return static_cast<int>(ToInteger(ReadRow(row), row.min, row.max, value) ? value : fallback);
}

QString Settings::Text(Setting setting) const { return ReadRow(RowOf(setting)); }

bool Settings::Switch(Setting setting) const {
    bool ok = false;
    const double value = Text(setting).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && std::nearbyint(value) != 0;
}

void Settings::Store(Setting setting, int value) { WriteRow(RowOf(setting), Decimal(value)); }

void Settings::Store(Setting setting, const QString& value) { WriteRow(RowOf(setting), value); }

void Settings::StoreSwitch(Setting setting, bool on) { WriteRow(RowOf(setting), on ? "1" : "0"); }

}  // namespace tp
