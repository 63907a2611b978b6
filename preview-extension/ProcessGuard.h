#pragma once
// What the two preview programs do to themselves before they read an untrusted file: limits on
// address space and CPU time, and output files that appear whole or not at all (also when a limit
// or a signal stops the process).
#include <QByteArray>
#include <QString>

#include <optional>

namespace zv::quicklook {

struct ProcessBudget {
    qint64 addressSpaceBytes = 0;
    int cpuSeconds = 0;
};

// Sets the limits (the CPU limit as a soft limit with a hard one a second later) and the handlers
// that remove a half-written output when SIGXCPU, SIGTERM, SIGINT or SIGHUP end the process.
// Returns an error text when a limit cannot be set.
std::optional<QString> limitProcess(const ProcessBudget& budget);

// Qt's image operations split their work over the global thread pool and wait for it: a worker
// that cannot start (its stack refused by the address-space limit) would leave them waiting for
// ever. The pool gets one worker with a small stack, started here and kept. Returns an error text
// when it does not start. Call it once the application object exists.
std::optional<QString> startImageWorker();

// Writes the bytes to `path` through a temporary file beside it, renamed into place when complete.
// On failure nothing new is left behind. Returns an error text.
std::optional<QString> writeOutput(const QString& path, const QByteArray& bytes);

// True for an existing regular file (not a directory, a pipe or a device, which could block a read).
bool isRegularFile(const QString& path);

} // namespace zv::quicklook
