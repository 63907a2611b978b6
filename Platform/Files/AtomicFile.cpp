#include "Platform/Files/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zv::files {

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(("cannot write " + path + ": " + file.errorString()).toStdString());
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const qint64 n = file.write(p, left);
        if (n <= 0) {
            file.cancelWriting();
            throw FileError(("cannot write " + path + ": " + file.errorString()).toStdString());
        }
        p += n;
        left -= n;
    }
    if (!file.commit())
        throw FileError(("cannot write " + path + ": " + file.errorString()).toStdString());
}

QByteArray readWhole(const QString& path, qsizetype padding)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw FileError(("not a regular file: " + path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString());
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size + padding);
    bytes.resize(size);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, size - done);
        if (n <= 0)
            throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString());
        done += n;
    }
    return bytes;
}

} // namespace zv::files
