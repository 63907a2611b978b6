/*
 * Reads a file's identity, size and modification time from one stat() result, retrying when a
 * signal interrupts the call.
 */
#include "Platform/Document/FileStamp.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace zv {

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    int rc = -1;
    do
        rc = ::stat(QFile::encodeName(path).constData(), &st);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    // Seconds and remainder become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNanoseconds = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return stamp;
}

} // namespace zv
