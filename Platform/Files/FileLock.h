#pragma once
// An exclusive advisory lock (flock) on a lock file beside a shared store, held for the lifetime of
// the object. The lock file is created when missing and never deleted.
#include <QString>

namespace zv::files {

class ExclusiveFileLock {
public:
    // Opens (creating with permissions 0600) `path` write-only and close-on-exec, then waits for
    // the exclusive lock on the whole file as long as it takes; a wait interrupted by a signal is
    // taken up again. Throws std::system_error with EIO when the file cannot be opened or locked.
    explicit ExclusiveFileLock(const QString& path);
    // Closes the file, which releases the lock.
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
