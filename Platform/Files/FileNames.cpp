/*
 * Asks the file system why a path cannot be read or written, once an operation on it has failed or
 * might fail. Each function looks at the state of the moment and keeps nothing, so an answer can
 * be outdated by the time it is used. When a check itself cannot be made, the answer is false or
 * empty, not an error.
 */
#include "Platform/Files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::files {

bool isWriteProtected(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The mode bits come first because a privileged process passes the access check below: 0444
    // ends here, while 0644 goes on to it.
    if ((st.st_mode & 0222) == 0)
        return true;
    // AT_EACCESS asks for the effective user, the one that open goes by. Other errors, such as
    // EROFS, do not count as protection of the file.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

bool folderRefusesName(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Named like the atomic writer's temporary files, so that one left by a kill is removed by the
    // next write in the folder.
    QByteArray probe = folder + "/.naamtest.zervikon-tmp-";
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 6; ++i)
        probe += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    // O_EXCL makes sure the file is new, so the unlink below can only remove what was made here.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

bool hasUndecodableName(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without U+FFFD in the name no undecodable byte can be behind it, and the folder need not be
    // read.
    if (name.isEmpty() || !name.contains(QChar::ReplacementCharacter) || info.exists())
        return false;
    DIR* dir = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        const QString decoded = QFile::decodeName(bytes);
        // In UTF-8 a lone byte E9 decodes to U+FFFD, which encodes as EF BF BD: the round trip
        // differs, and that marks the entry.
        if (QFile::encodeName(decoded) != bytes && decoded == name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QString undecodableFolderOf(const QString& path)
{
    // The first folder upwards that is missing while its parent is there.
    QString at = QDir::cleanPath(QFileInfo(path).absolutePath());
    QString missing;
    // With only "/a" there, "/a/b/c/file" leaves `missing` at "/a/b", the one name whose parent
    // can be listed.
    while (!QFileInfo::exists(at)) {
        missing = at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return {};
        at = parent;
    }
    return !missing.isEmpty() && hasUndecodableName(missing) ? missing : QString();
}

QString unsearchableFolderOf(const QString& path)
{
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    // Goes from the root down, since a closed folder makes the checks of everything below it fail
    // too.
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray encoded = QFile::encodeName(at);
        if (::faccessat(AT_FDCWD, encoded.constData(), X_OK, AT_EACCESS) != 0)
            return errno == EACCES ? at : QString();
    }
    return {};
}

} // namespace zv::files
