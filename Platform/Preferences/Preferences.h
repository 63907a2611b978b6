#pragma once
// Typed user preferences. Values keep their type when stored; a value of another type than the
// one asked for reads as absent. Volatile values live for the run only and are never stored.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class QSettings;

namespace zv {

class Preferences : public QObject {
    Q_OBJECT
public:
    // In memory when `filePath` is empty (tests); otherwise stored in that file.
    explicit Preferences(const QString& filePath = {}, QObject* parent = nullptr);
    ~Preferences() override;

    // The app's store (in the user's configuration folder), created on first use.
    static Preferences& standard();
    // Replaces the store standard() returns (tests); nullptr restores the default.
    static void setStandardForTesting(Preferences* preferences);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;
    bool contains(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Run-only value that shadows the stored one.
    void setVolatileValue(const QString& key, const QVariant& value);

    void sync();

Q_SIGNALS:
    void changed(const QString& key);

private:
    QVariant raw(const QString& key) const;
    QVariantMap memory_;
    QVariantMap volatile_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace zv
