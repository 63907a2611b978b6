#pragma once
#include "Platform/Files/ByteSink.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

namespace zv::files {

// ENOSPC, EDQUOT and EFBIG: a write did not fit.
bool isOutOfSpace(int code);

// A file operation that failed, with the system's error number where there is one.
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}
    // The errno value; 0 when unknown.
    int code() const { return code_; }
    // The disk (or the user's quota, or the file-size limit) had no room for what was written.
    bool isOutOfSpace() const { return files::isOutOfSpace(code_); }

private:
    int code_;
};

// "Er is niet genoeg ruimte op de schijf om … te bewaren." about `what`: a file's name in quotes,
// or words such as "de herstelkopie van “klas”".
QString outOfSpaceDescription(const QString& what);
// The same about the file at `path`, by its name.
QString outOfSpaceDescriptionOfFile(const QString& path);

// What kept a file from being written, by the system's error number.
enum class WriteFailure {
    outOfSpace,   // isOutOfSpace()
    notPermitted, // EACCES, EPERM, EROFS: no permission, or a read-only disk
    isFolder,     // EISDIR: a folder stands where the file should go
    noFolder,     // ENOENT, ENOTDIR: the folder does not exist, or is a file
    busy,         // EBUSY, ETXTBSY
    taken,        // EEXIST: an entry of that name appeared meanwhile
    nameTooLong,  // ENAMETOOLONG
    other,
    readOnlyFile,   // the file there is write-protected (only known from its path)
    nameNotAllowed, // the folder takes files, but not of this name (only known from its path)
};
WriteFailure writeFailureOf(int code);
// The same for a write of the file at `path` that failed with `code`, looking at what is there now:
// a refusal (EACCES, EPERM) of a write-protected file is readOnlyFile; a refusal (EINVAL, EILSEQ,
// EPERM, EACCES, ENOENT) of a name that nothing has, where the folder does take a file of a plain
// name, is nameNotAllowed, as USB sticks refuse "?", "*", "<" and the like (FAT with EPERM or EINVAL,
// exFAT through FUSE with ENOENT).
WriteFailure writeFailureOf(const QString& path, int code);

// The system's own text for `code`, to follow a Dutch description: " (Systeemmelding: …)"; empty
// for 0.
QString systemReason(int code);

// What stands, as a file and not a folder, where `folder` or the first of its parents that exists
// should be a folder; empty when that is a folder.
QString fileInPlaceOfFolder(const QString& folder);

// Why the file at `path` could not be written (writeFailureOf(path, code)), in Dutch: a sentence
// that names the file (and its folder where that helps) and tells what to do, then the system's
// text. A full disk gives outOfSpaceDescriptionOfFile(path), as it is.
QString writeFailureDescription(const QString& path, int code);

// Syncs the data of the open file `fd` to the disk: 0, or the errno of the failure. A file system
// that cannot sync says so (EINVAL, ENOTSUP): that counts as done, its data goes out as it would
// have.
int syncData(int fd);

// Writes the whole file through a temporary sibling and a rename: readers see the old file or the
// new one, never a part. Throws FileError.
void writeAtomically(const QString& path, const QByteArray& bytes);

// The same for a file written in pieces: the file appears at `path` on commit(), whole, after every
// byte has been written, its size checked and its data synced to the disk; on any failure, and
// when dropped without a commit, nothing changes there. A file replaced keeps its permissions; a
// link is followed to the file it names. Throws FileError.
//
// The bytes go into an unnamed file in the target's folder, named only for the rename, so a write
// that is killed leaves nothing; where the file system has no unnamed files, into a hidden sibling
// ".NAME.zervikon-tmp-XXXXXX". Either holds a flock for as long as it has a name, and what a killed
// write of any file left under such a name (no one holds its lock) is removed when a file of that
// folder is next written.
class AtomicWriter final : public ByteSink {
public:
    explicit AtomicWriter(const QString& path);
    ~AtomicWriter() override;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    using ByteSink::write;
    void write(const char* data, qsizetype n) override;
    void commit();

private:
    // Writes out what waits in the buffer.
    void flush();
    void writeOut(const char* data, qsizetype n);
    [[noreturn]] void fail(const char* step, int code);
    void discard();
    QString path_;      // as given, for the messages
    QByteArray target_; // the file replaced, links followed
    QByteArray folder_; // the target's
    QByteArray prefix_; // of the temporary file's name
    QByteArray temporary_; // the temporary file's name, once it has one
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray buffer_;
};

// Tests only: false makes writers take the named temporary file of file systems without unnamed
// ones; `call` is made by each commit when its temporary file has its name, just before the rename.
void setUnnamedTemporaryFilesForTesting(bool allowed);
void setBeforeRenameForTesting(std::function<void()> call);

// Reads a regular file whole into a buffer with room for a parser's padding. Throws FileError.
QByteArray readWhole(const QString& path, qsizetype padding = 64);
// The same, telling the share read so far (0 to 1) after each piece of a few megabytes.
QByteArray readWhole(const QString& path, const std::function<void(double fraction)>& progress, qsizetype padding = 64);

} // namespace zv::files
