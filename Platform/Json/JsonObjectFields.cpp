/*
 * Reads typed fields from a JSON object and throws DecodeError, naming the field's path, when one
 * does not fit. parse() makes the root, object() makes children that carry their path along, and
 * the typed getters go through required() before they check the type.
 */
#include "Platform/Json/JsonObjectFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace zv::json {

ObjectFields::ObjectFields(QJsonObject object, std::string path) : object_(std::move(object)), path_(std::move(path)) {}

ObjectFields ObjectFields::parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError({}, "invalid JSON at offset " + std::to_string(error.offset) + ": "
                                  + error.errorString().toStdString());
    // Valid JSON whose top level is an array is refused here, with an empty path.
    if (!document.isObject())
        throw DecodeError({}, "expected an object");
    return ObjectFields(document.object());
}

// Under path "a.b" the key "c" gives "a.b.c"; at the root it gives just "c".
std::string ObjectFields::pathOf(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

void ObjectFields::mismatch(const char* key, const char* expected) const
{
    throw DecodeError(pathOf(key), std::string("expected ") + expected);
}

QJsonValue ObjectFields::required(const char* key) const
{
    const QJsonValue value = object_.value(QLatin1String(key));
    // Undefined means the key is absent, which is reported apart from an explicit null.
    if (value.isUndefined())
        throw DecodeError(pathOf(key), "missing");
    if (value.isNull())
        throw DecodeError(pathOf(key), "null where a value is required");
    return value;
}

QString ObjectFields::string(const char* key) const
{
    const QJsonValue value = required(key);
    // mismatch() always throws. Without this check toString() would turn a number into an empty
    // string unnoticed.
    if (!value.isString())
        mismatch(key, "a string");
    return value.toString();
}

bool ObjectFields::boolean(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        mismatch(key, "a Boolean");
    return value.toBool();
}

double ObjectFields::number(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        mismatch(key, "a number");
    const double number = value.toDouble();
    // Keeps infinities and NaN from reaching callers.
    if (!std::isfinite(number))
        throw DecodeError(pathOf(key), "number out of range");
    return number;
}

ObjectFields ObjectFields::object(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        mismatch(key, "an object");
    // The child gets the full path, so errors deeper down still name the route from the root.
    return ObjectFields(value.toObject(), pathOf(key));
}

std::optional<QString> ObjectFields::optionalString(const char* key) const
{
    // Only absence and null give nullopt; a value of another type, such as 5, still throws.
    if (isAbsentOrNull(key))
        return std::nullopt;
    return string(key);
}

bool ObjectFields::isAbsentOrNull(const char* key) const
{
    const QJsonValue value = object_.value(QLatin1String(key));
    return value.isUndefined() || value.isNull();
}

} // namespace zv::json
