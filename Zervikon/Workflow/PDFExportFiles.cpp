#include "Zervikon/Workflow/PDFExportFiles.h"

#include "Platform/Crypto/Digest.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Text/ShownText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <future>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace zv::PDFExportFiles {

namespace {

QString quoted(const QString& name) { return QStringLiteral("“%1”").arg(text::shownName(name)); }

// The file `name` could not be written into the chosen `folder` (or moved there).
[[noreturn]] void failFile(const QString& folder, const QString& name, int error)
{
    throw ExportFileError(files::writeFailureDescription(QDir(folder).filePath(name), error));
}

// The chosen folder is missing or cannot be listed.
[[noreturn]] void failListing(const QString& folder, int error)
{
    const QString shown = quoted(QDir::toNativeSeparators(folder));
    const QString standing = files::fileInPlaceOfFolder(folder);
    const QString text =
        files::writeFailureOf(error) != files::WriteFailure::noFolder
            ? QStringLiteral("De map %1 kan niet worden gelezen. Kies een andere map of controleer of je hem mag openen.")
                  .arg(shown)
        : !standing.isEmpty()
            ? QStringLiteral("%1 is een bestand en geen map. Kies een andere map.").arg(quoted(QDir::toNativeSeparators(standing)))
            : QStringLiteral("De map %1 bestaat niet. Kies een andere map.").arg(shown);
    throw ExportFileError(text + files::systemReason(error));
}

// Nothing can be written into the chosen folder: its staging folder cannot be made.
[[noreturn]] void failFolder(const QString& folder, int error)
{
    const QString shown = quoted(QDir::toNativeSeparators(folder));
    QString text;
    switch (files::writeFailureOf(error)) {
    case files::WriteFailure::outOfSpace:
        throw ExportFileError(
            files::outOfSpaceDescription(QStringLiteral("de pdf-bestanden in %1").arg(quoted(QFileInfo(folder).fileName()))));
    case files::WriteFailure::noFolder: failListing(folder, error);
    case files::WriteFailure::notPermitted:
        text = QStringLiteral("De pdf-bestanden kunnen niet in de map %1 worden bewaard. Kies een andere map of controleer "
                              "of je er mag schrijven.")
                   .arg(shown);
        break;
    default:
        text = QStringLiteral("De pdf-bestanden kunnen niet in de map %1 worden bewaard. Probeer het opnieuw of kies een "
                              "andere map.")
                   .arg(shown);
        break;
    }
    throw ExportFileError(text + files::systemReason(error));
}

// What a name on a USB stick (FAT, exFAT) may not hold, besides the controls; "/" nowhere.
bool isSplitCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'/': case u':': case u'?': case u'*': case u'"': case u'<': case u'>': case u'|': case u'\\':
        return true;
    default:
        return c.category() == QChar::Other_Control;
    }
}

// The longest prefix of whole characters (code points, surrogate pairs kept together) whose
// UTF-8 form holds at most `limit` bytes.
QString cutToUtf8Bytes(const QString& text, qsizetype limit)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + size > limit)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

void removeTree(const QString& path) { QDir(path).removeRecursively(); }

// An export's staging folder: ".zervikon-export-" and a UUID. The export holds an exclusive flock on
// it for as long as it is there; one whose lock can be taken is what a killed export left.
const QString stagingMark = QStringLiteral(".zervikon-export-");

bool isStagingName(const QString& name)
{
    return name.startsWith(stagingMark) && name.size() == stagingMark.size() + 36
           && !QUuid::fromString(QStringView(name).mid(stagingMark.size())).isNull();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::function<void(MoveStep, const QString&)>& moveStep()
{
    static std::function<void(MoveStep, const QString&)> step;
    return step;
}

// The record of an export in its staging folder ("moves"): a first line, one line "file SIZE
// SHA256 NAME" per staged file and "ready", on disk with the files before the first move; then,
// before the first name is claimed by an empty file of the export's, a line "claim NAME" for that
// name and each one after it. A record without "ready" is of an export that moved nothing.
const char* const recordName = "moves";
constexpr qint64 recordLimit = 1 << 20;

// The digest of the regular file `name` in the folder `at` when it has `size` bytes; empty otherwise.
QByteArray digestIfSized(int at, const QByteArray& name, qint64 size)
{
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat st {};
    try {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && qint64(st.st_size) == size) {
            crypto::Digest hash(crypto::Digest::Algorithm::sha256);
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            ssize_t n = 0;
            while ((n = ::read(fd, chunk.data(), size_t(chunk.size()))) > 0 || (n < 0 && errno == EINTR))
                if (n > 0)
                    hash.add(QByteArrayView(chunk.constData(), n));
            if (n == 0)
                out = hash.result().toHex();
        }
    } catch (const std::exception&) {
        out.clear(); // no digest: the file stays
    }
    ::close(fd);
    return out;
}

// What a killed export recorded in its staging folder `staging` (inside the chosen folder `at`):
// one that had moved every file stays as it is; any other is undone. Its own files go (those
// still as it wrote them) and so do the empty files by which it claimed names; anything else
// under those names stays.
void settleKilledExport(int at, int staging)
{
    const int fd = ::openat(staging, recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    QByteArray record;
    char buffer[65536];
    for (ssize_t n; record.size() < recordLimit && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0)
            record.append(buffer, n);
    ::close(fd);
    struct Entry {
        QByteArray name;
        qint64 size = 0;
        QByteArray digest;
    };
    QList<Entry> entries;
    QSet<QByteArray> claimed;
    bool ready = false;
    for (const QByteArray& line : record.split('\n')) {
        if (line == "ready") {
            ready = true;
        } else if (line.startsWith("file ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 4)
                continue;
            const qsizetype nameAt = 5 + parts[1].size() + 1 + parts[2].size() + 1;
            entries.append({line.mid(nameAt), parts[1].toLongLong(), parts[2]});
        } else if (line.startsWith("claim ")) {
            claimed.insert(line.mid(6));
        }
    }
    if (!ready)
        return; // nothing was moved yet
    const auto staged = [staging](const QByteArray& name) {
        struct stat st {};
        return ::fstatat(staging, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (std::none_of(entries.cbegin(), entries.cend(), [&](const Entry& e) { return staged(e.name); }))
        return; // every file reached the folder: the export was done
    for (const Entry& e : entries) {
        if (e.name.isEmpty() || e.name.contains('/'))
            continue;
        struct stat st {};
        if (::fstatat(at, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool placeholder = st.st_size == 0 && claimed.contains(e.name) && st.st_uid == ::geteuid();
        if (placeholder || (st.st_size == e.size && digestIfSized(at, e.name, e.size) == e.digest))
            ::unlinkat(at, e.name.constData(), 0);
    }
}

// Removes the staging folders of killed exports into `folder` with the files in them; a folder
// holding anything else stays.
void removeAbandonedStaging(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isStagingName(QFile::decodeName(entry->d_name)))
            continue;
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && opened.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) {
            settleKilledExport(at, fd);
            if (DIR* files = ::fdopendir(::dup(fd))) {
                while (const dirent* file = ::readdir(files))
                    ::unlinkat(fd, file->d_name, 0);
                ::closedir(files);
            }
            ::unlinkat(at, entry->d_name, AT_REMOVEDIR);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// The staging folder of one export, locked while it lives and removed with it.
class StagingFolder {
public:
    // Throws ExportFileError.
    explicit StagingFolder(const QString& folder)
    {
        for (int attempt = 0;; ++attempt) {
            path_ = QDir(folder).filePath(stagingMark + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            const QByteArray native = QFile::encodeName(path_);
            const bool made = ::mkdir(native.constData(), 0777) == 0;
            if (made)
                fd_ = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0) {
                const int error = errno;
                if (made)
                    ::rmdir(native.constData());
                path_.clear();
                failFolder(folder, error);
            }
            // Another export's clean-up may have taken the new folder in the moment before the lock.
            const bool locked = ::flock(fd_, LOCK_EX) == 0;
            struct stat opened {}, named {};
            if (!locked || attempt == 100
                || (::fstat(fd_, &opened) == 0 && ::lstat(native.constData(), &named) == 0 && sameFile(opened, named)))
                return;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StagingFolder()
    {
        if (record_ >= 0)
            ::close(record_);
        if (!path_.isEmpty())
            removeTree(path_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }
    // Starts the record with the staged files (name, size, digest), ending it "ready", and hands
    // back a descriptor of it for its sync (the caller's to close); -1 with errno on failure.
    int writeRecord(const QList<std::tuple<QString, qint64, QByteArray>>& files)
    {
        QByteArray text = "zervikon-export 1\n";
        for (const auto& [name, size, digest] : files)
            text += "file " + QByteArray::number(size) + ' ' + digest + ' ' + name.toUtf8() + '\n';
        text += "ready\n";
        record_ = ::openat(fd_, recordName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (record_ < 0)
            return -1;
        if (const int error = append(text)) {
            errno = error;
            return -1;
        }
        return ::fcntl(record_, F_DUPFD_CLOEXEC, 0);
    }
    // Notes in the record that `names` are about to be claimed, on disk before it returns; 0 or
    // errno.
    int noteClaims(const QStringList& names)
    {
        QByteArray text;
        for (const QString& name : names)
            text += "claim " + name.toUtf8() + '\n';
        if (const int error = append(text))
            return error;
        return files::syncData(record_);
    }

private:
    // Adds `text` to the record; 0 or errno.
    int append(const QByteArray& text)
    {
        const char* p = text.constData();
        qsizetype left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(record_, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            p += n;
            left -= n;
        }
        return 0;
    }

    QString path_;
    int fd_ = -1;
    int record_ = -1;
};

// Makes the new file `name` in the staging folder; -1 with errno when it cannot be made.
int createStaged(const StagingFolder& staging, const QString& name)
{
    return ::open(QFile::encodeName(staging.filePath(name)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The name in plain ASCII, for a file system that refuses other letters in names (FAT through
// fusefat): accents dropped, dashes as "-", anything else as "_"; with " (2)", " (3)" … before the
// extension while it is taken. Adds it to `taken`.
QString asciiExportName(const QString& name, QSet<QString>& taken)
{
    QString stem;
    for (const char32_t c : QStringView(name).chopped(4).toString().normalized(QString::NormalizationForm_KD).toUcs4()) {
        if (c < 0x80)
            stem += QChar(char16_t(c));
        else if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        else
            stem += QChar::category(c) == QChar::Punctuation_Dash ? u'-' : u'_';
    }
    QString ascii = stem + QStringLiteral(".pdf");
    for (qint64 counter = 2; taken.contains(normalizedName(ascii)); ++counter)
        ascii = QStringLiteral("%1 (%2).pdf").arg(stem).arg(counter);
    taken.insert(normalizedName(ascii));
    return ascii;
}

// Writes the bytes into the new staged file `fd`, which stays open, and returns their SHA-256 (in
// hex), each piece digested as it goes out. The folder is private to this export and removed on
// failure, so the file needs no atomic replacement. Failures close `fd` and are told about the file
// `name` in the chosen `folder`.
QByteArray writeStaged(int fd, const QString& folder, const QString& name, const QByteArray& bytes)
{
    constexpr qsizetype piece = qsizetype(256) << 10;
    try {
        crypto::Digest digest(crypto::Digest::Algorithm::sha256);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype size = std::min(piece, bytes.size() - at);
            digest.add(QByteArrayView(bytes.constData() + at, size));
            for (qsizetype done = 0; done < size;) {
                const ssize_t n = ::write(fd, bytes.constData() + at + done, size_t(size - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    failFile(folder, name, n < 0 ? errno : EIO);
                done += n;
            }
            at += size;
        }
        return digest.result().toHex();
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Files written to the staging folder reach the disk on a thread of their own while the next file
// is built, and the record beside the last ones; all of it is on disk before anything is moved
// into the chosen folder.
class StagedSync {
public:
    // `folder`: the chosen folder, which failures name.
    explicit StagedSync(QString folder) : folder_(std::move(folder)) {}
    ~StagedSync() { wait(); }
    // `name`: the staged file's; empty for the record.
    void add(int fd, QString name)
    {
        entries_.push_back({std::async(std::launch::async, [fd] { return files::syncData(fd); }), fd, std::move(name)});
    }
    // Throws the first failure.
    void finish()
    {
        std::optional<std::pair<QString, int>> failure;
        for (Entry& e : entries_) {
            const int error = e.result.get();
            if (::close(e.fd) != 0 && !failure)
                failure = std::pair{e.name, errno};
            if (error && !failure)
                failure = std::pair{e.name, error};
        }
        entries_.clear();
        if (!failure)
            return;
        if (failure->first.isEmpty())
            failFolder(folder_, failure->second);
        failFile(folder_, failure->first, failure->second);
    }

private:
    void wait()
    {
        for (Entry& e : entries_) {
            e.result.wait();
            ::close(e.fd);
        }
        entries_.clear();
    }
    struct Entry {
        std::future<int> result;
        int fd;
        QString name;
    };
    QString folder_;
    std::vector<Entry> entries_;
};

} // namespace

QString normalizedName(const QString& name)
{
    // Case folding only: accents and widths still count.
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString exportFileName(const QString& base, const QString& sourceName, QSet<QString>& taken)
{
    QString stem = QFileInfo(sourceName).fileName();
    if (stem.isEmpty())
        stem = sourceName;
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot >= 0 && stem.mid(dot + 1).compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
        stem.truncate(dot);
    QString cleaned;
    cleaned.reserve(stem.size());
    for (QChar c : stem)
        cleaned.append(isSplitCharacter(c) ? QChar(u'-') : c);
    const QString prefix = cutToUtf8Bytes(base + QStringLiteral(" \u2013 ") + cleaned, 230);
    QString name = prefix + QStringLiteral(".pdf");
    for (qint64 counter = 2; taken.contains(normalizedName(name)); ++counter)
        name = QStringLiteral("%1 (%2).pdf").arg(prefix).arg(counter);
    taken.insert(normalizedName(name));
    return name;
}

namespace {

// `beforeClaim` runs before the name is claimed by an empty file (where the file system has neither
// no-replace renames nor hard links) and may throw.
void moveInto(const QString& from, const QString& to, const std::function<void()>& beforeClaim)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    const QFileInfo target(to);
    if (error != EINVAL && error != ENOSYS)
        failFile(target.absolutePath(), target.fileName(), error);
    // A file system without no-replace renames: a hard link fails on an existing name as well.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOTSUP && linkError != ENOSYS)
        failFile(target.absolutePath(), target.fileName(), linkError);
    // Nor hard links (FAT and exFAT): the name is taken by an empty file made only where no entry
    // has it, and the file is renamed over that one while it is still the empty file made here.
    if (beforeClaim)
        beforeClaim();
    const int fd = ::open(b.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        failFile(target.absolutePath(), target.fileName(), errno);
    struct stat made {}, now {};
    const bool stated = ::fstat(fd, &made) == 0;
    ::close(fd);
    if (!stated || ::lstat(b.constData(), &now) != 0 || !sameFile(made, now) || !S_ISREG(now.st_mode) || now.st_size != 0)
        failFile(target.absolutePath(), target.fileName(), EEXIST);
    if (moveStep())
        moveStep()(MoveStep::claimed, target.fileName());
    if (::rename(a.constData(), b.constData()) != 0) {
        const int error = errno;
        ::unlink(b.constData());
        failFile(target.absolutePath(), target.fileName(), error);
    }
}

} // namespace

void moveWithoutReplacing(const QString& from, const QString& to) { moveInto(from, to, {}); }

void setMoveStepForTesting(std::function<void(MoveStep, const QString&)> step) { moveStep() = std::move(step); }

void save(const QList<Item>& items, const QString& filename, const QString& folder,
          const std::function<void(qsizetype, qsizetype)>& progress)
{
    QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        failListing(folder, ENOTDIR);
    removeAbandonedStaging(folder);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!dir.isReadable())
        failListing(folder, EACCES);
    QSet<QString> taken;
    for (const QString& entry : entries)
        taken.insert(normalizedName(entry));

    const QString base = QFileInfo(QFileInfo(filename).fileName()).completeBaseName();
    StagingFolder staging(folder);

    QStringList names;
    QList<std::tuple<QString, qint64, QByteArray>> recorded;
    {
        StagedSync sync(folder);
        for (const Item& item : items) {
            QString name = exportFileName(base, item.sourceName, taken);
            // One file's bytes at a time.
            const QByteArray bytes = item.build();
            int fd = createStaged(staging, name);
            if (fd < 0 && (errno == EPERM || errno == EILSEQ || errno == EINVAL) && !isAscii(name)) {
                name = asciiExportName(name, taken);
                fd = createStaged(staging, name);
            }
            if (fd < 0)
                failFile(folder, name, errno);
            const QByteArray digest = writeStaged(fd, folder, name, bytes);
            sync.add(fd, name);
            names.append(name);
            recorded.append({name, bytes.size(), digest});
            if (progress)
                progress(names.size(), items.size());
        }
        const int record = staging.writeRecord(recorded);
        if (record < 0)
            failFolder(folder, errno);
        sync.add(record, {});
        sync.finish();
    }

    QStringList moved;
    bool claimsNoted = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString target = dir.filePath(name);
        try {
            // Where names are claimed by empty files, this one's and the rest's are noted at once.
            moveInto(staging.filePath(name), target, [&] {
                if (std::exchange(claimsNoted, true))
                    return;
                if (const int error = staging.noteClaims(names.mid(i)))
                    failFile(folder, name, error);
            });
            if (moveStep())
                moveStep()(MoveStep::moved, name);
        } catch (...) {
            for (const QString& done : moved)
                QFile::remove(done);
            throw;
        }
        moved.append(target);
    }
}

} // namespace zv::PDFExportFiles
