#include "LocalQwenVLM/ModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace LocalQwen {

ModelFile::ModelFile(const std::string& path, const char* what, std::uint64_t limit)
    : m_what(what)
{
    // The type is checked before the open: opening a FIFO waits for a writer, and opening a device
    // may act on it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw LoadError("cannot read " + m_what);
    if (!S_ISREG(st.st_mode))
        throw LoadError(m_what + " is not a regular file");
    if (std::uint64_t(st.st_size) > limit)
        throw LoadError(m_what + " is larger than its format allows");
    // O_NONBLOCK: should the path have been replaced by a FIFO meanwhile, the open does not wait.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        throw LoadError("cannot read " + m_what);
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > limit) {
        ::close(m_fd);
        throw LoadError(m_what + " is not a regular file within its size");
    }
    m_size = std::uint64_t(st.st_size);
}

ModelFile::~ModelFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray ModelFile::readAll() const
{
    QByteArray bytes(qsizetype(m_size), Qt::Uninitialized);
    std::uint64_t done = 0;
    while (done < m_size) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, std::size_t(m_size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw LoadError("cannot read " + m_what);
        done += std::uint64_t(n);
    }
    char extra = 0;
    ssize_t n;
    while ((n = ::pread(m_fd, &extra, 1, off_t(m_size))) < 0 && errno == EINTR) {
    }
    if (n != 0)
        throw LoadError(m_what + " changed while it was read");
    return bytes;
}

} // namespace LocalQwen
