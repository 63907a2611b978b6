#include "Platform/Files/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace zv::files {

AtomicWriter::AtomicWriter(const QString& path) : path_(path), file_(std::make_unique<QSaveFile>(path))
{
    if (!file_->open(QIODevice::WriteOnly))
        fail();
}

AtomicWriter::~AtomicWriter()
{
    if (file_->isOpen())
        file_->cancelWriting();
}

void AtomicWriter::fail()
{
    const QString reason = file_->errorString();
    if (file_->isOpen())
        file_->cancelWriting();
    throw FileError(("cannot write " + path_ + ": " + reason).toStdString());
}

void AtomicWriter::write(const char* data, qsizetype n)
{
    while (n > 0) {
        const qint64 written = file_->write(data, n);
        if (written <= 0)
            fail();
        data += written;
        n -= written;
    }
}

void AtomicWriter::commit()
{
    if (!file_->commit())
        throw FileError(("cannot write " + path_ + ": " + file_->errorString()).toStdString());
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    AtomicWriter writer(path);
    writer.write(bytes);
    writer.commit();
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
