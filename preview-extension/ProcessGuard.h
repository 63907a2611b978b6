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
// that remove a half-written output when SIGXCPU, SIGTERM, SIGINT or SIGHUP end the process. Then
// gives Qt's image operations, which split their work over the global thread pool and wait for
// it, one worker with a small stack, started here and kept: a worker that could not start later
// (its stack refused by the address-space limit) would leave them waiting for ever. Returns an
// error text when any of it fails. Call it first thing once the application object exists.
std::optional<QString> guardProcess(const ProcessBudget& budget);

// The exit statuses of the programs.
enum ExitStatus { outputWritten = 0, refused = 1, wrongArguments = 2 };
// Says on standard error why there is no output ("PROGRAM: no WHAT: WHY"); returns `refused`.
int refusal(const char* what, const QString& why);

// Writes the bytes to `path` through a temporary file beside it, renamed into place when complete.
// On failure nothing new is left behind. Returns an error text.
std::optional<QString> writeOutput(const QString& path, const QByteArray& bytes);

// True for an existing regular file (not a directory, a pipe or a device, which could block a read).
bool isRegularFile(const QString& path);

} // namespace zv::quicklook
