#pragma once
// What tells one version of a file on disk from another: its device and inode, its size and its
// modification time. A document records the stamp of its file when it is read and after each own
// write; a write through a temporary file and a rename gives the file a new inode, so the stamp is
// taken again after the rename.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace zv {

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    // The stamp of the file at `path` (a symbolic link followed); nothing when there is none.
    static std::optional<FileStamp> of(const QString& path);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

} // namespace zv
