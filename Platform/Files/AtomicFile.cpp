#include "Platform/Files/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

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

QByteArray readWhole(const QString& path, qsizetype padding) { return readWhole(path, {}, padding); }

QByteArray readWhole(const QString& path, const std::function<void(double)>& progress, qsizetype padding)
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
    // Pieces only matter for the progress; without it one read asks for the rest.
    const qint64 piece = progress ? qint64(8) << 20 : size;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, std::min(piece, size - done));
        if (n <= 0)
            throw FileError(("cannot read " + path + ": " + file.errorString()).toStdString());
        done += n;
        if (progress)
            progress(double(done) / double(size));
    }
    return bytes;
}

} // namespace zv::files
