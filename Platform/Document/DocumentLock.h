#pragma once
// The mark by which running copies of the app see that a file is open elsewhere, also in another
// session, for another user or on another computer over a shared folder: a hidden sibling
// ".~lock.NAME#" that says who opened it (one "key=value" line each for user, host, pid and time,
// in UTC) and on which the opener holds an exclusive flock while the document is open. A lock
// file whose flock nobody holds (its app ended without removing it) is stale and is taken over;
// so is one, on a file system without flock, written on this computer by a process that no longer
// runs. Where no lock file can be made (a read-only folder), the file opens without one. The lock
// file is readable for everyone, whatever the umask.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace zv {

class DocumentLock {
public:
    // Who has the file open, as the lock file says; fields it leaves out are empty.
    struct Owner {
        QString user;
        QString host;
        qint64 pid = 0;
        QDateTime since;
        friend bool operator==(const Owner&, const Owner&) = default;
    };
    struct Attempt {
        // The lock, held until it is destroyed.
        std::unique_ptr<DocumentLock> lock;
        // Someone else has the file open (then there is no lock).
        std::optional<Owner> heldBy;
    };

    // The lock file of `file`, beside it.
    static QString lockPathFor(const QString& file);
    // Takes the lock of `file` for this process without waiting. Neither a lock nor an owner when
    // no lock file can be made there, or when this process holds it already.
    static Attempt take(const QString& file);
    // Who else has `file` open now (another process holds its lock), without taking the lock.
    static std::optional<Owner> openElsewhere(const QString& file);

    // Removes the lock file, when it is still this one, and releases the lock.
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    const QString& path() const { return path_; }

    static Owner thisProcess();
    static QByteArray encode(const Owner& owner);
    // Unknown lines are skipped; an empty file gives an empty owner.
    static Owner decode(const QByteArray& bytes);

private:
    DocumentLock(int descriptor, QString path, quint64 device, quint64 inode);
    int descriptor_;
    QString path_;
    quint64 device_;
    quint64 inode_;
};

} // namespace zv
