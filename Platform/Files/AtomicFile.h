#pragma once
#include "Platform/Files/ByteSink.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QSaveFile;

namespace zv::files {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the whole file through a temporary sibling and a rename: readers see the old file or the
// new one, never a part. Throws FileError.
void writeAtomically(const QString& path, const QByteArray& bytes);

// The same for a file written in pieces: the file appears at `path` on commit(), whole; dropped
// without a commit, nothing changes there. Throws FileError.
class AtomicWriter final : public ByteSink {
public:
    explicit AtomicWriter(const QString& path);
    ~AtomicWriter() override;
    using ByteSink::write;
    void write(const char* data, qsizetype n) override;
    void commit();

private:
    [[noreturn]] void fail();
    QString path_;
    std::unique_ptr<QSaveFile> file_;
};

// Reads a regular file whole into a buffer with room for a parser's padding. Throws FileError.
QByteArray readWhole(const QString& path, qsizetype padding = 64);
// The same, telling the share read so far (0 to 1) after each piece of a few megabytes.
QByteArray readWhole(const QString& path, const std::function<void(double fraction)>& progress, qsizetype padding = 64);

} // namespace zv::files
