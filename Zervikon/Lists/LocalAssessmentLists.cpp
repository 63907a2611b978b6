/*
 * Stores lists as JSON arrays, one file per kind, and turns failures into StorageError with a
 * Dutch description. Each change goes through update(), which takes the lock, reads the whole
 * file, lets a callback edit the lists and writes them all back if the callback returns true.
 * Reading is strict: one entry that does not decode rejects the file, so a change can never write
 * back a library with parts silently dropped. Checks on the caller's input run before the lock is
 * taken.
 */
#include "Zervikon/Lists/LocalAssessmentLists.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Text/ShownText.h"
#include "Zervikon/Lists/ManualAssessmentDraftRow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace zv {

namespace {

using StorageError = LocalAssessmentLists::StorageError;

// A list file this large is not one the app wrote.
constexpr qint64 maximumLibraryBytes = qint64(16) << 20;

[[noreturn]] void fail(StorageError::Case kind, const QString& detail = {})
{
    throw StorageError(kind, detail.toStdString());
}

// The folder, or its file `name`, could not be written.
[[noreturn]] void failWriting(const QString& folder, const QString& name, int code, const QString& detail)
{
    throw StorageError(StorageError::Case::fileAccess, detail.toStdString(), code, folder, name);
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// An absent maximum or category gets no key at all, which decoded() reads back as none.
QJsonObject encoded(const SavedAssessmentList& list)
{
    QJsonArray entries;
    for (const auto& e : list.entries) {
        QJsonObject entry{{QStringLiteral("value"), e.value}};
        if (e.maximum)
            entry.insert(QStringLiteral("maximum"), *e.maximum);
        if (e.category)
            entry.insert(QStringLiteral("category"), *e.category);
        entries.append(entry);
    }
    return {{QStringLiteral("id"), uuidText(list.id)},
            {QStringLiteral("kind"), encodeEntryKind(list.kind)},
            {QStringLiteral("name"), list.name},
            {QStringLiteral("designation"), list.designation},
            {QStringLiteral("entries"), entries}};
}

std::optional<QString> requiredString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// A whole number stored as a JSON number; none for fractions and values beyond 64 bits.
std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies just under 2^63, about 9.223e18, so the conversion below cannot overflow.
    // 12.0 passes; 12.5 differs from its floor of 12 and gives none.
    if (d != std::floor(d) || !(std::fabs(d) < 9.2e18))
        return std::nullopt;
    return v.toInteger();
}

// All or nothing: a missing field, a null id or one bad entry gives none for the whole list, and
// read() then refuses the file.
std::optional<SavedAssessmentList> decoded(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = requiredString(o, QStringLiteral("id"));
    const auto kind = decodeEntryKind(o.value(QStringLiteral("kind")));
    const auto name = requiredString(o, QStringLiteral("name"));
    const auto designation = requiredString(o, QStringLiteral("designation"));
    const QJsonValue entries = o.value(QStringLiteral("entries"));
    if (!idText || !kind || !name || !designation || !entries.isArray())
        return std::nullopt;
    const QUuid id = QUuid::fromString(*idText);
    if (id.isNull())
        return std::nullopt;
    SavedAssessmentList list{id, *kind, *name, *designation, {}};
    for (const QJsonValue& e : entries.toArray()) {
        if (!e.isObject())
            return std::nullopt;
        const QJsonObject entry = e.toObject();
        const auto v = requiredString(entry, QStringLiteral("value"));
        if (!v)
            return std::nullopt;
        SavedAssessmentList::Entry out{*v, std::nullopt, std::nullopt};
        // A missing key and a JSON null both mean no maximum. Any other value must be a whole
        // number, so the text "10" rejects the list.
        if (const QJsonValue m = entry.value(QStringLiteral("maximum")); !m.isUndefined() && !m.isNull()) {
            out.maximum = integer(m);
            if (!out.maximum)
                return std::nullopt;
        }
        if (const QJsonValue c = entry.value(QStringLiteral("category")); !c.isUndefined() && !c.isNull()) {
            if (!c.isString())
                return std::nullopt;
            out.category = c.toString();
        }
        list.entries.append(std::move(out));
    }
    return list;
}

QList<SavedAssessmentList> read(ManualAssessmentEntryKind kind, const QString& path)
{
    QFile file(path);
    // No file yet means an empty library, which lets the first store() create it.
    if (!file.exists())
        return {};
    // Reported with an errno so that description() can tell the user a folder stands in the file's
    // place.
    if (QFileInfo(path).isDir())
        failWriting(QFileInfo(path).path(), QFileInfo(path).fileName(), EISDIR, path + QStringLiteral(" is a folder"));
    if (!file.open(QIODevice::ReadOnly))
        fail(StorageError::Case::fileAccess, file.errorString());
    if (file.size() > maximumLibraryBytes)
        fail(StorageError::Case::unreadableLibrary);
    // The read stays bounded even if the file grows after the size check.
    const QByteArray bytes = file.read(maximumLibraryBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(StorageError::Case::fileAccess, file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        fail(StorageError::Case::unreadableLibrary);
    QList<SavedAssessmentList> lists;
    QSet<QUuid> ids;
    for (const QJsonValue& value : document.array()) {
        auto list = decoded(value);
        // Ids must be unique because store(), rename() and remove() stop at the first match. A
        // list of the other kind means the wrong file.
        if (!list || list->kind != kind || ids.contains(list->id))
            fail(StorageError::Case::unreadableLibrary);
        ids.insert(list->id);
        lists.append(std::move(*list));
    }
    return lists;
}

// Creates the missing folders of `path`, each readable by the user only.
void makeFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString at = absolute;
    // Walks up to the first path that exists, putting each missing one in front. With only /a
    // present, /a/b/c gives /a/b and then /a/b/c, the order in which they must be created. The
    // root is its own parent and ends the walk.
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    if (!QFileInfo(at).isDir())
        failWriting(absolute, {}, ENOTDIR, at + QStringLiteral(" is not a folder"));
    // A failed mkdir is fine when the folder exists by now, for instance because another process
    // has just made it.
    for (const QString& folder : std::as_const(missing))
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir())
            failWriting(folder, {}, errno, QStringLiteral("cannot create ") + folder);
}

bool hasLetter(const QString& text)
{
    // Goes by code points, since a letter outside the basic plane takes two QChars and neither
    // half counts as a letter. "4B" has a letter, "42" has none.
    for (const uint c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}

// A student needs a letter in the name, and its maximum is ignored. A question needs text that is
// not blank and a maximum, where 0 is allowed.
bool isValid(const SavedAssessmentList::Entry& e, ManualAssessmentEntryKind kind)
{
    if (kind == ManualAssessmentEntryKind::students)
        return hasLetter(e.value);
    return !e.value.trimmed().isEmpty() && e.maximum && *e.maximum >= 0;
}

} // namespace

// The detail only feeds what(); the text for the user is put together in description() from the
// case, code, folder and name.
LocalAssessmentLists::StorageError::StorageError(Case kind, const std::string& detail, int code, QString folder,
                                                 QString name)
    : std::runtime_error(detail.empty() ? "saved lists: storage error" : "saved lists: " + detail), kind_(kind),
      code_(code), folder_(std::move(folder)), name_(std::move(name))
{
}

QString LocalAssessmentLists::StorageError::description() const
{
    switch (kind_) {
    case Case::invalidList: return QStringLiteral("Geef de lijst een naam en voeg minstens één geldige rij toe.");
    case Case::emptyName: return QStringLiteral("Geef de lijst een naam.");
    case Case::unreadableLibrary: return QStringLiteral("De opgeslagen lijsten konden niet worden gelezen.");
    case Case::libraryBusy:
        return QStringLiteral("De opgeslagen lijsten zijn in gebruik in een ander venster. Probeer het zo opnieuw.");
    case Case::fileAccess: {
        // A full disk is tested first and has a message of its own, without folder or file name.
        if (files::isOutOfSpace(code_))
            return files::outOfSpaceDescription(QStringLiteral("de opgeslagen lijsten"));
        QString reason;
        // Code 0 means that no errno is known, so no reason is added to the sentence.
        switch (code_ ? files::writeFailureOf(code_) : files::WriteFailure::other) {
        case files::WriteFailure::notPermitted:
            reason = QStringLiteral(", omdat Zervikon niet mag schrijven in de map “%1”").arg(text::shownName(QDir::toNativeSeparators(folder_)));
            break;
        case files::WriteFailure::isFolder:
            reason = QStringLiteral(", omdat er een map staat op de plek van “%1”").arg(text::shownName(name_));
            break;
        case files::WriteFailure::noFolder:
            // The reason is given only if a file is found where a folder should be; otherwise it
            // stays empty and just the system's reason follows.
            if (const QString standing = files::fileInPlaceOfFolder(folder_); !standing.isEmpty())
                reason = QStringLiteral(", omdat “%1” een bestand is en geen map").arg(text::shownName(QDir::toNativeSeparators(standing)));
            break;
        default: break;
        }
        return QStringLiteral("De opgeslagen lijsten konden niet worden bewaard%1.").arg(reason) + files::systemReason(code_);
    }
    }
    return {};
}

LocalAssessmentLists::LocalAssessmentLists(QString folder, std::chrono::milliseconds lockWait)
    : folder_(std::move(folder)), lockWait_(lockWait)
{
}

QString LocalAssessmentLists::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Beoordelingslijsten");
}

QString LocalAssessmentLists::libraryPath(ManualAssessmentEntryKind kind) const
{
    // The lock path is derived from this one, so the two kinds lock independently of each other.
    return folder_ + (kind == ManualAssessmentEntryKind::students ? QStringLiteral("/leerlingen.json")
                                                                   : QStringLiteral("/opgaven.json"));
}

QList<SavedAssessmentList> LocalAssessmentLists::load(ManualAssessmentEntryKind kind) const
{
    return read(kind, libraryPath(kind));
}

void LocalAssessmentLists::update(ManualAssessmentEntryKind kind,
                                  const std::function<bool(QList<SavedAssessmentList>&)>& change) const
{
    const QString path = libraryPath(kind);
    // The lock file lives in this folder, so the folder has to exist before locking.
    makeFolder(folder_);
    QLockFile lock(lockPath(kind));
    lock.setStaleLockTime(0); // only a lock of a process that is gone is taken over
    // Waits 3000 ms by default. The lock is held until this method returns or throws, so no other
    // update() can write between the read and the write below.
    if (!lock.tryLock(int(lockWait_.count()))) {
        // This error means that someone else holds the lock; the other errors concern the lock
        // file itself.
        if (lock.error() == QLockFile::LockFailedError)
            fail(StorageError::Case::libraryBusy);
        // The lock file tells no errno: a refusal, or a disk without room for its few bytes.
        struct statvfs disk {};
        const int code = lock.error() == QLockFile::PermissionError ? EACCES
                         : ::statvfs(QFile::encodeName(folder_).constData(), &disk) == 0 && disk.f_bavail == 0 ? ENOSPC
                                                                                                                  : 0;
        failWriting(folder_, QFileInfo(lockPath(kind)).fileName(), code, QStringLiteral("cannot lock ") + lockPath(kind));
    }
    // Read under the lock: a file that does not decode throws here and is left as it is.
    QList<SavedAssessmentList> lists = read(kind, path);
    // When the callback reports no change, the file is left untouched.
    if (!change(lists))
        return;
    QJsonArray array;
    for (const auto& list : std::as_const(lists))
        array.append(encoded(list));
    try {
        files::writeAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
    } catch (const files::FileError& e) {
        // Callers then have one exception type to handle, with the errno kept for the description.
        failWriting(folder_, QFileInfo(path).fileName(), e.code(), QString::fromStdString(e.what()));
    }
}

void LocalAssessmentLists::store(const SavedAssessmentList& list) const
{
    // A copy, so the caller's list keeps its name as typed. Only the list's name is trimmed; the
    // entries are stored as given.
    SavedAssessmentList stored = list;
    stored.name = list.name.trimmed();
    if (stored.name.isEmpty() || stored.entries.isEmpty())
        fail(StorageError::Case::invalidList);
    // One invalid entry refuses the whole list; none are skipped.
    for (const auto& e : std::as_const(stored.entries))
        if (!isValid(e, stored.kind))
            fail(StorageError::Case::invalidList);
    update(stored.kind, [&](QList<SavedAssessmentList>& lists) {
        for (auto& l : lists)
            if (l.id == stored.id) {
                // Replacing in place keeps the list's position in the file, and so in what load()
                // returns.
                l = stored;
                return true;
            }
        lists.append(stored);
        return true;
    });
}

void LocalAssessmentLists::rename(const QUuid& id, ManualAssessmentEntryKind kind, const QString& name) const
{
    // Trimmed before both the empty check and the comparison, so " 3A " for a list called "3A"
    // counts as the same name and writes nothing.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        fail(StorageError::Case::emptyName);
    update(kind, [&](QList<SavedAssessmentList>& lists) {
        for (auto& l : lists)
            if (l.id == id) {
                if (l.name == trimmed)
                    return false;
                l.name = trimmed;
                return true;
            }
        return false;
    });
}

void LocalAssessmentLists::remove(const QUuid& id, ManualAssessmentEntryKind kind) const
{
    update(kind, [&](QList<SavedAssessmentList>& lists) {
        for (qsizetype i = 0; i < lists.size(); ++i)
            if (lists[i].id == id) {
                // Returning at once keeps the loop from running on with shifted indexes; ids are
                // unique, so there is no second match to find.
                lists.removeAt(i);
                return true;
            }
        return false;
    });
}

} // namespace zv
