/*
 * Takes flock locks on lock files, either at once or by waiting, and makes private folders. The
 * open descriptor is the lock: each lock object keeps one from construction to destruction and
 * shares no other state. Opening creates a missing file but not its folder, so
 * makeOwnerOnlyFolders has to run first where the folder may be absent.
 */
#include "Platform/Files/FileLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zv::files {


std::unique_ptr<FileLock> FileLock::tryLock(const QString& path, Mode mode, Failure* failure)
{
    const auto fail = [failure](Failure f) {
        if (failure)
            *failure = f;
        return nullptr;
    };
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // O_NOFOLLOW looks at the last part of the path only; links among the folders before it are
    // still followed.
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(Failure::cannotOpen);
    int rc = -1;
    do
        rc = ::flock(fd, (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return fail(Failure::busy);
    }
    if (failure)
        *failure = Failure::none;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(descriptor_); }


ExclusiveFileLock::ExclusiveFileLock(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::system_error(EIO, std::generic_category(), "cannot open the lock file");
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        ::close(fd_);
        // A constructor that throws gets no destructor call, so the descriptor is closed here by
        // hand.
        fd_ = -1;
        throw std::system_error(EIO, std::generic_category(), "cannot take the lock");
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void makeOwnerOnlyFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw std::system_error(ENOTDIR, std::generic_category(), "not a folder");
    }
    const qsizetype slash = clean.lastIndexOf(u'/');
    // Parents come first: with only "/a" there, "/a/b/c" makes "/a/b" and then itself. The test
    // ends the climb below the root.
    if (slash > 0)
        makeOwnerOnlyFolders(clean.left(slash));
    // EEXIST is accepted because another process may make the folder between the stat and this
    // call.
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create the folder");
}

} // namespace zv::files
