/*
 * Confines the process with resource limits and signal handlers, and writes output files through a
 * temporary one. The two parts share a global path and flag: writeOutput sets them while a
 * temporary file exists, and the signal handler removes that file before it exits. guardProcess
 * therefore has to run before any output is written. Failures come back as error texts, and
 * success as an empty optional.
 */
#include "preview-extension/ProcessGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// AddressSanitizer's shadow memory takes terabytes of address space: a build with it (a test
// build, see scripts/sanitize.sh) runs without the address-space limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZERVIKON_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZERVIKON_ADDRESS_SANITIZER)
#define ZERVIKON_ADDRESS_SANITIZER 1
#endif

namespace zv::quicklook {

namespace {

// The temporary output being written, for the signal handler.
char pendingOutput[4096];
// Of this type because a handler may interrupt the code at any point and still has to read a whole
// value.
volatile sig_atomic_t hasPendingOutput = 0;

// Uses only unlink and _exit, which are allowed in a signal handler. The status follows the shell
// convention: SIGTERM, 15, gives 143.
void stopProcess(int signal)
{
    if (hasPendingOutput)
        ::unlink(pendingOutput);
    ::_exit(128 + signal);
}

// Reads errno, so it must be called before another system call can change it.
QString systemError(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

} // namespace

namespace {

std::optional<QString> limitProcess(const ProcessBudget& budget)
{
    // The handlers are installed before the limits, so SIGXCPU already finds its handler when the
    // CPU limit takes effect.
    struct sigaction action {};
    action.sa_handler = stopProcess;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGXCPU, SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            return systemError("cannot handle signals");
    // Limits only ever come down: a caller that set tighter ones keeps them.
    auto lower = [](int resource, rlim_t soft, rlim_t hard) {
        rlimit current{};
        if (::getrlimit(resource, &current) != 0)
            return false;
        // An ordinary process cannot go above its hard limit, so both values are capped by it;
        // otherwise setrlimit would fail.
        const rlimit limit{std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
        return ::setrlimit(resource, &limit) == 0;
    };
#ifndef ZERVIKON_ADDRESS_SANITIZER
    if (!lower(RLIMIT_AS, rlim_t(budget.addressSpaceBytes), rlim_t(budget.addressSpaceBytes)))
        return systemError("cannot limit the address space");
#endif
    // The second between the limits gives the SIGXCPU handler time to clean up before the kernel
    // kills the process.
    if (!lower(RLIMIT_CPU, rlim_t(budget.cpuSeconds), rlim_t(budget.cpuSeconds + 1)))
        return systemError("cannot limit the CPU time");
    return std::nullopt;
}

std::optional<QString> startImageWorker()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setStackSize(512 * 1024);
    // A negative timeout keeps the idle thread from ever expiring.
    pool->setExpiryTimeout(-1);
    // The pool creates threads on demand, so an empty task is what makes it start one now.
    pool->start([] {});
    if (!pool->waitForDone(10000))
        return QStringLiteral("cannot start a worker thread");
    return std::nullopt;
}

} // namespace

std::optional<QString> guardProcess(const ProcessBudget& budget)
{
    // The limits come first, so the worker has to start under the address space it will live with.
    if (auto error = limitProcess(budget))
        return error;
    return startImageWorker();
}

int refusal(const char* what, const QString& why)
{
    std::fprintf(stderr, "%s: no %s: %s\n", qPrintable(QCoreApplication::applicationName()), what, qPrintable(why));
    return refused;
}

std::optional<QString> writeOutput(const QString& path, const QByteArray& bytes)
{
    // The temporary file lies in the target's directory because rename cannot cross file systems.
    const QFileInfo target(path);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray pattern =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // Equality is refused too, as the terminating zero copied below needs a byte.
    if (size_t(pattern.size()) >= sizeof pendingOutput)
        return QStringLiteral("the output path is too long");
    std::memcpy(pendingOutput, pattern.constData(), size_t(pattern.size()) + 1);
    int fd = ::mkstemp(pendingOutput);
    if (fd < 0)
        return systemError("cannot create the output");
    // Set only once mkstemp has filled in the real name; before that, the handler would unlink a
    // mere pattern.
    hasPendingOutput = 1;
    auto discard = [&](const char* what) {
        // The text is made first, since close and unlink may overwrite errno.
        const QString error = systemError(what);
        if (fd >= 0)
            ::close(fd);
        ::unlink(pendingOutput);
        hasPendingOutput = 0;
        return error;
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted before anything was written, so the same range is tried again. A short write
        // just moves `done` on.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return discard("cannot write the output");
        done += written;
    }
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the two calls above. With a mask of 022, the
    // file gets 0644.
    if (::fchmod(fd, 0666 & ~mask) != 0)
        return discard("cannot set the output's permissions");
    const int closed = ::close(fd);
    // Cleared before the result is checked, so that `discard` does not close the descriptor twice.
    // Closing can still report a failed write.
    fd = -1;
    if (closed != 0)
        return discard("cannot write the output");
    // Replaces an existing file in one step, so readers see the old content or the new.
    if (::rename(pendingOutput, finalPath.constData()) != 0)
        return discard("cannot move the output into place");
    hasPendingOutput = 0;
    return std::nullopt;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace zv::quicklook
