#pragma once
// A file system mounted for a test in a folder of its own and unmounted with it: a small tmpfs (a
// disk that fills up), or a FAT32 or exFAT image through FUSE, as the desktop mounts a USB stick.
// Needs root, and for the images /dev/fuse and the Debian packages fusefat, exfat-fuse, dosfstools
// and exfatprogs (and a loop device for exFAT); where a mount is impossible, isMounted() is false and skipReason() says why.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zv::test {

class ScratchMount {
public:
    enum class Kind { tmpfs, fat32, exfat };
    // `bytes`: the tmpfs's size; the images take what their format needs at least.
    explicit ScratchMount(Kind kind, qint64 bytes = 1 << 20);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool isMounted() const { return mounted_; }
    const QString& skipReason() const { return reason_; }
    // The mounted folder.
    QString path() const;
    // Mounts it again read-only; false where that fails.
    bool makeReadOnly();
    // Fills the file system up to `room` bytes left, with a file "vulling" in it; one that counts
    // no blocks (fusefat) is filled up whole.
    void fill(qint64 room = 0);

private:
    bool run(const QString& program, const QStringList& arguments);
    QTemporaryDir holder_;
    QString image_;
    QString loop_; // the image's loop device, for exFAT
    bool mounted_ = false;
    bool fuse_ = false;
    QString reason_;
};

} // namespace zv::test
