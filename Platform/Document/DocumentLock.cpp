#include "Platform/Document/DocumentLock.h"

#include "Platform/Text/ShownText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <utility>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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

// 0 when locked; otherwise -1 with errno (EWOULDBLOCK when someone else holds it and `wait` is off).
int flockRetrying(int fd, int operation, bool wait = false)
{
    int rc = -1;
    do
        rc = ::flock(fd, operation | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Waits until this process holds the exclusive flock of `fd` or `cancel` calls the wait off (-1
// with ECANCELED); -1 with errno when flock fails otherwise. Sleeps in poll(2): woken when the file
// is closed, changed or removed by anyone (its holder letting go, or dying), and by the cancel;
// besides that it looks once a second (a holder on another computer, no notifications).
int flockWaiting(int fd, const DocumentLock::WaitCancel* cancel)
{
    constexpr int slowest = 1000; // ms
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) {
        const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd);
        if (::inotify_add_watch(watch, opened.constData(), IN_CLOSE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            ::close(watch);
            watch = -1;
        }
    }
    int pause = slowest;
    int rc = -1;
    for (;;) {
        rc = flockRetrying(fd, LOCK_EX);
        if (rc == 0 || errno != EWOULDBLOCK)
            break;
        if (cancel && cancel->isCancelled()) {
            errno = ECANCELED;
            break;
        }
        pollfd wake[2] = {{watch, POLLIN, 0}, {cancel ? cancel->descriptor() : -1, POLLIN, 0}};
        const int n = ::poll(wake, 2, pause);
        if (n > 0 && (wake[0].revents & POLLIN)) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
            // A holder's close is told just before its flock goes: looked at again soon, then less often.
            pause = 1;
        } else {
            pause = std::min(pause * 4, slowest);
        }
    }
    const int error = errno;
    if (watch >= 0)
        ::close(watch);
    errno = error;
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

// One line's worth of text, not too long (never cut inside a surrogate pair).
QString field(const QString& text)
{
    QString out = DocumentLock::oneLine(text);
    if (out.size() > fieldLimit)
        out.truncate(out.at(fieldLimit - 1).isHighSurrogate() ? fieldLimit - 1 : fieldLimit);
    return out.trimmed();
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

// Who holds a lock file, as far as its lines tell: lines of an app on this computer that no longer
// runs name the one who left them, not the holder (who could not rewrite them), so then nobody.
DocumentLock::Owner holderFrom(const DocumentLock::Owner& written)
{
    if (!written.host.isEmpty() && sameHost(written) && !isLive(written))
        return {};
    return written;
}

// The lock files this process holds, by device and inode: a flock that one of them holds is not
// someone else's.
struct HeldHere {
    std::mutex mutex;
    QSet<std::pair<quint64, quint64>> files;
};
HeldHere& heldHere()
{
    static HeldHere held;
    return held;
}
bool isHeldHere(const struct stat& st)
{
    HeldHere& held = heldHere();
    const std::lock_guard guard(held.mutex);
    return held.files.contains({quint64(st.st_dev), quint64(st.st_ino)});
}

// A regular file with a single link: the only thing under the lock's name that is ever opened.
bool isPlainFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Opens the plain file seen at `name`; -1 with errno, EAGAIN when something else stands there now.
// Never waits: O_NONBLOCK, in case a FIFO took its place meanwhile.
int openSeen(const QByteArray& name, const struct stat& seen, int access)
{
    const int fd = openRetrying(name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isPlainFile(st) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// `fd` is still the file under `name`.
bool stillAt(const QByteArray& name, int fd)
{
    struct stat opened {}, atPath {};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
           opened.st_ino == atPath.st_ino;
}

// Who else has the lock file at `name` (another process holds its lock), without taking it.
std::optional<DocumentLock::Owner> ownerOf(const QByteArray& name)
{
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0 || !isPlainFile(seen))
        return std::nullopt; // no lock file, or nothing that is one
    const int fd = openSeen(name, seen, O_RDONLY);
    if (fd < 0) {
        // Another user's lock file that this user may not read: the file may be open elsewhere.
        if (errno == EACCES)
            return DocumentLock::Owner{};
        return std::nullopt;
    }
    std::optional<DocumentLock::Owner> owner;
    if (flockRetrying(fd, LOCK_SH) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const DocumentLock::Owner written = DocumentLock::decode(readAll(fd));
        if (held && !isHeldHere(seen))
            owner = holderFrom(written);
        else if (!held && isLive(written))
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
    const QString folder = real.absolutePath() + QLatin1Char('/');
    const QByteArray name = QFile::encodeName(real.fileName());
    if (name.size() + 8 <= NAME_MAX)
        return folder + QStringLiteral(".~lock.") + real.fileName() + QLatin1Char('#');
    // A name too long for the lock's prefix and suffix: its start, cut between characters, and a
    // digest of the whole name, so that every copy of the app finds the same lock file.
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
    qsizetype cut = NAME_MAX - 8 - 1 - digest.size();
    while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    return folder + QStringLiteral(".~lock.") + QFile::decodeName(name.left(cut)) + QLatin1Char('~') +
           QString::fromLatin1(digest) + QLatin1Char('#');
}

DocumentLock::Attempt DocumentLock::take(const QString& file, Wait wait, const WaitCancel* cancel)
{
    Attempt out;
    const QString path = lockPathFor(file);
    const QByteArray name = QFile::encodeName(path);
    // A lock file that its holder removes (or someone replaces) between our look and our flock is
    // looked at again.
    const auto unwanted = [&] { return wait == Wait::untilFree && cancel && cancel->isCancelled(); };
    for (int round = 0; round < 4 && !unwanted(); ++round) {
        struct stat seen {};
        int fd = openRetrying(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        const bool made = fd >= 0;
        if (made) {
            if (::fstat(fd, &seen) != 0) {
                ::unlink(name.constData());
                ::close(fd);
                break;
            }
        } else if (errno != EEXIST) {
            break; // no lock file can be made here (a read-only folder)
        } else {
            if (::lstat(name.constData(), &seen) != 0)
                continue; // gone meanwhile
            // A link to another file, a FIFO, a device, a socket, a folder: never opened.
            if (!isPlainFile(seen))
                break;
            const bool mine = seen.st_uid == ::geteuid();
            fd = openSeen(name, seen, mine ? O_RDWR : O_RDONLY);
            if (fd < 0 && mine && (errno == EACCES || errno == EROFS))
                fd = openSeen(name, seen, O_RDONLY);
            if (fd < 0) {
                if (errno == EAGAIN)
                    continue;
                // Another user's lock file that this user may not read: nothing tells whether
                // someone holds it, so the file may be open elsewhere.
                if (errno == EACCES)
                    out.heldBy = Owner{};
                break;
            }
        }
        const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        if ((wait == Wait::untilFree ? flockWaiting(fd, cancel) : flockRetrying(fd, LOCK_EX)) != 0) {
            if (errno == ECANCELED) {
                if (made && stillAt(name, fd))
                    ::unlink(name.constData());
                ::close(fd);
                break;
            }
            const bool held = errno == EWOULDBLOCK;
            // Without flock on this file system, the lock file's process decides.
            const Owner written = decode(readAll(fd));
            if (held || isLive(written)) {
                ::close(fd);
                if (held && isHeldHere(seen))
                    break;
                if (!isThisProcess(written)) {
                    out.heldBy = held ? holderFrom(written) : written;
                    out.canWait = held;
                }
                break;
            }
        }
        if (unwanted()) {
            // Nobody waits for it any more: left as it was found.
            if (made && stillAt(name, fd))
                ::unlink(name.constData());
            ::close(fd);
            break;
        }
        if (!stillAt(name, fd)) {
            ::close(fd);
            continue;
        }
        if (seen.st_uid != ::geteuid()) {
            // A stale lock file of another user: replaced by one of this user's where the folder
            // lets this user remove it; else (a folder with the sticky bit) the flock through this
            // read-only descriptor is the lock, and the lines stay those of the app that left them.
            const bool removed = ::unlink(name.constData()) == 0;
            if (removed || errno == ENOENT) {
                ::close(fd);
                continue;
            }
            const Owner left = decode(readAll(fd));
            out.lock.reset(new DocumentLock(fd, path, quint64(seen.st_dev), quint64(seen.st_ino), left, false));
            break;
        }
        if (!writable) {
            // This user's lock file that cannot be written (a read-only file system): held as it is.
            out.lock.reset(new DocumentLock(fd, path, quint64(seen.st_dev), quint64(seen.st_ino), decode(readAll(fd)), false));
            break;
        }
        // Readable for every user whatever the umask, so that another user's app sees who has the
        // file open.
        ::fchmod(fd, 0644);
        const Owner me = thisProcess();
        if (!writeAll(fd, encode(me))) {
            ::unlink(name.constData());
            ::close(fd);
            break;
        }
        out.lock.reset(new DocumentLock(fd, path, quint64(seen.st_dev), quint64(seen.st_ino), me, true));
        break;
    }
    return out;
}

std::optional<DocumentLock::Owner> DocumentLock::openElsewhere(const QString& file)
{
    std::optional<Owner> owner = ownerOf(QFile::encodeName(lockPathFor(file)));
    if (owner && isThisProcess(*owner))
        owner.reset();
    return owner;
}

DocumentLock::DocumentLock(int descriptor, QString path, quint64 device, quint64 inode, Owner owner, bool written)
    : descriptor_(descriptor), path_(std::move(path)), device_(device), inode_(inode), owner_(std::move(owner)),
      written_(written)
{
    HeldHere& held = heldHere();
    const std::lock_guard guard(held.mutex);
    held.files.insert({device_, inode_});
}

DocumentLock::~DocumentLock()
{
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (written_ && ::lstat(name.constData(), &st) == 0 && quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_)
        ::unlink(name.constData());
    {
        HeldHere& held = heldHere();
        const std::lock_guard guard(held.mutex);
        held.files.remove({device_, inode_});
    }
    ::close(descriptor_);
}

DocumentLock::WaitCancel::WaitCancel() : descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DocumentLock::WaitCancel::~WaitCancel()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void DocumentLock::WaitCancel::cancel()
{
    if (cancelled_.exchange(true))
        return;
    if (descriptor_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(descriptor_, &one, sizeof one);
    }
}

bool DocumentLock::WaitCancel::isCancelled() const { return cancelled_.load(); }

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

QString DocumentLock::oneLine(const QString& text) { return text::shownName(text); }

} // namespace zv
