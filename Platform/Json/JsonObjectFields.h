#pragma once
// Strict reading of the fields of a small JSON object (a server reply, a record inside one): a
// missing key, a null or a value of another type fails with a DecodeError that names the key's
// path. Numbers must be finite; unknown keys are ignored.
#include "Platform/Json/JsonReader.h" // DecodeError

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <string>

namespace zv::json {

class ObjectFields {
public:
    explicit ObjectFields(QJsonObject object, std::string path = {});
    // The bytes must hold one JSON object (UTF-8, nothing but white space after it).
    static ObjectFields parse(const QByteArray& bytes);

    QString string(const char* key) const;
    bool boolean(const char* key) const;
    double number(const char* key) const;
    ObjectFields object(const char* key) const;
    // Absent or null: none; a value of another type fails.
    std::optional<QString> optionalString(const char* key) const;
    bool isAbsentOrNull(const char* key) const;

    // "user.email" for the key "email" of the object at "user".
    std::string pathOf(const char* key) const;
    const QJsonObject& json() const { return object_; }

private:
    QJsonValue required(const char* key) const;
    [[noreturn]] void mismatch(const char* key, const char* expected) const;

    QJsonObject object_;
    std::string path_;
};

} // namespace zv::json
