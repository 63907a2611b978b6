/*
 * Starts a child with its standard input and output on two pipes, then divides the work between
 * the caller's object and a detached watcher thread. The two share a Watch, whose mutex orders the
 * sending of signals against the reaping of the child. The parent's pipe ends belong to the object
 * alone and are read and written without that mutex. The watcher holds its own reference to the
 * Watch, so destroying the object ends neither the wait nor the exit callback.
 */
#include "Platform/Process/ChildProcess.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zv::process {

ProcessError::ProcessError(const char* call, int error)
    : std::runtime_error(std::string(call) + ": " + std::strerror(error)), error_(error)
{
}

// `ended` is set before the reaping, `waited` and `status` together after it. `pid` is written
// before the watcher starts and then stays fixed, so it is read without the lock.
struct ChildProcess::Watch {
    std::mutex mutex;
    std::condition_variable reaped;
    pid_t pid = -1;
    bool ended = false; // the child has ended; no signal may be sent from now on
    bool waited = false;
    int status = 0;
};

namespace {

// The -1 left behind makes a second close do nothing, so closeInput() followed by the destructor
// cannot close a number reused in between.
void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The result points into the strings' own buffers, so `strings` must outlive it unchanged; the
// closing null ends argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Waits for the child without reaping it, marks it ended under the mutex (so terminate() can no
// longer reach its id), then reaps it.
void watchChild(const std::shared_ptr<ChildProcess::Watch>& watch, const std::function<void(int)>& exited)
{
    siginfo_t info{};
    // WNOWAIT leaves the ended child a zombie, which keeps its id taken: a signal sent before
    // `ended` is set reaches that zombie at worst.
    while (::waitid(P_PID, id_t(watch->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        const std::lock_guard lock(watch->mutex);
        watch->ended = true;
    }
    int status = 0;
    while (::waitpid(watch->pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        const std::lock_guard lock(watch->mutex);
        watch->waited = true;
        watch->status = status;
    }
    // Waiters are woken before the callback runs, so waitForExit() can return while `exited` is
    // still at work.
    watch->reaped.notify_all();
    if (exited)
        exited(status);
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const LaunchOptions& options, std::function<void(int)> exited)
{
    static std::once_flag ignorePipeSignal;
    std::call_once(ignorePipeSignal, [] { ::signal(SIGPIPE, SIG_IGN); });

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw ProcessError("pipe2", errno);
    if (::pipe2(output, O_CLOEXEC) != 0) {
        // Saved first, since closing the descriptors may overwrite errno.
        const int error = errno;
        closeDescriptor(input[0]);
        closeDescriptor(input[1]);
        throw ProcessError("pipe2", error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray directory = QFile::encodeName(options.workingDirectory);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // Has to follow the dup2 actions, as it closes the pipe descriptors they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // An ignored signal stays ignored across exec, so without this the child would inherit the
    // SIG_IGN set for SIGPIPE above.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const QByteArray program = QFile::encodeName(options.program);
    std::vector<std::string> argumentStrings{program.toStdString()};
    for (const QString& a : options.arguments)
        argumentStrings.push_back(QFile::encodeName(a).toStdString());
    std::vector<std::string> environmentStrings;
    for (const QString& e : options.environment)
        environmentStrings.push_back(e.toLocal8Bit().toStdString());
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<char*> envp = pointers(environmentStrings);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends must not stay open here: with output[1] still held, read() would never see
    // end of file, and with input[0] held, a write after the child's end would not fail with
    // EPIPE.
    closeDescriptor(input[0]);
    closeDescriptor(output[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        closeDescriptor(input[1]);
        closeDescriptor(output[0]);
        throw ProcessError("posix_spawn", rc);
    }

    auto watch = std::make_shared<Watch>();
    watch->pid = pid;
    std::thread([watch, exited = std::move(exited)] { watchChild(watch, exited); }).detach();
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(watch), input[1], output[0]));
}

ChildProcess::ChildProcess(std::shared_ptr<Watch> watch, int input, int output)
    : watch_(std::move(watch)), input_(input), output_(output)
{
}

ChildProcess::~ChildProcess()
{
    terminate();
    closeDescriptor(input_);
    closeDescriptor(output_);
}

qint64 ChildProcess::pid() const { return watch_->pid; }

bool ChildProcess::isRunning() const
{
    const std::lock_guard lock(watch_->mutex);
    return !watch_->ended;
}

void ChildProcess::terminate()
{
    const std::lock_guard lock(watch_->mutex);
    if (!watch_->ended)
        ::kill(watch_->pid, SIGTERM);
}

void ChildProcess::write(const QByteArray& bytes)
{
    if (input_ < 0)
        throw ProcessError("write", EBADF);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(input_, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ProcessError("write", errno);
        }
        // A pipe may take only part of the bytes; the loop goes on with the rest.
        p += n;
        left -= n;
    }
}

qsizetype ChildProcess::read(char* buffer, qsizetype capacity)
{
    if (output_ < 0)
        throw ProcessError("read", EBADF);
    for (;;) {
        const ssize_t n = ::read(output_, buffer, size_t(capacity));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            throw ProcessError("read", errno);
    }
}

void ChildProcess::closeInput() { closeDescriptor(input_); }

int ChildProcess::waitForExit()
{
    std::unique_lock lock(watch_->mutex);
    // Waits for `waited`, not `ended`: the status is filled in only after the reaping.
    watch_->reaped.wait(lock, [this] { return watch_->waited; });
    return watch_->status;
}

} // namespace zv::process
