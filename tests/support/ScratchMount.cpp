/*
 * Mounts a small file system on the "mnt" folder inside a temporary folder and takes it down again
 * on destruction. The constructor does all the work as a chain of checks: the first that fails
 * leaves a reason and returns with the object unmounted, so a test asks for the state before it
 * uses the path. A tmpfs is mounted straight through the kernel; the FAT32 and exFAT kinds are
 * images that are formatted and then mounted by an external FUSE program. Filling and remounting
 * act on whatever is mounted there.
 */
#include "tests/support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zv::test {

namespace {

// The root of a mounted file system has another device number than the folder above it. False too
// when either stat fails.
bool isMountPoint(const QString& path)
{
    struct stat here {}, parent {};
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &here) == 0 && ::stat((native + "/..").constData(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

} // namespace

ScratchMount::ScratchMount(Kind kind, qint64 bytes)
{
    if (!holder_.isValid() || !QDir(holder_.path()).mkdir("mnt")) {
        reason_ = "no temporary folder";
        return;
    }
    if (::geteuid() != 0) {
        reason_ = "mounting needs root";
        return;
    }
    const QByteArray at = QFile::encodeName(path());
    if (kind == Kind::tmpfs) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            reason_ = QStringLiteral("tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason_ = "no /dev/fuse";
        return;
    }
    const bool fat = kind == Kind::fat32;
    const QString maker = fat ? "mkfs.vfat" : "mkfs.exfat";
    const QString mounter = fat ? "fusefat" : "mount.exfat-fuse";
    for (const QString& program : {maker, mounter})
        if (QStandardPaths::findExecutable(program).isEmpty() &&
            QStandardPaths::findExecutable(program, {"/sbin", "/usr/sbin"}).isEmpty()) {
            reason_ = program + " is not installed";
            return;
        }
    image_ = holder_.filePath("stick.img");
    {
        // A FAT32 image is at least 40 MiB, also when the default 1 MiB is asked: with the
        // 512-byte sectors and one sector per cluster set below, that is 81,920 sectors, enough
        // for the cluster count.
        QFile file(image_);
        // FAT32 needs some 65,000 clusters.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(std::max<qint64>(bytes, fat ? qint64(40) << 20 : qint64(8) << 20))) {
            reason_ = "no room for the image";
            return;
        }
    }
    const QStringList format = fat ? QStringList{"-F", "32", "-S", "512", "-s", "1", image_} : QStringList{image_};
    if (!run(maker, format)) {
        reason_ = maker + " failed";
        return;
    }
    // exfat-fuse run by root mounts block devices only: the image goes through a loop device.
    QString device = image_;
    if (!fat) {
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), {"-f", "--show", image_});
        if (!losetup.waitForFinished(30000) || losetup.exitCode() != 0) {
            reason_ = "no loop device for the image";
            return;
        }
        loop_ = device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    }
    const QStringList options = fat ? QStringList{"-o", "rw+", device, path()} : QStringList{device, path()};
    // Success needs both the mounter's exit code and a device change at the folder; otherwise the
    // tests would write into the plain folder beneath.
    if (!run(mounter, options) || !isMountPoint(path())) {
        if (!loop_.isEmpty())
            run("losetup", {"-d", loop_});
        reason_ = mounter + " cannot mount the image";
        return;
    }
    mounted_ = true;
    fuse_ = true;
}

ScratchMount::~ScratchMount()
{
    // The unmount comes before the loop device is released and before holder_ deletes its folder,
    // which happens after this body. A FUSE mount tries fusermount first; if that fails, or for
    // tmpfs, umount2 is used, and a refused unmount (a file still open, say) falls back to a lazy
    // detach.
    if (mounted_) {
        const QByteArray at = QFile::encodeName(path());
        if (!(fuse_ && run("fusermount", {"-u", path()})) && ::umount2(at.constData(), 0) != 0)
            ::umount2(at.constData(), MNT_DETACH);
    }
    if (!loop_.isEmpty())
        run("losetup", {"-d", loop_});
}

QString ScratchMount::path() const { return holder_.filePath("mnt"); }

bool ScratchMount::makeReadOnly()
{
    if (!mounted_)
        return false;
    if (::mount(nullptr, QFile::encodeName(path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
        return true;
    reason_ = QStringLiteral("cannot mount read-only: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

void ScratchMount::fill(qint64 room)
{
    QFile file(QDir(path()).filePath("vulling"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    struct statvfs fs {};
    // fusefat counts no blocks: it is filled until a write is refused.
    if (::statvfs(QFile::encodeName(path()).constData(), &fs) == 0 && fs.f_blocks == 0) {
        file.close();
        const int fd = ::open(QFile::encodeName(QDir(path()).filePath("vulling")).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return;
        // Each size is written until it is refused, then the next smaller one fills what is left:
        // a rest under 65,536 bytes goes in steps of 512, and a rest under 512 byte by byte.
        const QByteArray big(1 << 16, 'x');
        // Down to the last byte the stick takes.
        for (const qsizetype piece : {qsizetype(1) << 16, qsizetype(512), qsizetype(1)})
            while (::write(fd, big.constData(), size_t(piece)) > 0) {
            }
        ::close(fd);
        return;
    }
    // Free space is asked again before each write, so the flush is needed for the last block to
    // count. With 16,384 bytes free, a room of 8,192 and 4,096-byte blocks, two blocks are
    // written.
    while (::statvfs(QFile::encodeName(path()).constData(), &fs) == 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) > room) {
        const qint64 left = qint64(fs.f_bavail) * qint64(fs.f_frsize) - room;
        if (file.write(block.constData(), std::min<qint64>(block.size(), left)) <= 0 || !file.flush())
            break;
    }
}

bool ScratchMount::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QString found = QStandardPaths::findExecutable(program);
    // The sbin folders may be absent from the PATH. A program found nowhere is started by its bare
    // name, which then fails and gives false.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {"/sbin", "/usr/sbin"});
    process.start(found.isEmpty() ? program : found, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace zv::test
