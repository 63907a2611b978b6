#pragma once
// What a file's name or permissions say about why it cannot be read or written.
#include <QString>

namespace zv::files {

// The regular file at `path` may not be written by this process, or has no write permission for
// anyone (a privileged process, which could write it anyway, treats it as read-only too, as rm does).
bool isWriteProtected(const QString& path);
// The folder of `path` exists and takes a new file of a plain name, so a refusal of the file
// itself (EINVAL, EPERM, ENOENT from a USB stick's file system) is about its name. Tried by making
// and removing an empty hidden file there.
bool folderRefusesName(const QString& path);
// Nothing is at `path`, but its folder holds an entry whose name is not valid in the file-name
// encoding and reads as the name of `path` once decoded (an undecodable byte became U+FFFD).
bool hasUndecodableName(const QString& path);
// The folder on the way to `path` whose name is not valid in the file-name encoding (as
// hasUndecodableName), so that nothing below it can be reached by its decoded name; empty when
// there is none.
QString undecodableFolderOf(const QString& path);
// The first folder on the way to `path` that this thread may not search (no "x" for it): nothing
// below it can be opened, whatever its own permissions. Empty when every folder may be searched.
QString unsearchableFolderOf(const QString& path);

} // namespace zv::files
