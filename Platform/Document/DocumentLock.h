#pragma once
// The mark by which running copies of the app see that a file is open elsewhere, also in another
// session, for another user or on another computer over a shared folder: a hidden sibling
// ".~lock.NAME#" that says who opened it (one "key=value" line each for user, host, pid and time,
// in UTC) and on which the opener holds an exclusive flock while the document is open. A lock
// file whose flock nobody holds (its app ended without removing it) is stale and is taken over;
// so is one, on a file system without flock, written on this computer by a process that no longer
// runs. Where no lock file can be made (a read-only folder), the file opens without one. The lock
// file is readable for everyone, whatever the umask.
// Only a regular file with one link is ever opened under the lock's name, and only one of this
// user's is written: anything else there (a link to another file, a FIFO, a device, a socket, a
// folder) is left as it is and the file goes without a lock. A stale lock file of another user is
// replaced where the folder allows, else held as it is through a read-only descriptor (its lines
// then still name the app that left it). Nothing that reads or tests a lock waits, unless asked to.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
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
        // Someone else has the file open (then there is no lock); an empty owner when the lock file
        // does not tell who (it cannot be read, or its lines are of an app that has gone).
        std::optional<Owner> heldBy;
        // Someone holds the lock file's flock: take(…, Wait::untilFree) waits for it.
        bool canWait = false;
    };
    enum class Wait { no, untilFree };
    // Calls off a take(…, Wait::untilFree) on another thread: it returns at once, without a lock
    // (and without a lock file it made on the way).
    class WaitCancel {
    public:
        WaitCancel();
        ~WaitCancel();
        WaitCancel(const WaitCancel&) = delete;
        WaitCancel& operator=(const WaitCancel&) = delete;
        // Callable from any thread, more than once.
        void cancel();
        bool isCancelled() const;
        // Readable once cancelled; -1 where none could be made (the wait then looks now and then).
        int descriptor() const { return descriptor_; }

    private:
        int descriptor_ = -1;
        std::atomic<bool> cancelled_{false};
    };

    // The lock file of `file`, beside it; for a name too long for ".~lock.NAME#", its start and a
    // digest of it.
    static QString lockPathFor(const QString& file);
    // Takes the lock of `file` for this process, without waiting unless `wait` says so (then it
    // blocks while someone holds the flock of a lock file it can use, until it is free or `cancel`
    // calls the wait off; call it off the UI thread). The wait is woken by what happens to the lock
    // file (its holder closing or removing it, also by dying) and looks again now and then besides
    // (a holder on another computer). Neither a lock nor an owner when no lock file can be made or
    // used there, or when this process holds it already.
    static Attempt take(const QString& file, Wait wait = Wait::no, const WaitCancel* cancel = nullptr);
    // Who else has `file` open now (another process holds its lock), without taking the lock.
    static std::optional<Owner> openElsewhere(const QString& file);

    // Removes the lock file, when it is still this one, and releases the lock.
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    const QString& path() const { return path_; }
    // What the lock file says since it was taken: this process, or (held through a read-only
    // descriptor) the lines that were there.
    const Owner& owner() const { return owner_; }

    static Owner thisProcess();
    static QByteArray encode(const Owner& owner);
    // Unknown lines are skipped; an empty file gives an empty owner.
    static Owner decode(const QByteArray& bytes);
    // Text from a file name or a lock file, fit for one line of a sentence (text::shownName):
    // without controls, format and separator characters, lone surrogates or anything else that
    // Unicode marks as default-ignorable.
    static QString oneLine(const QString& text);

private:
    DocumentLock(int descriptor, QString path, quint64 device, quint64 inode, Owner owner, bool written);
    int descriptor_;
    QString path_;
    quint64 device_;
    quint64 inode_;
    Owner owner_;
    // The lock file holds this process's lines (and is removed on release).
    bool written_;
};

} // namespace zv
