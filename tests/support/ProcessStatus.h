#pragma once
// What the kernel tells of this process in /proc/self/status.
#include <QByteArray>
#include <QFile>

namespace zv::test {

// A size field of /proc/self/status ("VmHWM", "VmRSS", "RssAnon", …) in bytes; 0 when unknown.
inline qint64 processStatusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = field + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

} // namespace zv::test
