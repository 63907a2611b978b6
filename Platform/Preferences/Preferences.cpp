/*
 * Keeps key/value settings in a QSettings file or, without a file path, in a map in memory. Reads
 * go through raw(), which looks at the run-only values first and then at the one backing store;
 * the typed getters then check the type of what it found. Writes go to either the store or the
 * run-only map and then emit changed(), so a slot connected directly already reads the new state.
 */
#include "Platform/Preferences/Preferences.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>

namespace zv {

namespace {

// A QSettings format that keeps each value's exact type (QDataStream of the whole map).
bool readTyped(QIODevice& device, QSettings::SettingsMap& map)
{
    QDataStream in(&device);
    // Must equal the version set in writeTyped, since the encoding of the stream depends on it.
    in.setVersion(QDataStream::Qt_6_4);
    QVariantMap stored;
    in >> stored;
    // Checked before `map` is touched, so a truncated or damaged file adds no entries at all.
    if (in.status() != QDataStream::Ok)
        return false;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        map.insert(it.key(), it.value());
    return true;
}

bool writeTyped(QIODevice& device, const QSettings::SettingsMap& map)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_4);
    QVariantMap stored;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        stored.insert(it.key(), it.value());
    out << stored;
    return out.status() == QDataStream::Ok;
}

QSettings::Format typedFormat()
{
    // Registered once per process: Qt has a limited number of custom format slots, and another
    // call would take a new one.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("zvprefs"), readTyped, writeTyped);
    return format;
}

Preferences* g_testing = nullptr;

// Compares exact types because QVariant would otherwise convert: a stored int 1 read as bool gives
// nullopt, not true.
template <class T> std::optional<T> typed(const QVariant& v)
{
    if (!v.isValid() || v.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return v.value<T>();
}

} // namespace

Preferences::Preferences(const QString& filePath, QObject* parent) : QObject(parent)
{
    if (!filePath.isEmpty())
        settings_ = std::make_unique<QSettings>(filePath, typedFormat());
}

Preferences::~Preferences() = default;

Preferences& Preferences::standard()
{
    // Tested on each call and before the static below, so a test that sets its store first never
    // creates the user's file.
    if (g_testing)
        return *g_testing;
    static Preferences* instance = [] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        return new Preferences(dir + QStringLiteral("/preferences.zvprefs"));
    }();
    return *instance;
}

void Preferences::setStandardForTesting(Preferences* preferences) { g_testing = preferences; }

QVariant Preferences::raw(const QString& key) const
{
    // An entry here wins even when it holds an invalid QVariant, which makes the key read as
    // absent although a value is stored.
    if (auto it = volatile_.constFind(key); it != volatile_.constEnd())
        return *it;
    if (settings_)
        return settings_->value(key);
    return memory_.value(key);
}

std::optional<bool> Preferences::boolValue(const QString& key) const { return typed<bool>(raw(key)); }
std::optional<QString> Preferences::stringValue(const QString& key) const { return typed<QString>(raw(key)); }
std::optional<QByteArray> Preferences::dataValue(const QString& key) const { return typed<QByteArray>(raw(key)); }
std::optional<QStringList> Preferences::stringListValue(const QString& key) const { return typed<QStringList>(raw(key)); }
std::optional<QVariantMap> Preferences::dictionaryValue(const QString& key) const { return typed<QVariantMap>(raw(key)); }

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    const QVariant v = raw(key);
    if (v.metaType() == QMetaType::fromType<double>())
        return v.toDouble();
    // Whole numbers are accepted as well: a value set as int 5 reads as 5.0.
    if (v.metaType() == QMetaType::fromType<qlonglong>() || v.metaType() == QMetaType::fromType<int>())
        return v.toDouble();
    return std::nullopt;
}

// Accepts int and qlonglong but does not round: a stored 5.0 reads as absent.
std::optional<qint64> Preferences::integerValue(const QString& key) const
{
    const QVariant v = raw(key);
    if (v.metaType() == QMetaType::fromType<qlonglong>() || v.metaType() == QMetaType::fromType<int>())
        return v.toLongLong();
    return std::nullopt;
}

bool Preferences::contains(const QString& key) const { return raw(key).isValid(); }

// Leaves the volatile map alone, so a volatile value under the same key still shadows the new one.
// The signal is emitted even when the value is the same as before.
void Preferences::setValue(const QString& key, const QVariant& value)
{
    if (settings_)
        settings_->setValue(key, value);
    else
        memory_.insert(key, value);
    Q_EMIT changed(key);
}

// Only the stored value goes; a volatile one under this key stays readable.
void Preferences::remove(const QString& key)
{
    if (settings_)
        settings_->remove(key);
    else
        memory_.remove(key);
    Q_EMIT changed(key);
}

void Preferences::setVolatileValue(const QString& key, const QVariant& value)
{
    volatile_.insert(key, value);
    Q_EMIT changed(key);
}

void Preferences::sync()
{
    // A store in memory has nothing to write, so the call does nothing there.
    if (settings_)
        settings_->sync();
}

} // namespace zv
