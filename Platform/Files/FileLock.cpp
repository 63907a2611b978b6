#include "Platform/Files/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(descriptor_); }

} // namespace zv::files
