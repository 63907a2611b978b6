#pragma once
// Running a command-line program from a benchmark, for a baseline to measure against.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace zv::bench {

// Runs `program` with no input and waits up to `timeoutMs` (-1: until it ends); false, with a
// message naming `bench` on stderr, unless it exits normally with status 0. Its standard output
// goes to `output`.
inline bool runProgram(const char* bench, const QString& program, const QStringList& arguments,
                       QByteArray* output = nullptr, int timeoutMs = 300000,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s failed: %s\n", bench, qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace zv::bench
