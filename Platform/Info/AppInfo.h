#pragma once
// The app's information file: the build's fixed values (identifier, build number, update
// settings, service addresses), compiled in as the resource ":/Info.json" (one JSON object).
// Values keep their JSON type, so a reader tells a Boolean from a number or a text. Tests put
// values of their own in place of the built ones.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zv {

class AppInfo {
public:
    AppInfo() = default;
    explicit AppInfo(QJsonObject values) : values_(std::move(values)) {}

    // The values in use: those set for a test, else the compiled-in file (empty when it is
    // missing or does not read as one JSON object).
    static AppInfo main();
    static void setMainForTesting(std::optional<AppInfo> info);

    // The value of a key; undefined when absent.
    QJsonValue value(const QString& key) const { return values_.value(key); }
    // A value of exactly that JSON type; none when absent or of another type.
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // A JSON number written without fraction or exponent that fits 64 bits.
    std::optional<qint64> integer(const QString& key) const;

    // "CFBundleIdentifier", "CFBundleVersion" (the build number).
    std::optional<QString> bundleIdentifier() const;
    const QJsonObject& values() const { return values_; }

private:
    QJsonObject values_;
};

} // namespace zv
