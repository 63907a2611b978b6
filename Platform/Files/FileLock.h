#pragma once
// An advisory whole-file lock (flock) on a lock file, taken without waiting. Holding the object
// holds the lock; destroying it closes the descriptor, which releases the lock. Because flock
// locks belong to the open file, they also separate several running copies of the app.
#include <QString>

#include <memory>

namespace zv::files {

class FileLock {
public:
    enum class Mode { shared, exclusive };
    enum class Failure { none, cannotOpen, busy };

    // Opens `path` read-write (created with permissions 0600, never through a symbolic link,
    // close-on-exec) and locks it at once. Null with `failure` set when the file cannot be opened
    // or someone else holds a lock that excludes this one.
    static std::unique_ptr<FileLock> tryLock(const QString& path, Mode mode, Failure* failure = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int descriptor() const { return descriptor_; }

private:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

} // namespace zv::files
