#pragma once
// Advisory whole-file locks (flock) on lock files beside shared stores. Holding the object holds
// the lock; destroying it closes the descriptor, which releases the lock. Because flock locks
// belong to the open file, they also separate several running copies of the app. Lock files are
// created when missing (permissions 0600, close-on-exec) and never deleted.
#include <QString>

#include <memory>

namespace zv::files {

// A lock taken without waiting.
class FileLock {
public:
    enum class Mode { shared, exclusive };
    enum class Failure { none, cannotOpen, busy };

    // Opens `path` read-write (never through a symbolic link) and locks it at once. Null with
    // `failure` set when the file cannot be opened or someone else holds a lock that excludes this one.
    static std::unique_ptr<FileLock> tryLock(const QString& path, Mode mode, Failure* failure = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int descriptor() const { return descriptor_; }

private:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

// An exclusive lock waited for as long as it takes; a wait interrupted by a signal is taken up
// again. Throws std::system_error with EIO when the file cannot be opened or locked.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const QString& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int fd_ = -1;
};

// Creates the folder and every missing folder above it, each with permissions 0700; an existing
// folder is fine. Throws std::system_error with the failing call's errno.
void makeOwnerOnlyFolders(const QString& path);

} // namespace zv::files
