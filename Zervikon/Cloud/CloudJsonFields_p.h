#pragma once
// Strict reading of the cloud service's JSON (replies, capabilities, the request's own form):
// required keys present and not null, optional keys absent or null, values of the declared type,
// integers that fit a signed 64-bit integer, UUIDs in their 36-character form. Every failure is a
// json::DecodeError naming the key.
#include "Platform/Json/JsonReader.h" // DecodeError

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <string>

namespace zv::CloudJson {

// The bytes must hold one JSON object.
QJsonObject parseObject(const QByteArray& bytes);
// The bytes must hold one JSON object or array.
QJsonValue parseValue(const QByteArray& bytes);

class Fields {
public:
    explicit Fields(QJsonObject object, std::string path = {}) : object_(std::move(object)), path_(std::move(path)) {}

    bool has(const char* key) const; // present and not null
    QJsonValue required(const char* key) const;

    QString string(const char* key) const;
    qint64 integer(const char* key) const;
    double number(const char* key) const;
    bool boolean(const char* key) const;
    QUuid uuid(const char* key) const;
    Fields object(const char* key) const;
    QJsonArray array(const char* key) const;

    std::optional<QString> optionalString(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    std::optional<double> optionalNumber(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    std::optional<QUuid> optionalUUID(const char* key) const;

    // An element of an array of objects.
    Fields element(const QJsonArray& array, qsizetype index, const char* key) const;
    QString stringElement(const QJsonArray& array, qsizetype index, const char* key) const;

    [[noreturn]] void fail(const char* key, const char* reason) const;
    std::string pathOf(const char* key) const;
    const QJsonObject& json() const { return object_; }

private:
    QJsonObject object_;
    std::string path_;
};

std::optional<qint64> exactInteger(const QJsonValue& value);
std::optional<QUuid> uuidText(const QString& text);

} // namespace zv::CloudJson
