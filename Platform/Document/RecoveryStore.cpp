/*
 * Keeps each recovery copy as a pair in one folder: the copy and a small JSON record, both named
 * by the same key. A document with a path has a key hashed from it; an untitled one has a prefix
 * and its id, so listing the folder finds it. The record holds the path, which the hash cannot
 * give back. entry() joins the pair, and newerCopy() and untitledCopies() filter what it returns.
 * writeRecord() makes the folder before it writes the record.
 */
#include "Platform/Document/RecoveryStore.h"

#include "Platform/Document/Document.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Text/ShownText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace zv {

namespace {

const QString untitledPrefix = QStringLiteral("naamloos-");
const QString recordSuffix = QStringLiteral(".json");

// Makes the folder and the missing ones above it; the errno of the first that cannot be made, 0
// when the folder is there.
int makeFolders(const QString& folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The search starts at 1 to skip the root's slash: "/a/b" makes "/a", then "/a/b" when no
    // slash is left.
    for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1);; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QByteArray at = QFile::encodeName(slash < 0 ? path : path.left(slash));
        // Making first and judging afterwards leaves no gap: a folder that another process makes
        // meanwhile gives EEXIST and passes.
        if (::mkdir(at.constData(), 0777) != 0) {
            const int error = errno;
            struct stat st {};
            if (error != EEXIST)
                return error;
            // stat() follows links, so a link to a folder will do; a file or a broken link in the
            // way gives ENOTDIR.
            if (::stat(at.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
    }
}

} // namespace

RecoveryStore::RecoveryStore(QString folder, QString extension) : folder_(std::move(folder)), extension_(std::move(extension)) {}

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Herstel");
}

QString RecoveryStore::keyForPath(const QString& path)
{
    // The hash gives 64 hexadecimal digits however long the path is, with no slash in them. No
    // such key can start with the untitled prefix, as "n" is not a hexadecimal digit.
    return QString::fromLatin1(
        QCryptographicHash::hash(Document::standardizedPath(path).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString RecoveryStore::keyForUntitled(const QUuid& id) { return untitledPrefix + id.toString(QUuid::WithoutBraces); }

bool RecoveryStore::isUntitledKey(const QString& key) { return key.startsWith(untitledPrefix); }

QString RecoveryStore::copyPath(const QString& key) const
{
    // The extension must not be "json", or the copy and its record would share one path.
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
    // At most 65536 bytes are read. A record that is cut off or damaged parses to an empty object,
    // and the entry then has no path.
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
    // The record must name this very path; an entry without a path fails the comparison as well.
    if (!e || e->documentPath != standardized)
        return std::nullopt;
    const QFileInfo file(standardized);
    // Equal times do not count as newer. When the document's file is gone, the copy is returned
    // whatever its age.
    if (file.exists() && e->written <= file.lastModified())
        return std::nullopt;
    return e;
}

QList<RecoveryStore::Entry> RecoveryStore::untitledCopies() const
{
    QList<Entry> out;
    const QStringList names = QDir(folder_).entryList({untitledPrefix + QStringLiteral("*") + recordSuffix}, QDir::Files);
    for (const QString& name : names) {
        // The name without ".json" is the key: "naamloos-1.json" gives "naamloos-1".
        auto e = entry(name.chopped(recordSuffix.size()));
        if (e && !e->documentPath)
            out.append(*e);
    }
    // Oldest first; copies with equal times keep the order of the listing.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
    return out;
}

void RecoveryStore::writeRecord(const QString& key, const std::optional<QString>& documentPath) const
{
    if (const int error = makeFolders(folder_))
        throw DocumentError(QStringLiteral("De map voor herstelkopieën kan niet worden gemaakt."), false, error);
    // For an untitled document the object stays empty, which entry() reads back as no path.
    QJsonObject object;
    if (documentPath)
        object.insert(QStringLiteral("path"), *documentPath);
    try {
        files::writeAtomically(recordPath(key), QJsonDocument(object).toJson(QJsonDocument::Compact));
    } catch (const files::FileError& e) {
        throw DocumentError(QStringLiteral("De herstelkopie kan niet worden bewaard."), e.isOutOfSpace(), e.code());
    }
}

// Lack of space comes first, then an error without a code that brings its own text. The rest get a
// sentence about the folder, followed by the system's reason.
QString RecoveryStore::failureDescription(const QString& name, const DocumentError& error) const
{
    if (error.isOutOfSpace())
        return files::outOfSpaceDescription(QStringLiteral("de herstelkopie van “%1”").arg(text::shownName(name)));
    if (!error.code() && !error.description().isEmpty())
        return error.description(); // not a file's failure: the project could not be written out
    const QString folder = QStringLiteral("“%1”").arg(text::shownName(QDir::toNativeSeparators(folder_)));
    QString text;
    switch (files::writeFailureOf(error.code())) {
    case files::WriteFailure::notPermitted:
        text = QStringLiteral("Zervikon mag niet schrijven in de map voor herstelkopieën %1.").arg(folder);
        break;
    case files::WriteFailure::noFolder:
        if (const QString standing = files::fileInPlaceOfFolder(folder_); !standing.isEmpty())
            text = QStringLiteral("De map voor herstelkopieën %1 kan niet worden gemaakt, omdat “%2” een bestand is en geen map.")
                       .arg(folder, text::shownName(QDir::toNativeSeparators(standing)));
        else
            text = QStringLiteral("De map voor herstelkopieën %1 kan niet worden gemaakt.").arg(folder);
        break;
    case files::WriteFailure::isFolder:
        text = QStringLiteral("In de map voor herstelkopieën %1 staat een map waar de herstelkopie moet komen.").arg(folder);
        break;
    default: text = QStringLiteral("De herstelkopie kan niet worden bewaard in de map %1.").arg(folder); break;
    }
    return text + files::systemReason(error.code());
}

void RecoveryStore::remove(const QString& key) const
{
    // Results are ignored, since either file may be gone already. If only one is removed, entry()
    // no longer returns the pair.
    QFile::remove(copyPath(key));
    QFile::remove(recordPath(key));
}

} // namespace zv
