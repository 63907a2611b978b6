#pragma once
// Opens, saves, autosaves and closes the application's documents, and runs the review of unsaved
// documents when the application quits. A document's file is written only by an explicit save or
// when the user confirms it on close or quit; autosaving writes a recovery copy instead (off the UI
// thread, at most once per interval after a change), which the next open of the file offers.
// A save over a file that changed on disk since it was read or last saved asks first; a file that
// another running copy of the app has open (its lock file says so) is asked about before it is read,
// and before a document is saved in it.
#include "Platform/Document/Document.h"
#include "Platform/Document/DocumentLock.h"
#include "Platform/Document/RecoveryStore.h"
#include "Platform/Timing/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace zv {

// The one document type of the application.
struct DocumentType {
    QString identifier;  // the type name, e.g. "nl.velmora.zervikproject"
    QString extension;   // without the dot
    QString description; // shown in the file panels' filter
    // How far a read has come, 0 to 1; callable from any thread.
    using ReadProgress = std::function<void(double fraction)>;
    // Reads a file (or a recovery copy); may run on a worker thread and tells its progress. The
    // result builds the document on the UI thread. Throws DocumentError.
    std::function<std::function<std::unique_ptr<Document>()>(const QString& path, const ReadProgress& progress)> read;
    // A new, untitled document. Throws DocumentError.
    std::function<std::unique_ptr<Document>()> makeUntitled;
};

// Panels and alerts of the document layer (window-modal where a window is given); tests answer them.
class DocumentPresenter {
public:
    virtual ~DocumentPresenter() = default;

    struct OpenChoice {
        QStringList paths;
        bool newDocument = false; // "Nieuw project" was chosen instead
    };
    virtual OpenChoice runOpenPanel(const DocumentType& type) = 0;
    // Closes the Open panel that runOpenPanel shows, which then returns without a choice. False when
    // none shows or another window stands in front of it.
    virtual bool closeOpenPanel() = 0;
    // The path to save a document to, or nothing when cancelled.
    virtual std::optional<QString> runSavePanel(Document& document, const DocumentType& type) = 0;

    enum class SaveChoice { save, discard, cancel };
    // A titled document with changes is being closed, or reviewed at quit: save the changes, throw
    // them away, or cancel.
    virtual SaveChoice askToSaveChanges(Document& document) = 0;
    enum class KeepChoice { save, discard, cancel };
    // A new document with changes is being closed: keep it (save), delete it, or cancel.
    virtual KeepChoice askToKeepNewDocument(Document& document) = 0;
    // A recovery copy: the document's name (its file's, or "Naamloos"), when the copy was written,
    // and whether it is of a document that was never saved.
    struct RecoveryCopy {
        QString name;
        QDateTime written;
        bool untitled = false;
    };
    enum class RecoveryChoice { recover, ignore };
    // A recovery copy was written after the file was last saved: open the copy, or ignore it (it is
    // removed).
    virtual RecoveryChoice askToRecover(const RecoveryCopy& copy) = 0;
    // A recovery copy could not be read; it is left where it is.
    virtual void presentRecoveryError(const RecoveryCopy& copy, const DocumentError& error) = 0;
    enum class FailedSaveChoice { closeWithoutSaving, cancel };
    // Saving a document that is being closed failed.
    virtual FailedSaveChoice askAfterFailedSave(Document& document, const DocumentError& error) = 0;
    // Another running copy of the app (in another session, for another user or on another
    // computer) has the file open: open it here as well, or not.
    struct FileInUse {
        QString name; // the file's name without its extension
        // Who has it open, on which computer and since when; empty where its lock file does not say.
        QString user;
        QString host;
        QDateTime since;
    };
    enum class InUseChoice { open, cancel };
    virtual InUseChoice askToOpenFileInUse(const FileInUse& use) = 0;
    enum class SaveInUseChoice { save, cancel };
    // The file a document is to be saved in (another than its own) is open in another running copy
    // of the app: write over it anyway, or cancel the save.
    virtual SaveInUseChoice askToSaveOverFileInUse(Document& document, const FileInUse& use) = 0;
    enum class ChangedFileChoice { overwrite, saveElsewhere, cancel };
    // The document's file changed on disk since it was read or last saved (another program wrote
    // it): write over it, save the document in another file (the changed one stays as it is), or
    // cancel the save.
    virtual ChangedFileChoice askAboutChangedFile(Document& document) = 0;
    virtual void presentOpenError(const QString& path, const DocumentError& error) = 0;
    virtual void presentSaveError(Document& document, const DocumentError& error) = 0;
    enum class ReadOnlyFileChoice { saveAs, cancel };
    // A save could not write the document's file because the file is write-protected: save the
    // document in another file (Bewaar als…), or leave it unsaved. By default the error is presented.
    virtual ReadOnlyFileChoice askAfterReadOnlyFile(Document& document, const DocumentError& error)
    {
        presentSaveError(document, error);
        return ReadOnlyFileChoice::cancel;
    }
    // A recovery copy of the document could not be written; the document and its file are as they
    // were, and the next change tries again.
    virtual void presentRecoveryCopyError(Document& document, const DocumentError& error) = 0;
    virtual void presentError(const DocumentError& error) = 0;
};

// The windows of documents; the UI makes them.
class DocumentWindowing {
public:
    virtual ~DocumentWindowing() = default;
    // Makes the document's windows without showing them.
    virtual void makeWindows(Document& document) = 0;
    // Shows the windows (in a window of their own when not placed yet) and brings them to the front.
    virtual void showWindows(Document& document) = 0;
    // Closes and discards the windows.
    virtual void closeWindows(Document& document) = 0;
};

class DocumentController : public QObject {
    Q_OBJECT
public:
    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    static DocumentController& shared();
    static void setSharedForTesting(DocumentController* controller);

    void setType(DocumentType type) { type_ = std::move(type); }
    const DocumentType& type() const { return type_; }
    void setPresenter(DocumentPresenter* presenter) { presenter_ = presenter; }
    DocumentPresenter* presenter() const { return presenter_; }
    void setWindowing(DocumentWindowing* windowing) { windowing_ = windowing; }
    // Files are read on a worker thread unless turned off (tests).
    void setReadsInBackground(bool on) { readsInBackground_ = on; }
    // How long after a change the recovery copy is written (two minutes); changes meanwhile wait
    // for the same write. Zero turns autosaving off.
    void setAutosaveDelay(std::chrono::milliseconds delay) { autosaveDelay_ = delay; }
    void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }
    // Where recovery copies go; RecoveryStore::defaultFolder() unless set.
    void setRecoveryFolder(const QString& folder) { recoveryFolder_ = folder; }
    RecoveryStore recoveryStore() const;

    // The open documents, in the order they were opened.
    QList<Document*> documents() const;
    bool hasDocuments() const { return !documents().isEmpty(); }
    Document* documentForPath(const QString& path) const;
    Document* documentForWindow(QObject* window) const;
    // A file is being read.
    bool hasPendingOpens() const { return !pending_.isEmpty(); }
    // How often the progress of a read is looked at (and readProgressed emitted).
    static constexpr std::chrono::milliseconds readProgressInterval{100};

    struct OpenResult {
        Document* document = nullptr;
        std::optional<DocumentError> error;
    };
    using OpenDone = std::function<void(const OpenResult&)>;
    // Opens a file, or takes the document that has it open already; `display` shows its windows.
    // A file that cannot be read makes no document. `done` runs on the UI thread. A recovery copy
    // newer than the file is offered first; a recovered document is edited.
    void openDocument(const QString& path, bool display, OpenDone done = {});
    // Offers the recovery copies of untitled documents, each as a new document (edited) when
    // recovered.
    void offerUntitledRecoveries();
    // A new untitled document, its windows made and shown when `display`. Throws DocumentError.
    Document* openUntitledDocument(bool display);

    // File > Nieuw: a new document in a window of its own; a failure is presented.
    void newDocument();
    // File > Open…: the Open panel, then every chosen file; failures are presented.
    void openDocumentWithPanel();
    // Files chosen elsewhere (handed over by a later launch) while the Open panel shows: the panel
    // closes and they open as if chosen in it. False when no Open panel can be closed now.
    bool openInsteadOfPanel(const QStringList& paths);
    // File > Bewaar (an untitled document asks for a place): the file is written on a worker
    // thread and the result reported by saveFinished; a failure is presented. A save asked for while
    // one of the same document runs follows it. A save removes the document's recovery copy.
    void startSave(Document& document);
    // File > Bewaar als…, in the same way.
    void startSaveAs(Document& document);
    // The same as startSave and startSaveAs, waiting for the result (the event loop runs meanwhile,
    // without user input). False when not saved.
    bool saveDocument(Document& document);
    bool saveDocumentAs(Document& document);
    // A save of the document is under way or waiting for one.
    bool isSaving(Document& document) const;
    // Waits (running the event loop without user input) until no save of the document is under way.
    void waitForSave(Document& document);
    // Closes a document. One with changes asks first: a titled one whether to save them, a new one
    // whether to keep it. False when the user cancelled or the document stays open.
    bool closeDocument(Document& document);
    // The review before the application quits: each document with changes in turn is shown and
    // asked about as at a close; the review stops at the first cancel. Documents whose changes
    // are thrown away are closed. False when the user cancelled.
    bool reviewUnsavedDocuments();
    // Writes the recovery copy of every document with changes now, on this thread (the session
    // ends without room for questions).
    void writeRecoveryCopies();

    // Waits until a background write of the document's recovery copy has finished.
    void waitForBackgroundSave(Document& document);
    // Removes the lock files of the open documents and takes no more for them: the application
    // quits (its documents stay open until it has).
    void releaseFileLocks();
    // The lock this app holds on the document's file, if any. A document whose file another app
    // had open (or whose lock could not be made) takes it as soon as it can: the moment the other
    // app lets go of its flock, when the lock file's folder changes, and at least once per
    // lockRetryInterval.
    const DocumentLock* fileLock(Document& document) const { return locks_.value(&document).get(); }
    static constexpr std::chrono::milliseconds lockRetryInterval{std::chrono::seconds(5)};

Q_SIGNALS:
    void documentAdded(zv::Document* document);
    void documentRemoved(zv::Document* document);
    // An Open panel was shown and has been dismissed; `choseSomething` when files or a new document
    // were asked for.
    void openPanelFinished(bool choseSomething);
    // A file (standardized path) started to be read, read further (0 to 1), and was read or failed.
    void readStarted(const QString& path);
    void readProgressed(const QString& path, double fraction);
    void readFinished(const QString& path);
    // A save started by startSave or startSaveAs (or their waiting forms) has ended; `saved` when
    // the file was written.
    void saveFinished(zv::Document* document, bool saved);

private:
    struct Read;
    struct LockWait;
    struct Pending {
        QList<std::pair<bool, OpenDone>> waiters;
        std::shared_ptr<Read> read;
        // The lock taken on the file for the document being read.
        std::shared_ptr<DocumentLock> lock;
        // Or the wait for it, when the file was opened anyway while another app had it open.
        std::shared_ptr<LockWait> wait;
    };
    // Where a document comes from: its file, or a recovery copy of it (`recovered`).
    struct Source {
        QString path;
        bool recovered = false;
        QString recoveryKey; // the copy's key; set for a copy, and for a file whose copy failed to read
        bool recoveryUnreadable = false;
        DocumentPresenter::RecoveryCopy copy;
    };
    void startRead(const QString& key, const Source& source);
    void pollRead(const QString& key);
    void finishOpen(const QString& key, const Source& source, std::function<std::unique_ptr<Document>()> make,
                    std::optional<DocumentError> error, const std::optional<FileStamp>& stamp);
    // Ends an open that was given up before the file was read: no document, no error.
    void abandonOpen(const QString& key);
    // The file has been written (its inode too may be another) or changed by someone else since
    // the document read or last wrote it.
    static bool fileChangedSinceStamp(Document& document);
    Document* adopt(std::unique_ptr<Document> document);
    void remove(Document& document);
    // The place a save as writes to (the save panel's, with the extension); nothing when cancelled.
    std::optional<QString> askSavePath(Document& document);
    // How a save ended: written, or not (with the error when the write failed; none when cancelled).
    using SaveDone = std::function<void(bool saved, const std::optional<DocumentError>& error)>;
    // Starts a save (asking for a place when `withPanel` or untitled) after any save of the document
    // under way; the file is written on a worker and `done` runs on the UI thread, unless the
    // document is closed by then. False when the panel was cancelled (`done` is not called).
    bool beginSave(Document& document, bool withPanel, SaveDone done);
    // Writes to `path`, or to the document's file at the time when absent.
    void runWrite(Document& document, const std::optional<QString>& path, SaveDone done);
    void finishWrite(Document& document, bool saved, const std::optional<DocumentError>& error, const SaveDone& done);
    // beginSave, then waits for the result. True when saved; `error` tells why a write failed.
    bool saveAndWait(Document& document, bool withPanel, std::optional<DocumentError>& error);
    // Runs the event loop without user input until `done` holds or the document is closed.
    void spinUntil(Document& document, const std::function<bool()>& done);
    // The question of a close or a quit for a document with changes; saves or forgets the changes
    // as answered. False when cancelled or not saved.
    bool settleChanges(Document& document, bool& discarded);

    struct Recovery;
    Recovery& recovery(Document& document);
    QString recoveryKey(Document& document);
    void scheduleAutosave(Document& document);
    void autosave(Document& document);
    // Removes the document's recovery copies (after a save or when its changes are thrown away).
    void discardRecovery(Document& document);
    Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::main(); }

    // The document has its file open without the file's lock: it takes the lock once it is free.
    void waitForLock(Document& document);
    // Waits on a thread of its own for the flock of `file` that someone else holds, and takes the
    // lock the moment it is free (the next retryLocks hands it to the document).
    // None when no thread can be had.
    std::shared_ptr<LockWait> startLockWait(const QString& file);
    // Calls the wait off: its thread ends at once, releasing a lock it took.
    static void endLockWait(const std::shared_ptr<LockWait>& wait);
    void stopLockWait(Document* document);
    // Tries the locks of the waiting documents, then watches their folders and schedules the next
    // try. After a change of a watched folder (`folderChanged`) only the documents whose lock name
    // stands otherwise than after their last try are tried, and the next timed try stays as it was.
    void retryLocks(bool folderChanged = false);

    DocumentType type_;
    DocumentPresenter* presenter_ = nullptr;
    DocumentWindowing* windowing_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    bool readsInBackground_ = true;
    std::chrono::milliseconds autosaveDelay_{std::chrono::minutes(2)};
    QString recoveryFolder_;
    QList<QPointer<Document>> documents_;
    QHash<QString, Pending> pending_;
    QHash<Document*, std::shared_ptr<Recovery>> recoveries_;
    struct Save;
    QHash<Document*, std::shared_ptr<Save>> saves_;
    QHash<Document*, std::shared_ptr<DocumentLock>> locks_;
    QList<QPointer<Document>> lockWaiters_;
    QHash<Document*, std::shared_ptr<LockWait>> lockWaits_;
    // What stood under each waiting document's lock name after its last try.
    QHash<Document*, QByteArray> lockStandings_;
    std::unique_ptr<QFileSystemWatcher> lockFolders_;
    ScheduledCall lockRetry_;
    bool lockRetryQueued_ = false;
    bool openPanelShows_ = false;
    QStringList handedToOpenPanel_;
};

} // namespace zv
