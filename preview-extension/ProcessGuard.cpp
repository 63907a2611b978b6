#include "preview-extension/ProcessGuard.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::quicklook {

namespace {

// The temporary output being written, for the signal handler.
char pendingOutput[4096];
volatile sig_atomic_t hasPendingOutput = 0;

void stopProcess(int signal)
{
    if (hasPendingOutput)
        ::unlink(pendingOutput);
    ::_exit(128 + signal);
}

QString systemError(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

} // namespace

std::optional<QString> limitProcess(const ProcessBudget& budget)
{
    struct sigaction action {};
    action.sa_handler = stopProcess;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGXCPU, SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            return systemError("cannot handle signals");
    const rlimit addressSpace{rlim_t(budget.addressSpaceBytes), rlim_t(budget.addressSpaceBytes)};
    if (::setrlimit(RLIMIT_AS, &addressSpace) != 0)
        return systemError("cannot limit the address space");
    const rlimit cpu{rlim_t(budget.cpuSeconds), rlim_t(budget.cpuSeconds + 1)};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0)
        return systemError("cannot limit the CPU time");
    return std::nullopt;
}

std::optional<QString> writeOutput(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray pattern =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (size_t(pattern.size()) >= sizeof pendingOutput)
        return QStringLiteral("the output path is too long");
    std::memcpy(pendingOutput, pattern.constData(), size_t(pattern.size()) + 1);
    const int fd = ::mkstemp(pendingOutput);
    if (fd < 0)
        return systemError("cannot create the output");
    hasPendingOutput = 1;
    auto abandon = [&](const char* what) {
        const QString error = systemError(what);
        ::close(fd);
        ::unlink(pendingOutput);
        hasPendingOutput = 0;
        return error;
    };
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return abandon("cannot write the output");
        data += written;
        left -= written;
    }
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0)
        return abandon("cannot set the output's permissions");
    if (::close(fd) != 0) {
        const QString error = systemError("cannot write the output");
        ::unlink(pendingOutput);
        hasPendingOutput = 0;
        return error;
    }
    if (::rename(pendingOutput, finalPath.constData()) != 0) {
        const QString error = systemError("cannot move the output into place");
        ::unlink(pendingOutput);
        hasPendingOutput = 0;
        return error;
    }
    hasPendingOutput = 0;
    return std::nullopt;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace zv::quicklook
