#include "Platform/Files/AtomicFile.h"

#include "Platform/Files/FileNames.h"
#include "Platform/Text/ShownText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zv::files {

namespace {

// What waits in memory before it goes to the file: the project's encoder hands over small pieces.
constexpr qsizetype bufferBytes = qsizetype(1) << 20;

QString systemText(int code) { return qt_error_string(code); }

// The file a path names, links followed (as far as 128 deep; a longer chain is written over).
QByteArray resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    if (!info.isSymLink())
        return QFile::encodeName(path);
    int depth = 128;
    while (--depth && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return QFile::encodeName(depth > 0 ? info.filePath() : path);
}

std::atomic<bool> unnamedAllowed{true};
std::function<void()> beforeRename;

// The writer's temporary files are ".NAME.zervikon-tmp-" and six letters: hidden, and unlike any
// name a person gives a file, so that what a killed write left can be told from the user's own
// files. The name is cut where the whole would not fit.
constexpr char temporaryMark[] = ".zervikon-tmp-";
constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype randomLetters = 6;

QByteArray temporaryPrefix(const QByteArray& name)
{
    const qsizetype room = NAME_MAX - 1 - qsizetype(sizeof temporaryMark - 1) - randomLetters;
    return '.' + name.left(room) + temporaryMark;
}

QByteArray randomTemporaryName(const QByteArray& prefix)
{
    QByteArray name = prefix;
    for (qsizetype i = 0; i < randomLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// A name of the writer's pattern, of whichever file: ".", at least one letter of a name, the mark
// and the six letters.
bool isTemporaryName(const char* entry)
{
    constexpr size_t mark = sizeof temporaryMark - 1;
    const size_t length = std::strlen(entry);
    if (length < 2 + mark + randomLetters || entry[0] != '.')
        return false;
    const char* tail = entry + length - randomLetters - mark;
    return std::memcmp(tail, temporaryMark, mark) == 0 && std::strspn(tail + mark, letters) == size_t(randomLetters);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary files that killed writes of any file left in `folder` (a killed Save As
// leaves one of a name that may never be written again). A writer holds an exclusive flock on its
// temporary file for as long as the file has a name (an unnamed one from before its name exists, a
// named one from a moment after its creation: such a writer finds its name gone and makes another),
// so a file whose lock can be taken is no one's. Only regular files of this user with one name go.
void removeStaleTemporaries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1
            && opened.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The descriptor's path in /proc, by which an unnamed file is given a name.
QByteArray descriptorPath(int fd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

} // namespace

void setUnnamedTemporaryFilesForTesting(bool allowed) { unnamedAllowed = allowed; }
void setBeforeRenameForTesting(std::function<void()> call) { beforeRename = std::move(call); }

bool isOutOfSpace(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

QString outOfSpaceDescription(const QString& what)
{
    return QStringLiteral("Er is niet genoeg ruimte op de schijf om %1 te bewaren.").arg(what);
}

QString outOfSpaceDescriptionOfFile(const QString& path)
{
    return outOfSpaceDescription(QStringLiteral("“%1”").arg(text::shownFileName(path)));
}

WriteFailure writeFailureOf(int code)
{
    if (isOutOfSpace(code))
        return WriteFailure::outOfSpace;
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS: return WriteFailure::notPermitted;
    case EISDIR: return WriteFailure::isFolder;
    case ENOENT:
    case ENOTDIR: return WriteFailure::noFolder;
    case EBUSY:
    case ETXTBSY: return WriteFailure::busy;
    case EEXIST: return WriteFailure::taken;
    case ENAMETOOLONG: return WriteFailure::nameTooLong;
    default: return WriteFailure::other;
    }
}

WriteFailure writeFailureOf(const QString& path, int code)
{
    const WriteFailure byCode = writeFailureOf(code);
    const bool refused = code == EACCES || code == EPERM;
    if (refused && isWriteProtected(path))
        return WriteFailure::readOnlyFile;
    // Only a name that nothing has yet: one taken by another user's file in a sticky folder is a
    // refusal of that file.
    struct stat standing {};
    const bool free = ::lstat(QFile::encodeName(path).constData(), &standing) != 0 && errno == ENOENT;
    const bool maybeName = refused || code == EINVAL || code == EILSEQ || code == ENOENT;
    if (free && maybeName && folderRefusesName(path))
        return WriteFailure::nameNotAllowed;
    return byCode;
}

QString systemReason(int code)
{
    return code == 0 ? QString() : QStringLiteral(" (Systeemmelding: %1)").arg(systemText(code));
}

QString fileInPlaceOfFolder(const QString& folder)
{
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());;) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0)
            return S_ISDIR(st.st_mode) ? QString() : at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return {};
        at = parent;
    }
}

QString writeFailureDescription(const QString& path, int code)
{
    const QFileInfo info(path);
    const QString file = QStringLiteral("Het bestand “%1”").arg(text::shownName(info.fileName()));
    const QString folder = QStringLiteral("“%1”").arg(text::shownName(QDir::toNativeSeparators(info.absolutePath())));
    QString text;
    switch (writeFailureOf(path, code)) {
    case WriteFailure::outOfSpace: return outOfSpaceDescriptionOfFile(path);
    case WriteFailure::readOnlyFile:
        text = QStringLiteral("%1 kan niet worden bewaard, omdat het alleen-lezen is. Bewaar het onder een andere naam of "
                              "maak het bestand eerst schrijfbaar.")
                   .arg(file);
        break;
    case WriteFailure::nameNotAllowed:
        text = QStringLiteral("%1 kan niet worden bewaard, omdat de map %2 deze naam niet toestaat. Kies een andere naam, "
                              "bijvoorbeeld zonder tekens als ? * : \" < > | of \\.")
                   .arg(file, folder);
        break;
    case WriteFailure::notPermitted:
        text = QStringLiteral("%1 kan niet worden bewaard in de map %2. Kies een andere map of controleer of je er mag "
                              "schrijven.")
                   .arg(file, folder);
        break;
    case WriteFailure::isFolder:
        text = QStringLiteral("%1 kan niet worden bewaard, omdat er in de map %2 al een map met die naam staat. Kies een "
                              "andere naam.")
                   .arg(file, folder);
        break;
    case WriteFailure::noFolder:
        if (const QString standing = fileInPlaceOfFolder(info.absolutePath()); !standing.isEmpty())
            text = QStringLiteral("%1 kan niet worden bewaard, omdat “%2” een bestand is en geen map. Kies een andere map.")
                       .arg(file, text::shownName(QDir::toNativeSeparators(standing)));
        else if (info.absoluteDir().exists())
            text = QStringLiteral("%1 kan niet worden bewaard in de map %2. Probeer het opnieuw of kies een andere map.")
                       .arg(file, folder);
        else
            text = QStringLiteral("%1 kan niet worden bewaard, omdat de map %2 niet bestaat. Kies een andere map.")
                       .arg(file, folder);
        break;
    case WriteFailure::busy:
        text = QStringLiteral("%1 kan nu niet worden bewaard, omdat het in gebruik is. Sluit het programma dat het gebruikt "
                              "en probeer het opnieuw.")
                   .arg(file);
        break;
    case WriteFailure::taken:
        text = QStringLiteral("%1 kan niet worden bewaard, omdat er in de map %2 intussen een bestand met die naam staat. "
                              "Probeer het opnieuw.")
                   .arg(file, folder);
        break;
    case WriteFailure::nameTooLong:
        text = QStringLiteral("%1 kan niet worden bewaard, omdat de naam te lang is. Kies een kortere naam.").arg(file);
        break;
    case WriteFailure::other:
        text = QStringLiteral("%1 kan niet worden bewaard in de map %2. Probeer het opnieuw of kies een andere map.")
                   .arg(file, folder);
        break;
    }
    return text + systemReason(code);
}

AtomicWriter::AtomicWriter(const QString& path) : path_(path), target_(resolvedTarget(path))
{
    struct stat existing {};
    const bool exists = ::stat(target_.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail("a folder", EISDIR);
    if (exists && ::access(target_.constData(), W_OK) != 0)
        fail("the file may not be written", errno);
    if (exists && isWriteProtected(QFile::decodeName(target_)))
        fail("the file is read-only", EACCES);
    // A sibling of the file, so that the rename stays on its file system.
    const qsizetype slash = target_.lastIndexOf('/');
    folder_ = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target_.left(slash);
    prefix_ = temporaryPrefix(target_.mid(slash + 1));
    removeStaleTemporaries(folder_);
    // Until it takes the permissions of the file it replaces, no one else may read it.
    const mode_t mode = exists ? 0600 : 0666;
    // Unnamed until the commit, where the file system and /proc allow it: a write that is killed
    // leaves nothing.
    if (unnamedAllowed)
        fd_ = ::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
        struct stat opened {}, linked {};
        if (::fstat(fd_, &opened) != 0 || ::stat(descriptorPath(fd_).constData(), &linked) != 0
            || !sameFile(opened, linked)) {
            ::close(fd_);
            fd_ = -1;
        } else {
            ::flock(fd_, LOCK_EX);
        }
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == 100)
            fail("cannot create a temporary file", EEXIST);
        const QByteArray name = folder_ + '/' + randomTemporaryName(prefix_);
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) {
            if (errno != EEXIST)
                fail("cannot create a temporary file", errno);
            continue;
        }
        temporary_ = name;
        // Another write's clean-up may have taken the file in the moment before the lock.
        struct stat opened {}, named {};
        if (::flock(fd_, LOCK_EX) == 0
            && (::fstat(fd_, &opened) != 0 || ::lstat(name.constData(), &named) != 0 || !sameFile(opened, named))) {
            ::close(fd_);
            fd_ = -1;
            temporary_.clear();
        }
    }
    if (exists)
        ::fchmod(fd_, existing.st_mode & 0777);
}

AtomicWriter::~AtomicWriter() { discard(); }

void AtomicWriter::discard()
{
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

void AtomicWriter::fail(const char* step, int code)
{
    discard();
    throw FileError(("cannot write " + path_ + ": " + QLatin1String(step) + ": " + systemText(code)).toStdString(), code);
}

void AtomicWriter::write(const char* data, qsizetype n)
{
    if (fd_ < 0)
        fail("not open", EBADF);
    if (buffer_.size() + n > bufferBytes)
        flush();
    if (n >= bufferBytes) {
        writeOut(data, n);
        return;
    }
    buffer_.append(data, n);
}

void AtomicWriter::flush()
{
    if (buffer_.isEmpty())
        return;
    writeOut(buffer_.constData(), buffer_.size());
    buffer_.resize(0);
}

void AtomicWriter::writeOut(const char* data, qsizetype n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd_, data, size_t(n));
        if (done < 0 && errno == EINTR)
            continue;
        // The file was made, so its name and folder were taken: a write that a FUSE file system
        // refuses with EPERM is a FAT stick (fusefat) that has no free cluster left.
        if (done < 0) {
            const int error = errno;
            struct statfs fs {};
            constexpr long fuseMagic = 0x65735546;
            fail("write", error == EPERM && ::fstatfs(fd_, &fs) == 0 && long(fs.f_type) == fuseMagic ? ENOSPC : error);
        }
        if (done == 0)
            fail("write", EIO);
        data += done;
        n -= done;
        written_ += done;
    }
}

int syncData(int fd)
{
    int rc = -1;
    do
        rc = ::fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
}

void AtomicWriter::commit()
{
    if (fd_ < 0)
        fail("not open", EBADF);
    flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail("fstat", errno);
    if (st.st_size != written_)
        fail("the file is shorter than what was written", EIO);
    // The bytes are on the disk before the name points at them.
    if (const int error = syncData(fd_))
        fail("sync", error);
    for (int attempt = 0; temporary_.isEmpty(); ++attempt) {
        const QByteArray name = folder_ + '/' + randomTemporaryName(prefix_);
        if (::linkat(AT_FDCWD, descriptorPath(fd_).constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            temporary_ = name;
        else if (errno != EEXIST || attempt == 100)
            fail("link", errno);
    }
    // The descriptor written through is closed, and its failure heard, before the rename; a
    // duplicate keeps the lock until the name is the file's.
    const int written = fd_;
    fd_ = ::fcntl(written, F_DUPFD_CLOEXEC, 0);
    const int duplicateError = errno;
    const int closed = ::close(written);
    const int closeError = errno;
    if (fd_ < 0)
        fail("dup", duplicateError);
    if (closed != 0 && closeError != EINTR)
        fail("close", closeError);
    if (beforeRename)
        beforeRename();
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        fail("rename", errno);
    temporary_.clear();
    ::close(fd_);
    fd_ = -1;
    buffer_ = QByteArray();
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    AtomicWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

QByteArray readWhole(const QString& path, qsizetype padding) { return readWhole(path, {}, padding); }

QByteArray readWhole(const QString& path, const std::function<void(double)>& progress, qsizetype padding)
{
    QFile file(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int code = errno;
        throw FileError(("cannot read " + path + ": " + systemText(code)).toStdString(), code);
    }
    if (!S_ISREG(st.st_mode))
        throw FileError(("not a regular file: " + path).toStdString(), S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (!file.open(QIODevice::ReadOnly)) {
        // QFile keeps no error number: the open is tried once more for it.
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const int code = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString(), code);
    }
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size + padding);
    bytes.resize(size);
    // Pieces only matter for the progress; without it one read asks for the rest.
    const qint64 piece = progress ? qint64(8) << 20 : size;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, std::min(piece, size - done));
        if (n <= 0)
            throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString());
        done += n;
        if (progress)
            progress(double(done) / double(size));
    }
    return bytes;
}

} // namespace zv::files
