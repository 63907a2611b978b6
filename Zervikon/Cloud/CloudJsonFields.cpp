/*
 * Parses JSON bytes and gives typed access to the keys of one object. The typed getters go through
 * required(), check the JSON type and throw with the key's full path. The optional getters ask
 * has() first and then call the same getter, so a present value of the wrong type still fails
 * instead of counting as absent. object() and element() return a new Fields with a longer path, so
 * an error deep in a reply names its place, such as items[2].name.
 */
#include "Zervikon/Cloud/CloudJsonFields_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace zv::CloudJson {

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw json::DecodeError("", error.errorString().toStdString());
    if (!document.isObject())
        throw json::DecodeError("", "expected an object");
    return document.object();
}

QJsonValue parseValue(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw json::DecodeError("", error.errorString().toStdString());
    // QJsonDocument holds either an array or an object after a successful parse, so what isn't an
    // array is an object.
    if (document.isArray())
        return document.array();
    return document.object();
}

std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A whole number that fits; toInteger gives its default otherwise, so two defaults tell.
    const qint64 a = value.toInteger(0), b = value.toInteger(1);
    // For 2.5 the two calls give 0 and 1, so it is refused; 7 gives 7 twice, and a true 0 gives 0
    // twice. A single call couldn't tell a real 0 from the default.
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<QUuid> uuidText(const QString& text)
{
    // QUuid::fromString also takes text in braces and answers bad text with a null UUID instead of
    // an error, so the form is checked here first.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        // Dashes stand after groups of 8, 4, 4 and 4 digits, which leaves 12 at the end. A dash
        // anywhere else fails as a non-hex character.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// At the root the path is the bare key, such as score; inside an element it becomes
// answers[0].score.
std::string Fields::pathOf(const char* key) const { return path_.empty() ? std::string(key) : path_ + "." + key; }

void Fields::fail(const char* key, const char* reason) const { throw json::DecodeError(pathOf(key), reason); }

bool Fields::has(const char* key) const
{
    const QJsonValue v = object_.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

QJsonValue Fields::required(const char* key) const
{
    const QJsonValue v = object_.value(QLatin1String(key));
    // QJsonObject::value gives Undefined for an absent key, which differs from a written null.
    // Both fail, but with their own reason.
    if (v.isUndefined())
        fail(key, "missing");
    if (v.isNull())
        fail(key, "null");
    return v;
}

QString Fields::string(const char* key) const
{
    const QJsonValue v = required(key);
    if (!v.isString())
        fail(key, "expected a string");
    return v.toString();
}

qint64 Fields::integer(const char* key) const
{
    const std::optional<qint64> n = exactInteger(required(key));
    if (!n)
        fail(key, "expected a 64-bit integer");
    return *n;
}

double Fields::number(const char* key) const
{
    const QJsonValue v = required(key);
    // JSON has one number type, so a whole number passes too: 3 is read as 3.0.
    if (!v.isDouble())
        fail(key, "expected a number");
    return v.toDouble();
}

bool Fields::boolean(const char* key) const
{
    const QJsonValue v = required(key);
    if (!v.isBool())
        fail(key, "expected a Boolean");
    return v.toBool();
}

QUuid Fields::uuid(const char* key) const
{
    const std::optional<QUuid> id = uuidText(string(key));
    if (!id)
        fail(key, "expected a UUID");
    return *id;
}

Fields Fields::object(const char* key) const
{
    const QJsonValue v = required(key);
    if (!v.isObject())
        fail(key, "expected an object");
    // The child holds its own object and path, so it may outlive this Fields.
    return Fields(v.toObject(), pathOf(key));
}

QJsonArray Fields::array(const char* key) const
{
    const QJsonValue v = required(key);
    if (!v.isArray())
        fail(key, "expected an array");
    return v.toArray();
}

std::optional<QString> Fields::optionalString(const char* key) const
{
    // A written null gives none, the same as an absent key; an empty string is present and is
    // returned.
    return has(key) ? std::optional(string(key)) : std::nullopt;
}
std::optional<qint64> Fields::optionalInteger(const char* key) const
{
    return has(key) ? std::optional(integer(key)) : std::nullopt;
}
std::optional<double> Fields::optionalNumber(const char* key) const
{
    return has(key) ? std::optional(number(key)) : std::nullopt;
}
std::optional<bool> Fields::optionalBoolean(const char* key) const
{
    return has(key) ? std::optional(boolean(key)) : std::nullopt;
}
std::optional<QUuid> Fields::optionalUUID(const char* key) const
{
    return has(key) ? std::optional(uuid(key)) : std::nullopt;
}

// `key` is used just for the error path, so the caller must pass the key under which it read
// `array`.
Fields Fields::element(const QJsonArray& array, qsizetype index, const char* key) const
{
    const std::string path = pathOf(key) + "[" + std::to_string(index) + "]";
    // QJsonArray::at gives Undefined for an index out of range, which then fails as not being an
    // object.
    const QJsonValue v = array.at(index);
    if (!v.isObject())
        throw json::DecodeError(path, "expected an object");
    return Fields(v.toObject(), path);
}

// Unlike element(), this builds the path only on failure, as a string has no keys below it that
// would need one.
QString Fields::stringElement(const QJsonArray& array, qsizetype index, const char* key) const
{
    const QJsonValue v = array.at(index);
    if (!v.isString())
        throw json::DecodeError(pathOf(key) + "[" + std::to_string(index) + "]", "expected a string");
    return v.toString();
}

} // namespace zv::CloudJson
