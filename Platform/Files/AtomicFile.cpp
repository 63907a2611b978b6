#include "Platform/Files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

bool isOutOfSpace(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

QString outOfSpaceDescription(const QString& what)
{
    return QStringLiteral("Er is niet genoeg ruimte op de schijf om %1 te bewaren.").arg(what);
}

QString outOfSpaceDescriptionOfFile(const QString& path)
{
    return outOfSpaceDescription(QStringLiteral("“%1”").arg(QFileInfo(path).fileName()));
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

QString systemReason(int code)
{
    return code == 0 ? QString() : QStringLiteral(" (Systeemmelding: %1)").arg(systemText(code));
}

QString writeFailureDescription(const QString& path, int code)
{
    const QFileInfo info(path);
    const QString file = QStringLiteral("Het bestand “%1”").arg(info.fileName());
    const QString folder = QStringLiteral("“%1”").arg(QDir::toNativeSeparators(info.absolutePath()));
    QString text;
    switch (writeFailureOf(code)) {
    case WriteFailure::outOfSpace: return outOfSpaceDescriptionOfFile(path);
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
        text = QStringLiteral("%1 kan niet worden bewaard, omdat de map %2 niet bestaat. Kies een andere map.").arg(file, folder);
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
    // A sibling of the file, so that the rename stays on its file system. Until it takes the
    // permissions of the file it replaces, no one else may read it.
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QByteArray name = target_ + '.';
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd_ >= 0)
            temporary_ = name;
        else if (errno != EEXIST || attempt == 100)
            fail("cannot create a temporary file", errno);
    }
    if (exists)
        ::fchmod(fd_, existing.st_mode & 0777);
}

AtomicWriter::~AtomicWriter() { discard(); }

void AtomicWriter::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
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
        if (done < 0)
            fail("write", errno);
        if (done == 0)
            fail("write", EIO);
        data += done;
        n -= done;
        written_ += done;
    }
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
    // The bytes are on the disk before the name points at them. A file system that cannot sync
    // says so with EINVAL; its data goes out as it would have.
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail("sync", errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR)
        fail("close", errno);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        fail("rename", errno);
    temporary_.clear();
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
    if (!QFileInfo(path).isFile())
        throw FileError(("not a regular file: " + path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString());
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
