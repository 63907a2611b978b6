#pragma once
// A child program with pipes for its standard input and output and its standard error on the null
// device, started with posix_spawn. A watcher thread of its own waits for the child and reaps it,
// whoever holds the object by then; signals are sent only while the child has not been reaped, so
// a recycled process id is never hit. SIGPIPE is ignored in this process once the first child
// starts (a write to a child that has gone fails with EPIPE instead); the child itself starts with
// every signal at its default and none blocked.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zv::process {

// A failed system call: the call's name and errno.
class ProcessError : public std::runtime_error {
public:
    ProcessError(const char* call, int error);
    int error() const { return error_; }

private:
    int error_;
};

struct LaunchOptions {
    QString program;          // an absolute path
    QStringList arguments;    // without the program name
    QString workingDirectory; // empty: this process's
    QStringList environment;  // "NAME=value" entries, the child's whole environment
};

class ChildProcess {
public:
    // Starts the program. `exited` runs once on the watcher thread after the child has ended and
    // been reaped, with its wait status; it must not reach for the ChildProcess, which may be gone.
    // Throws ProcessError when the pipes cannot be made or the program cannot be started.
    static std::unique_ptr<ChildProcess> launch(const LaunchOptions& options,
                                                std::function<void(int waitStatus)> exited = {});
    // Sends SIGTERM while the child runs and closes the pipes; does not wait.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    qint64 pid() const;
    // False once the child has ended.
    bool isRunning() const;
    // SIGTERM while the child runs; nothing afterwards.
    void terminate();
    // Writes all of `bytes` to the child's standard input; throws ProcessError (EPIPE when the
    // child has closed it or ended).
    void write(const QByteArray& bytes);
    // One read of at most `capacity` bytes of the child's standard output, repeated after EINTR;
    // 0 at end of file. Throws ProcessError.
    qsizetype read(char* buffer, qsizetype capacity);
    // Closes the child's standard input (it then reads end of file).
    void closeInput();
    // Blocks until the child has been reaped and returns its wait status (tests, tools).
    int waitForExit();

    struct Watch;

private:
    ChildProcess(std::shared_ptr<Watch> watch, int input, int output);
    std::shared_ptr<Watch> watch_;
    int input_ = -1;
    int output_ = -1;
};

} // namespace zv::process
