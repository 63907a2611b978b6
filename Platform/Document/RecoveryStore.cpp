#include "Platform/Document/RecoveryStore.h"

#include "Platform/Document/Document.h"
#include "Platform/Files/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>

namespace zv {

namespace {

const QString untitledPrefix = QStringLiteral("naamloos-");
const QString recordSuffix = QStringLiteral(".json");

} // namespace

RecoveryStore::RecoveryStore(QString folder, QString extension) : folder_(std::move(folder)), extension_(std::move(extension)) {}

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Herstel");
}

QString RecoveryStore::keyForPath(const QString& path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(Document::standardizedPath(path).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString RecoveryStore::keyForUntitled(const QUuid& id) { return untitledPrefix + id.toString(QUuid::WithoutBraces); }

bool RecoveryStore::isUntitledKey(const QString& key) { return key.startsWith(untitledPrefix); }

QString RecoveryStore::copyPath(const QString& key) const
{
    return folder_ + QLatin1Char('/') + key + (extension_.isEmpty() ? QString() : QLatin1Char('.') + extension_);
}

QString RecoveryStore::recordPath(const QString& key) const { return folder_ + QLatin1Char('/') + key + recordSuffix; }

std::optional<RecoveryStore::Entry> RecoveryStore::entry(const QString& key) const
{
    const QFileInfo copy(copyPath(key));
    if (!copy.isFile())
        return std::nullopt;
    QFile record(recordPath(key));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(record.read(1 << 16)).object();
    Entry e{key, copy.filePath(), std::nullopt, copy.lastModified()};
    if (const QJsonValue path = object.value(QStringLiteral("path")); path.isString())
        e.documentPath = path.toString();
    return e;
}

std::optional<RecoveryStore::Entry> RecoveryStore::newerCopy(const QString& path) const
{
    const QString standardized = Document::standardizedPath(path);
    auto e = entry(keyForPath(standardized));
    if (!e || e->documentPath != standardized)
        return std::nullopt;
    const QFileInfo file(standardized);
    if (file.exists() && e->written <= file.lastModified())
        return std::nullopt;
    return e;
}

QList<RecoveryStore::Entry> RecoveryStore::untitledCopies() const
{
    QList<Entry> out;
    const QStringList names = QDir(folder_).entryList({untitledPrefix + QStringLiteral("*") + recordSuffix}, QDir::Files);
    for (const QString& name : names) {
        auto e = entry(name.chopped(recordSuffix.size()));
        if (e && !e->documentPath)
            out.append(*e);
    }
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
    return out;
}

void RecoveryStore::writeRecord(const QString& key, const std::optional<QString>& documentPath) const
{
    if (!QDir().mkpath(folder_))
        throw DocumentError(QStringLiteral("De map voor herstelkopieën kan niet worden gemaakt."));
    QJsonObject object;
    if (documentPath)
        object.insert(QStringLiteral("path"), *documentPath);
    try {
        files::writeAtomically(recordPath(key), QJsonDocument(object).toJson(QJsonDocument::Compact));
    } catch (const files::FileError& e) {
        throw DocumentError(QStringLiteral("De herstelkopie kan niet worden bewaard."), e.isOutOfSpace());
    }
}

void RecoveryStore::remove(const QString& key) const
{
    QFile::remove(copyPath(key));
    QFile::remove(recordPath(key));
}

} // namespace zv
