/*
 * Reads the build's values from the compiled-in resource and hands out copies, unless a test has
 * set its own. The typed getters all go through value() and give nothing for a value of another
 * type, without converting it.
 */
#include "Platform/Info/AppInfo.h"

#include <QCborValue>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>

namespace zv {

namespace {

QMutex appInfoLock;
std::optional<AppInfo> appInfoForTesting;

AppInfo builtAppInfo()
{
    QFile file(QStringLiteral(":/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return AppInfo(document.isObject() ? document.object() : QJsonObject());
}

} // namespace

AppInfo AppInfo::main()
{
    {
        // The lock covers only the test values and is released before the built ones are read.
        QMutexLocker lock(&appInfoLock);
        if (appInfoForTesting)
            return *appInfoForTesting;
    }
    // Read once, at the first call that finds no test values; C++ makes this initialisation safe
    // between threads.
    static const AppInfo built = builtAppInfo();
    return built;
}

void AppInfo::setMainForTesting(std::optional<AppInfo> info)
{
    QMutexLocker lock(&appInfoLock);
    // Passing nullopt brings the built values back.
    appInfoForTesting = std::move(info);
}

std::optional<QString> AppInfo::string(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<bool> AppInfo::boolean(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<qint64> AppInfo::integer(const QString& key) const
{
    // The JSON reader keeps integers apart from numbers with a fraction or an exponent.
    const QCborValue v = QCborValue::fromJsonValue(value(key));
    // 42 gives 42; 42.5 and the text "42" give nothing.
    return v.isInteger() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

std::optional<QString> AppInfo::bundleIdentifier() const { return string(QStringLiteral("CFBundleIdentifier")); }

} // namespace zv
