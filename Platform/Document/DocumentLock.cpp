#include "Platform/Document/DocumentLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace documentlock {

// Enough for any lock file of the app; the rest of a longer one is not read.
constexpr qsizetype readLimit = 4096;
constexpr qsizetype fieldLimit = 200;

int openRetrying(const QByteArray& name, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = ::open(name.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// 0 when locked; otherwise -1 with errno (EWOULDBLOCK when someone else holds it).
int flockRetrying(int fd, int operation)
{
    int rc = -1;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
}

QByteArray readAll(int fd)
{
    QByteArray out(readLimit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + filled, size_t(out.size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    out.truncate(filled);
    return out;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, size_t(bytes.size() - written), off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Marks and embeddings that change the direction of the text after them: in a field they would turn
// the rest of the sentence that shows it around.
bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// One line's worth of text: no line breaks, other control characters or direction controls, not too long.
QString field(QString text)
{
    text.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
               isBidiControl(c);
    });
    return text.left(fieldLimit).trimmed();
}

bool sameHost(const DocumentLock::Owner& owner) { return owner.host == DocumentLock::thisProcess().host; }

// The lock file's process still runs: sure only on this computer; elsewhere it is taken to run.
bool isLive(const DocumentLock::Owner& owner)
{
    if (owner.host.isEmpty())
        return false;
    if (!sameHost(owner))
        return true;
    if (owner.pid <= 0)
        return false;
    return ::kill(pid_t(owner.pid), 0) == 0 || errno == EPERM;
}

bool isThisProcess(const DocumentLock::Owner& owner)
{
    return sameHost(owner) && owner.pid == qint64(QCoreApplication::applicationPid());
}

// The lock file that could not be opened for writing (a read-only folder, another user's file):
// its owner when someone holds it.
std::optional<DocumentLock::Owner> liveOwnerOf(const QByteArray& name)
{
    const int fd = openRetrying(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<DocumentLock::Owner> owner;
    if (flockRetrying(fd, LOCK_SH) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const DocumentLock::Owner written = DocumentLock::decode(readAll(fd));
        if (held || isLive(written))
            owner = written;
    }
    ::close(fd);
    return owner;
}

} // namespace documentlock

using namespace documentlock;

QString DocumentLock::lockPathFor(const QString& file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    const QFileInfo real(canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
    return real.absolutePath() + QStringLiteral("/.~lock.") + real.fileName() + QLatin1Char('#');
}

DocumentLock::Attempt DocumentLock::take(const QString& file)
{
    Attempt out;
    const QString path = lockPathFor(file);
    const QByteArray name = QFile::encodeName(path);
    // A lock file that its holder removes between our open and our flock is left for the new one.
    for (int round = 0; round < 3; ++round) {
        const int fd = openRetrying(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            out.heldBy = liveOwnerOf(name);
            break;
        }
        if (flockRetrying(fd, LOCK_EX) != 0) {
            const bool held = errno == EWOULDBLOCK;
            // Without flock on this file system, the lock file's process decides.
            const Owner written = decode(readAll(fd));
            if (held || isLive(written)) {
                ::close(fd);
                if (!isThisProcess(written))
                    out.heldBy = written;
                break;
            }
        }
        struct stat opened {}, atPath {};
        if (::fstat(fd, &opened) != 0 || ::stat(name.constData(), &atPath) != 0 || opened.st_dev != atPath.st_dev ||
            opened.st_ino != atPath.st_ino) {
            ::close(fd);
            continue;
        }
        // Readable for every user whatever the umask, so that another user's app sees who has the
        // file open; fails harmlessly on a lock file of someone else's.
        ::fchmod(fd, 0644);
        if (!writeAll(fd, encode(thisProcess()))) {
            ::unlink(name.constData());
            ::close(fd);
            break;
        }
        out.lock.reset(new DocumentLock(fd, path, quint64(opened.st_dev), quint64(opened.st_ino)));
        break;
    }
    return out;
}

std::optional<DocumentLock::Owner> DocumentLock::openElsewhere(const QString& file)
{
    std::optional<Owner> owner = liveOwnerOf(QFile::encodeName(lockPathFor(file)));
    if (owner && isThisProcess(*owner))
        owner.reset();
    return owner;
}

DocumentLock::DocumentLock(int descriptor, QString path, quint64 device, quint64 inode)
    : descriptor_(descriptor), path_(std::move(path)), device_(device), inode_(inode)
{
}

DocumentLock::~DocumentLock()
{
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_)
        ::unlink(name.constData());
    ::close(descriptor_);
}

DocumentLock::Owner DocumentLock::thisProcess()
{
    static const Owner fixed = [] {
        Owner o;
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
            o.user = QString::fromLocal8Bit(entry->pw_name);
        if (o.user.isEmpty())
            o.user = qEnvironmentVariable("USER");
        o.host = QSysInfo::machineHostName();
        return o;
    }();
    Owner o = fixed;
    o.pid = qint64(QCoreApplication::applicationPid());
    o.since = QDateTime::currentDateTimeUtc();
    return o;
}

QByteArray DocumentLock::encode(const Owner& owner)
{
    QByteArray out;
    out += "user=" + field(owner.user).toUtf8() + '\n';
    out += "host=" + field(owner.host).toUtf8() + '\n';
    out += "pid=" + QByteArray::number(owner.pid) + '\n';
    out += "time=" + owner.since.toUTC().toString(Qt::ISODate).toUtf8() + '\n';
    return out;
}

DocumentLock::Owner DocumentLock::decode(const QByteArray& bytes)
{
    Owner owner;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = field(QString::fromUtf8(line.mid(eq + 1)));
        if (key == "user")
            owner.user = value;
        else if (key == "host")
            owner.host = value;
        else if (key == "pid")
            owner.pid = value.toLongLong();
        else if (key == "time")
            owner.since = QDateTime::fromString(value, Qt::ISODate);
    }
    return owner;
}

} // namespace zv
