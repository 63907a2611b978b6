#include "Platform/Document/DocumentController.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Tasks/WorkPool.h"
#include "Platform/Text/ShownText.h"
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <sys/stat.h>

namespace zv {

// A read under way: the reader's progress, looked at from the UI thread.
struct DocumentController::Read {
    std::atomic<double> fraction{0};
    double reported = -1;
    ScheduledCall poll;
};

// The recovery copies of one open document.
struct DocumentController::Recovery {
    ScheduledCall timer;
    // The write under way (a finished future when there is none).
    QFuture<void> write;
    // The key of the document's copies while it is untitled; made on first use.
    QString untitledKey;
    // Keys under which a copy of this document may lie.
    QSet<QString> writtenKeys;
    // A copy that could not be read when the document was opened: never written over or removed.
    QString unreadableKey;
    // Copies to remove once the write under way has finished.
    QSet<QString> pendingDiscard;
    // A copy could not be made and the user was told; told again only after a copy was written.
    bool toldFailure = false;
};

// A wait on a thread of its own for the flock of a lock file that someone else holds.
struct DocumentController::LockWait {
    QString file;
    std::mutex mutex;
    // Told when the wait has ended; cleared once nobody waits for its result.
    DocumentController* controller = nullptr;
    bool ended = false;
    // The lock it took, until the controller takes it over.
    std::shared_ptr<DocumentLock> lock;
    // Ends the wait in flock at once when nobody waits for it any more.
    DocumentLock::WaitCancel cancel;
};

// The saves of one open document: the one under way, and those asked for meanwhile.
struct DocumentController::Save {
    bool running = false;
    QFuture<void> write;
    QList<std::function<void()>> queued;
};

namespace {

DocumentController* g_testing = nullptr;

struct ReadOutcome {
    std::function<std::unique_ptr<Document>()> make;
    std::optional<DocumentError> error;
    // The document's file as it was before the read began.
    std::optional<FileStamp> stamp = std::nullopt;
};

ReadOutcome readFile(const DocumentType& type, const QString& path, const DocumentType::ReadProgress& progress)
{
    try {
        if (!type.read)
            return {{}, DocumentError(QStringLiteral("Dit soort document kan niet worden geopend."))};
        return {type.read(path, progress), std::nullopt};
    } catch (const DocumentError& e) {
        return {{}, e};
    } catch (const std::exception&) {
        return {{}, DocumentError(QStringLiteral("Het bestand kan niet worden gelezen."))};
    }
}

// Reads `path` (the file `file`, or a recovery copy of it), with the file's stamp from before.
ReadOutcome readStamped(const DocumentType& type, const QString& file, const QString& path,
                        const DocumentType::ReadProgress& progress)
{
    std::optional<FileStamp> stamp = FileStamp::of(file);
    ReadOutcome outcome = readFile(type, path, progress);
    outcome.stamp = stamp;
    return outcome;
}

// The file's name for a sentence of the app's own: the name is anyone's, so it keeps no line break or
// character that turns the text after it around.
QString nameOfFile(const QString& path) { return text::shownName(QFileInfo(path).completeBaseName()); }

// A recovery copy written, or why not.
struct CopyOutcome {
    bool written = false;
    DocumentError failure{QString()};
};

void removeCopies(const RecoveryStore& store, QSet<QString>& keys)
{
    for (const QString& key : std::as_const(keys))
        store.remove(key);
    keys.clear();
}

} // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {}

DocumentController::~DocumentController()
{
    // The documents go with this object; nothing they signal on the way concerns it any more.
    for (Document* d : documents())
        disconnect(d, nullptr, this, nullptr);
    const RecoveryStore store = recoveryStore();
    for (auto& r : recoveries_) {
        r->timer.cancel();
        r->write.waitForFinished();
        removeCopies(store, r->pendingDiscard);
    }
    for (auto& save : saves_)
        save->write.waitForFinished();
    lockRetry_.cancel();
    const QList<Document*> waiting = lockWaits_.keys();
    for (Document* d : waiting)
        stopLockWait(d);
    for (Pending& pending : pending_)
        endLockWait(std::exchange(pending.wait, nullptr));
}

DocumentController& DocumentController::shared()
{
    if (g_testing)
        return *g_testing;
    static DocumentController* controller = new DocumentController();
    return *controller;
}

void DocumentController::setSharedForTesting(DocumentController* controller) { g_testing = controller; }

RecoveryStore DocumentController::recoveryStore() const
{
    return RecoveryStore(recoveryFolder_.isEmpty() ? RecoveryStore::defaultFolder() : recoveryFolder_, type_.extension);
}

QList<Document*> DocumentController::documents() const
{
    QList<Document*> out;
    for (const auto& d : documents_)
        if (d)
            out.append(d.data());
    return out;
}

Document* DocumentController::documentForPath(const QString& path) const
{
    const QString key = Document::standardizedPath(path);
    for (Document* d : documents())
        if (d->filePath() && *d->filePath() == key)
            return d;
    return nullptr;
}

Document* DocumentController::documentForWindow(QObject* window) const
{
    if (!window)
        return nullptr;
    for (Document* d : documents())
        if (d->windows().contains(window))
            return d;
    return nullptr;
}

// ---- Opening ----------------------------------------------------------------------------------

void DocumentController::openDocument(const QString& path, bool display, OpenDone done)
{
    const QString key = Document::standardizedPath(path);
    if (Document* open = documentForPath(key)) {
        if (display && windowing_) {
            if (open->windows().isEmpty())
                windowing_->makeWindows(*open);
            windowing_->showWindows(*open);
        }
        if (done)
            done({open, std::nullopt});
        return;
    }
    auto& pending = pending_[key];
    pending.waiters.append({display, std::move(done)});
    if (pending.waiters.size() > 1)
        return; // a read of this file is under way already

    // Another running copy of the app has the file open: said before anything is read.
    if (QFileInfo::exists(key)) {
        DocumentLock::Attempt lock = DocumentLock::take(key);
        if (lock.heldBy && presenter_) {
            const DocumentPresenter::FileInUse use{nameOfFile(key), lock.heldBy->user, lock.heldBy->host, lock.heldBy->since};
            if (presenter_->askToOpenFileInUse(use) == DocumentPresenter::InUseChoice::cancel) {
                abandonOpen(key);
                return;
            }
        }
        pending_[key].lock = std::shared_ptr<DocumentLock>(std::move(lock.lock));
        // Opened anyway: the wait for the lock starts now, so that it holds the lock from the moment
        // the other app lets go, also while a recovery question shows and the file is read.
        if (lock.canWait)
            pending_[key].wait = startLockWait(key);
    }

    Source source{key};
    if (presenter_) {
        const RecoveryStore store = recoveryStore();
        if (const auto copy = store.newerCopy(key)) {
            source.copy = {nameOfFile(key), copy->written, false};
            if (presenter_->askToRecover(source.copy) == DocumentPresenter::RecoveryChoice::recover) {
                source.path = copy->copyPath;
                source.recovered = true;
                source.recoveryKey = copy->key;
            } else {
                store.remove(copy->key);
            }
        }
    }
    startRead(key, source);
}

void DocumentController::startRead(const QString& key, const Source& source)
{
    auto read = std::make_shared<Read>();
    pending_[key].read = read;
    Q_EMIT readStarted(key);
    const DocumentType::ReadProgress progress = [read](double fraction) {
        read->fraction.store(std::clamp(fraction, 0.0, 1.0), std::memory_order_relaxed);
    };
    auto finish = [this, key, source](ReadOutcome outcome) {
        if (outcome.error && source.recovered) {
            // The copy cannot be read: it stays where it is, and the file itself is read.
            if (presenter_)
                presenter_->presentRecoveryError(source.copy, *outcome.error);
            Source file{key};
            file.recoveryKey = source.recoveryKey;
            file.recoveryUnreadable = true;
            startRead(key, file);
            return;
        }
        finishOpen(key, source, std::move(outcome.make), std::move(outcome.error), outcome.stamp);
    };
    if (!readsInBackground_) {
        finish(readStamped(type_, key, source.path, progress));
        return;
    }
    pollRead(key);
    QPointer<DocumentController> self(this);
    QtConcurrent::run(&WorkPool::shared(),
                      [type = type_, key, path = source.path, progress] { return readStamped(type, key, path, progress); })
        .then(this, [self, finish](ReadOutcome outcome) {
            // Always on a later turn, also when the read ended before this continuation was attached.
            QMetaObject::invokeMethod(
                self, [self, finish, outcome] {
                    if (self)
                        finish(outcome);
                },
                Qt::QueuedConnection);
        });
}

void DocumentController::pollRead(const QString& key)
{
    const auto it = pending_.constFind(key);
    if (it == pending_.constEnd() || !it->read)
        return;
    const std::shared_ptr<Read> read = it->read;
    const double fraction = read->fraction.load(std::memory_order_relaxed);
    if (fraction != read->reported) {
        read->reported = fraction;
        Q_EMIT readProgressed(key, fraction);
    }
    QPointer<DocumentController> self(this);
    read->poll = scheduler().after(readProgressInterval, [self, key, read] {
        if (self && self->pending_.value(key).read == read)
            self->pollRead(key);
    });
}

void DocumentController::abandonOpen(const QString& key)
{
    const Pending pending = pending_.take(key);
    endLockWait(pending.wait);
    for (const auto& w : pending.waiters)
        if (w.second)
            w.second({nullptr, std::nullopt});
}

void DocumentController::finishOpen(const QString& key, const Source& source,
                                    std::function<std::unique_ptr<Document>()> make, std::optional<DocumentError> error,
                                    const std::optional<FileStamp>& stamp)
{
    Pending pending = pending_.take(key);
    if (pending.read)
        pending.read->poll.cancel();
    Q_EMIT readFinished(key);
    Document* document = error ? nullptr : documentForPath(key);
    if (!error && !document) {
        try {
            std::unique_ptr<Document> made = make();
            made->setFilePath(key);
            made->setFileStamp(stamp);
            if (source.recovered)
                made->markEditedSinceSave();
            document = adopt(std::move(made));
            if (pending.lock) {
                locks_.insert(document, pending.lock);
            } else {
                if (pending.wait)
                    lockWaits_.insert(document, std::exchange(pending.wait, nullptr));
                waitForLock(*document);
            }
            Recovery& r = recovery(*document);
            if (source.recovered)
                r.writtenKeys.insert(source.recoveryKey);
            if (source.recoveryUnreadable)
                r.unreadableKey = source.recoveryKey;
        } catch (const DocumentError& e) {
            error = e;
        }
    }
    endLockWait(pending.wait);
    bool display = false;
    for (const auto& w : pending.waiters)
        display = display || w.first;
    if (document && display && windowing_) {
        if (document->windows().isEmpty())
            windowing_->makeWindows(*document);
        windowing_->showWindows(*document);
    }
    for (const auto& w : pending.waiters)
        if (w.second)
            w.second({document, error});
}

void DocumentController::offerUntitledRecoveries()
{
    if (!presenter_)
        return;
    const RecoveryStore store = recoveryStore();
    QSet<QString> taken;
    for (const auto& r : std::as_const(recoveries_))
        taken.unite(r->writtenKeys);
    for (const RecoveryStore::Entry& copy : store.untitledCopies()) {
        if (taken.contains(copy.key))
            continue;
        const DocumentPresenter::RecoveryCopy offered{QStringLiteral("Naamloos"), copy.written, true};
        if (presenter_->askToRecover(offered) == DocumentPresenter::RecoveryChoice::ignore) {
            store.remove(copy.key);
            continue;
        }
        ReadOutcome outcome = readFile(type_, copy.copyPath, {});
        Document* document = nullptr;
        if (!outcome.error) {
            try {
                std::unique_ptr<Document> made = outcome.make();
                made->markEditedSinceSave();
                document = adopt(std::move(made));
            } catch (const DocumentError& e) {
                outcome.error = e;
            }
        }
        if (!document) {
            presenter_->presentRecoveryError(offered, *outcome.error);
            continue;
        }
        Recovery& r = recovery(*document);
        r.untitledKey = copy.key;
        r.writtenKeys.insert(copy.key);
        if (windowing_) {
            windowing_->makeWindows(*document);
            windowing_->showWindows(*document);
        }
    }
}

Document* DocumentController::adopt(std::unique_ptr<Document> document)
{
    Document* d = document.release();
    d->setParent(this);
    documents_.append(d);
    recoveries_.insert(d, std::make_shared<Recovery>());
    connect(d, &Document::contentChanged, this, [this, d] { scheduleAutosave(*d); });
    // Saved, or back at the saved state: a recovery copy would only repeat the file.
    connect(d, &Document::editedChanged, this, [this, d](bool edited) {
        if (!edited)
            discardRecovery(*d);
    });
    Q_EMIT documentAdded(d);
    return d;
}

Document* DocumentController::openUntitledDocument(bool display)
{
    if (!type_.makeUntitled)
        throw DocumentError(QStringLiteral("Er kan geen nieuw document worden gemaakt."));
    Document* d = adopt(type_.makeUntitled());
    if (display && windowing_) {
        windowing_->makeWindows(*d);
        windowing_->showWindows(*d);
    }
    return d;
}

void DocumentController::newDocument()
{
    try {
        openUntitledDocument(true);
    } catch (const DocumentError& e) {
        if (presenter_)
            presenter_->presentError(e);
    }
}

void DocumentController::openDocumentWithPanel()
{
    if (!presenter_)
        return;
    const bool outer = std::exchange(openPanelShows_, true);
    auto choice = presenter_->runOpenPanel(type_);
    openPanelShows_ = outer;
    // Files handed over while the panel showed closed it: they are what was chosen.
    choice.paths += std::exchange(handedToOpenPanel_, {});
    if (choice.newDocument)
        newDocument();
    for (const QString& path : std::as_const(choice.paths)) {
        QPointer<DocumentController> self(this);
        openDocument(path, true, [self, path](const OpenResult& r) {
            if (self && r.error && self->presenter_)
                self->presenter_->presentOpenError(path, *r.error);
        });
    }
    Q_EMIT openPanelFinished(choice.newDocument || !choice.paths.isEmpty());
}

bool DocumentController::openInsteadOfPanel(const QStringList& paths)
{
    if (!openPanelShows_ || !presenter_ || !presenter_->closeOpenPanel())
        return false;
    handedToOpenPanel_ += paths;
    return true;
}

// ---- Saving and closing -----------------------------------------------------------------------

std::optional<QString> DocumentController::askSavePath(Document& document)
{
    if (!presenter_)
        return std::nullopt;
    auto path = presenter_->runSavePanel(document, type_);
    if (!path || path->isEmpty())
        return std::nullopt;
    const QString suffix = QLatin1Char('.') + type_.extension;
    if (!type_.extension.isEmpty() && !path->endsWith(suffix, Qt::CaseInsensitive))
        path = *path + suffix;
    // Another running copy of the app has that file open: its work would be lost at its next save,
    // or this at ours.
    const QString key = Document::standardizedPath(*path);
    if (key != document.filePath()) {
        std::optional<DocumentLock::Owner> owner;
        if (Document* other = documentForPath(key); other && other != &document) {
            // Another window of this app has it open: the same loss as with another app's.
            owner = DocumentLock::thisProcess();
            const DocumentLock* held = fileLock(*other);
            owner->since = held && held->owner().pid == owner->pid ? held->owner().since : QDateTime();
        } else {
            owner = DocumentLock::openElsewhere(key);
        }
        if (owner) {
            const DocumentPresenter::FileInUse use{nameOfFile(key), owner->user, owner->host, owner->since};
            if (presenter_->askToSaveOverFileInUse(document, use) == DocumentPresenter::SaveInUseChoice::cancel)
                return std::nullopt;
        }
    }
    return path;
}

bool DocumentController::beginSave(Document& document, bool withPanel, SaveDone done)
{
    document.commitEditing();
    auto& save = saves_[&document];
    if (!save)
        save = std::make_shared<Save>();
    std::optional<QString> path;
    // A plain save while another runs follows it to whatever file that one leaves.
    if (withPanel || (!document.filePath() && !isSaving(document))) {
        path = askSavePath(document);
        if (!path)
            return false;
    }
    if (isSaving(document)) {
        QPointer<Document> guard(&document);
        save->queued.append([this, guard, path, done] {
            if (guard)
                runWrite(*guard, path, done);
        });
    } else {
        runWrite(document, path, std::move(done));
    }
    return true;
}

void DocumentController::runWrite(Document& document, const std::optional<QString>& path, SaveDone done)
{
    std::optional<QString> target = path ? path : document.filePath();
    // Someone else wrote the file since this document read or wrote it: never written over unasked.
    if (!path && target && fileChangedSinceStamp(document)) {
        QPointer<Document> guard(&document);
        const auto choice =
            presenter_ ? presenter_->askAboutChangedFile(document) : DocumentPresenter::ChangedFileChoice::cancel;
        if (!guard || !documents_.contains(guard))
            return; // closed meanwhile
        if (choice == DocumentPresenter::ChangedFileChoice::cancel) {
            finishWrite(document, false, std::nullopt, done);
            return;
        }
        if (choice == DocumentPresenter::ChangedFileChoice::saveElsewhere)
            target.reset();
    }
    if (!target) {
        target = askSavePath(document);
        if (!target) {
            finishWrite(document, false, std::nullopt, done);
            return;
        }
    }
    const QString file = Document::standardizedPath(*target);
    waitForBackgroundSave(document);
    std::function<void(const QString&)> writer;
    try {
        writer = document.makeWriter();
    } catch (const DocumentError& e) {
        finishWrite(document, false, e, done);
        return;
    }
    const std::shared_ptr<Save> save = saves_.value(&document);
    const quint64 revision = document.contentRevision();
    const bool wasEdited = document.isEdited();
    // The file is written through a temporary one and a rename: its stamp is taken after the rename.
    auto stamp = std::make_shared<std::optional<FileStamp>>();
    writer = [write = std::move(writer), stamp](const QString& path) {
        write(path);
        *stamp = FileStamp::of(path);
    };
    QFuture<std::optional<DocumentError>> write = QtConcurrent::run(&WorkPool::shared(), [writer, file]() -> std::optional<DocumentError> {
        try {
            writer(file);
            return std::nullopt;
        } catch (const DocumentError& e) {
            return e;
        } catch (const std::exception&) {
            return DocumentError(QStringLiteral("Het bestand kan niet worden bewaard."));
        }
    });
    save->running = true;
    save->write = QFuture<void>(write);
    QPointer<Document> guard(&document);
    // The save holds its future, and the future its continuation: the continuation holds the save
    // weakly, or the two would keep each other once the document is gone.
    write.then(this, [this, guard, weakSave = std::weak_ptr<Save>(save), file, revision, wasEdited, done,
                      stamp](const std::optional<DocumentError>& error) {
        const std::shared_ptr<Save> save = weakSave.lock();
        if (save)
            save->running = false;
        if (!save || !guard || saves_.value(guard.data()) != save)
            return; // closed meanwhile
        Document& d = *guard;
        if (!error) {
            const bool moved = d.filePath() != file;
            d.noteWritten(file, revision);
            d.setFileStamp(*stamp);
            // Saved in another file: the lock goes with the document (the old lock file is removed);
            // when another app has the new file open, the document waits for its lock there.
            if (moved) {
                stopLockWait(&d); // a wait for the old file's lock ends with it
                std::shared_ptr<DocumentLock> lock(DocumentLock::take(file).lock);
                if (lock) {
                    locks_.insert(&d, lock);
                } else {
                    locks_.remove(&d);
                    waitForLock(d);
                }
            }
            if (!wasEdited && revision == d.contentRevision())
                discardRecovery(d); // no edited-state change tells of this save
        }
        finishWrite(d, !error, error, done);
    });
}

void DocumentController::finishWrite(Document& document, bool saved, const std::optional<DocumentError>& error,
                                     const SaveDone& done)
{
    QPointer<Document> guard(&document);
    if (done)
        done(saved, error);
    if (!guard)
        return;
    const std::shared_ptr<Save> save = saves_.value(guard.data());
    if (save && !save->running && !save->queued.isEmpty())
        save->queued.takeFirst()();
    if (guard)
        Q_EMIT saveFinished(guard.data(), saved);
}

bool DocumentController::fileChangedSinceStamp(Document& document)
{
    const std::optional<FileStamp>& recorded = document.fileStamp();
    if (!recorded || !document.filePath())
        return false;
    // A file that is gone is written anew: nothing of anyone else is lost.
    const std::optional<FileStamp> now = FileStamp::of(*document.filePath());
    return now && *now != *recorded;
}

bool DocumentController::isSaving(Document& document) const
{
    const auto save = saves_.value(&document);
    return save && (save->running || !save->queued.isEmpty());
}

void DocumentController::spinUntil(Document& document, const std::function<bool()>& done)
{
    QPointer<Document> guard(&document);
    const auto finished = [&] { return !guard || !documents_.contains(guard) || done(); };
    if (finished())
        return;
    QEventLoop loop;
    connect(this, &DocumentController::saveFinished, &loop, [&] {
        if (finished())
            loop.quit();
    });
    connect(this, &DocumentController::documentRemoved, &loop, [&] {
        if (finished())
            loop.quit();
    });
    while (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DocumentController::waitForSave(Document& document)
{
    QPointer<Document> guard(&document);
    spinUntil(document, [this, guard] { return !guard || !isSaving(*guard); });
}

bool DocumentController::saveAndWait(Document& document, bool withPanel, std::optional<DocumentError>& error)
{
    struct Outcome {
        bool finished = false;
        bool saved = false;
        std::optional<DocumentError> error;
    };
    auto outcome = std::make_shared<Outcome>();
    if (!beginSave(document, withPanel, [outcome](bool saved, const std::optional<DocumentError>& e) {
            outcome->finished = true;
            outcome->saved = saved;
            outcome->error = e;
        }))
        return false;
    spinUntil(document, [outcome] { return outcome->finished; });
    error = outcome->error;
    return outcome->saved;
}

void DocumentController::startSave(Document& document)
{
    QPointer<DocumentController> self(this);
    beginSave(document, false, [self, guard = QPointer<Document>(&document)](bool, const std::optional<DocumentError>& e) {
        if (!self || !guard || !e || !self->presenter_)
            return;
        // A write-protected file is kept as it is: the document may go into another one.
        if (!e->isReadOnlyFile())
            self->presenter_->presentSaveError(*guard, *e);
        else if (self->presenter_->askAfterReadOnlyFile(*guard, *e) == DocumentPresenter::ReadOnlyFileChoice::saveAs && guard)
            self->startSaveAs(*guard);
    });
}

void DocumentController::startSaveAs(Document& document)
{
    QPointer<DocumentController> self(this);
    beginSave(document, true, [self, guard = QPointer<Document>(&document)](bool, const std::optional<DocumentError>& e) {
        if (self && guard && e && self->presenter_)
            self->presenter_->presentSaveError(*guard, *e);
    });
}

bool DocumentController::saveDocument(Document& document)
{
    std::optional<DocumentError> error;
    if (saveAndWait(document, false, error))
        return true;
    if (!error || !presenter_)
        return false;
    if (!error->isReadOnlyFile()) {
        presenter_->presentSaveError(document, *error);
        return false;
    }
    QPointer<Document> guard(&document);
    return presenter_->askAfterReadOnlyFile(document, *error) == DocumentPresenter::ReadOnlyFileChoice::saveAs && guard &&
           saveDocumentAs(*guard);
}

bool DocumentController::saveDocumentAs(Document& document)
{
    std::optional<DocumentError> error;
    if (saveAndWait(document, true, error))
        return true;
    if (error && presenter_)
        presenter_->presentSaveError(document, *error);
    return false;
}

bool DocumentController::settleChanges(Document& document, bool& discarded)
{
    discarded = false;
    if (document.filePath()) {
        const auto choice = presenter_ ? presenter_->askToSaveChanges(document) : DocumentPresenter::SaveChoice::cancel;
        if (choice == DocumentPresenter::SaveChoice::cancel)
            return false;
        if (choice == DocumentPresenter::SaveChoice::discard) {
            discardRecovery(document);
            discarded = true;
            return true;
        }
        std::optional<DocumentError> error;
        if (saveAndWait(document, false, error))
            return true;
        if (!error)
            return false;
        if (presenter_->askAfterFailedSave(document, *error) == DocumentPresenter::FailedSaveChoice::cancel)
            return false;
        discarded = true; // closed unsaved: the recovery copy stays for the next open
        return true;
    }
    const auto choice = presenter_ ? presenter_->askToKeepNewDocument(document) : DocumentPresenter::KeepChoice::cancel;
    if (choice == DocumentPresenter::KeepChoice::cancel)
        return false;
    if (choice == DocumentPresenter::KeepChoice::save)
        return saveDocumentAs(document);
    discardRecovery(document);
    discarded = true;
    return true;
}

bool DocumentController::closeDocument(Document& document)
{
    QPointer<Document> guard(&document);
    document.commitEditing();
    waitForSave(document); // a save under way decides whether there are changes left
    if (!guard)
        return true;
    bool discarded = false;
    if (document.isEdited() && !settleChanges(document, discarded))
        return false;
    if (guard)
        remove(*guard);
    return true;
}

bool DocumentController::reviewUnsavedDocuments()
{
    QList<QPointer<Document>> reviewed;
    for (Document* d : documents())
        reviewed.append(d);
    for (const auto& d : reviewed) {
        if (d) {
            d->commitEditing();
            waitForSave(*d);
        }
        if (!d || !d->isEdited())
            continue;
        // The question is asked over the document's window, brought to the front first.
        if (windowing_ && !d->windows().isEmpty())
            windowing_->showWindows(*d);
        const bool untitled = !d->filePath();
        bool discarded = false;
        if (!settleChanges(*d, discarded))
            return false;
        // Saved titled documents stay open until the app quits; the others are closed now.
        if (d && (discarded || untitled))
            remove(*d);
    }
    return true;
}

void DocumentController::remove(Document& document)
{
    if (auto save = saves_.take(&document)) {
        save->queued.clear();
        save->write.waitForFinished();
    }
    if (auto r = recoveries_.value(&document)) {
        r->timer.cancel();
        r->write.waitForFinished();
        removeCopies(recoveryStore(), r->pendingDiscard);
        if (!document.isEdited())
            discardRecovery(document);
        recoveries_.remove(&document);
    }
    locks_.remove(&document);
    stopLockWait(&document);
    if (lockWaiters_.removeIf([&document](const QPointer<Document>& d) { return !d || d.data() == &document; }) > 0)
        retryLocks();
    if (windowing_)
        windowing_->closeWindows(document);
    documents_.removeIf([&document](const QPointer<Document>& d) { return !d || d.data() == &document; });
    Q_EMIT documentRemoved(&document);
    document.deleteLater();
}

// ---- File locks -------------------------------------------------------------------------------

void DocumentController::releaseFileLocks()
{
    locks_.clear();
    lockWaiters_.clear();
    const QList<Document*> waiting = lockWaits_.keys();
    for (Document* d : waiting)
        stopLockWait(d);
    for (Pending& pending : pending_)
        endLockWait(std::exchange(pending.wait, nullptr));
    retryLocks();
}

std::shared_ptr<DocumentController::LockWait> DocumentController::startLockWait(const QString& file)
{
    auto wait = std::make_shared<LockWait>();
    wait->file = file;
    wait->controller = this;
    try {
        std::thread thread([wait] {
            std::shared_ptr<DocumentLock> lock(
                DocumentLock::take(wait->file, DocumentLock::Wait::untilFree, &wait->cancel).lock);
            const std::lock_guard guard(wait->mutex);
            wait->ended = true;
            if (!wait->controller)
                return; // nobody waits for it: released (its lock file removed) on the way out
            wait->lock = std::move(lock);
            DocumentController* controller = wait->controller;
            QMetaObject::invokeMethod(controller, [controller] { controller->retryLocks(); }, Qt::QueuedConnection);
        });
        ::pthread_setname_np(thread.native_handle(), "document-lock");
        thread.detach();
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: the retries find the lock free
    }
    return wait;
}

void DocumentController::endLockWait(const std::shared_ptr<LockWait>& wait)
{
    if (!wait)
        return;
    std::shared_ptr<DocumentLock> taken;
    {
        const std::lock_guard guard(wait->mutex);
        wait->controller = nullptr;
        taken = std::move(wait->lock);
    }
    wait->cancel.cancel();
}

void DocumentController::stopLockWait(Document* document) { endLockWait(lockWaits_.take(document)); }

void DocumentController::waitForLock(Document& document)
{
    if (!document.filePath())
        return;
    if (!lockWaiters_.contains(&document))
        lockWaiters_.append(&document);
    retryLocks();
}

namespace {

// What stands under a lock file's name, and who may write its folder: what a change of the folder
// means to a document waiting for that lock. A try of its own that could make no lock file (a
// full disk) leaves it as it was.
QByteArray lockStanding(const QString& lockPath)
{
    QByteArray out;
    struct stat st {};
    if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0)
        out += QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
               QByteArray::number(st.st_mode) + ':' + QByteArray::number(qint64(st.st_size)) + ':' +
               QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    out += '/';
    if (::stat(QFile::encodeName(QFileInfo(lockPath).absolutePath()).constData(), &st) == 0)
        out += QByteArray::number(st.st_mode) + ':' + QByteArray::number(st.st_uid) + ':' + QByteArray::number(st.st_gid);
    return out;
}

} // namespace

void DocumentController::retryLocks(bool folderChanged)
{
    // A try for a change of the folder leaves the next timed try where it is: a folder that keeps
    // changing never puts it off.
    if (!folderChanged)
        lockRetry_.cancel();
    // The locks that waits on their threads have taken go to their documents.
    for (auto it = lockWaits_.begin(); it != lockWaits_.end();) {
        std::shared_ptr<DocumentLock> lock;
        {
            const std::lock_guard guard(it.value()->mutex);
            if (!it.value()->ended) {
                ++it;
                continue;
            }
            it.value()->controller = nullptr;
            lock = std::move(it.value()->lock);
        }
        Document* d = it.key();
        const QString file = it.value()->file;
        it = lockWaits_.erase(it);
        const bool stillWaiting = std::any_of(lockWaiters_.cbegin(), lockWaiters_.cend(),
                                              [d](const QPointer<Document>& w) { return w.data() == d; });
        if (lock && stillWaiting && d->filePath() == file && !locks_.value(d))
            locks_.insert(d, lock);
    }
    QStringList folders;
    QHash<Document*, QByteArray> standings;
    lockWaiters_.removeIf([this, &folders, &standings, folderChanged](const QPointer<Document>& d) {
        if (!d || !documents_.contains(d) || !d->filePath() || locks_.value(d.data())) {
            stopLockWait(d.data());
            return true;
        }
        const QString file = *d->filePath();
        const QString lockPath = DocumentLock::lockPathFor(file);
        const QString folder = QFileInfo(lockPath).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
        // A change in the folder that left the lock's name as the last try left it: nothing to try.
        const QByteArray standing = lockStanding(lockPath);
        if (folderChanged && lockStandings_.value(d.data()) == standing) {
            standings.insert(d.data(), standing);
            return false;
        }
        DocumentLock::Attempt attempt = DocumentLock::take(file);
        if (attempt.lock) {
            stopLockWait(d.data());
            locks_.insert(d.data(), std::shared_ptr<DocumentLock>(std::move(attempt.lock)));
            return true;
        }
        standings.insert(d.data(), lockStanding(lockPath));
        // Someone holds the lock file's flock: taken the moment they let go, kill or crash included.
        if (const auto wait = lockWaits_.value(d.data()); wait && wait->file != file)
            stopLockWait(d.data());
        if (attempt.canWait && !lockWaits_.contains(d.data()))
            if (std::shared_ptr<LockWait> wait = startLockWait(file))
                lockWaits_.insert(d.data(), std::move(wait));
        return false;
    });
    lockStandings_ = std::move(standings);
    // The holder removes its lock file when it lets go: a change of the folder says so at once.
    if (!lockFolders_ && !folders.isEmpty()) {
        lockFolders_ = std::make_unique<QFileSystemWatcher>();
        connect(lockFolders_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
            if (std::exchange(lockRetryQueued_, true))
                return;
            QMetaObject::invokeMethod(
                this, [this] {
                    lockRetryQueued_ = false;
                    retryLocks(true);
                },
                Qt::QueuedConnection);
        });
    }
    if (lockFolders_) {
        const QStringList watched = lockFolders_->directories();
        for (const QString& folder : watched)
            if (!folders.contains(folder))
                lockFolders_->removePath(folder);
        for (const QString& folder : std::as_const(folders))
            if (!watched.contains(folder))
                lockFolders_->addPath(folder);
    }
    // A holder that ended without removing it, room made on a full disk (or a folder without change
    // notifications) is found by trying again now and then.
    if (lockWaiters_.isEmpty()) {
        lockRetry_.cancel();
        return;
    }
    if (lockRetry_.isPending())
        return;
    QPointer<DocumentController> self(this);
    lockRetry_ = scheduler().after(lockRetryInterval, [self] {
        if (self)
            self->retryLocks();
    });
}

// ---- Recovery copies --------------------------------------------------------------------------

DocumentController::Recovery& DocumentController::recovery(Document& document)
{
    auto& r = recoveries_[&document];
    if (!r)
        r = std::make_shared<Recovery>();
    return *r;
}

QString DocumentController::recoveryKey(Document& document)
{
    if (document.filePath())
        return RecoveryStore::keyForPath(*document.filePath());
    Recovery& r = recovery(document);
    if (r.untitledKey.isEmpty())
        r.untitledKey = RecoveryStore::keyForUntitled(QUuid::createUuid());
    return r.untitledKey;
}

void DocumentController::waitForBackgroundSave(Document& document)
{
    if (auto r = recoveries_.value(&document)) {
        r->write.waitForFinished();
        removeCopies(recoveryStore(), r->pendingDiscard);
    }
}

void DocumentController::scheduleAutosave(Document& document)
{
    if (autosaveDelay_.count() <= 0)
        return;
    Recovery& r = recovery(document);
    if (r.timer.isPending())
        return; // the write already due takes this change along
    QPointer<Document> guard(&document);
    r.timer = scheduler().after(autosaveDelay_, [this, guard] {
        if (guard)
            autosave(*guard);
    });
}

void DocumentController::autosave(Document& document)
{
    if (!document.isEdited())
        return;
    Recovery& r = recovery(document);
    if (!r.write.isFinished()) {
        scheduleAutosave(document);
        return;
    }
    const QString key = recoveryKey(document);
    if (key == r.unreadableKey)
        return;
    std::function<void(const QString&)> writer;
    try {
        writer = document.makeRecoveryWriter();
    } catch (const DocumentError&) {
        return;
    }
    const RecoveryStore store = recoveryStore();
    const std::optional<QString> path = document.filePath();
    r.writtenKeys.insert(key);
    r.pendingDiscard.remove(key);
    QFuture<CopyOutcome> write = QtConcurrent::run(&WorkPool::shared(), [store, key, path, writer] {
        try {
            store.writeRecord(key, path);
            writer(store.copyPath(key));
            return CopyOutcome{true};
        } catch (const DocumentError& e) {
            // No copy this time (an earlier one stays as it was); the next change tries again.
            return CopyOutcome{false, e};
        } catch (const std::exception&) {
            return CopyOutcome{};
        }
    });
    r.write = QFuture<void>(write);
    // Waiting for the write never waits for the continuation, which needs this thread's event loop.
    write.then(this, [this, guard = QPointer<Document>(&document), rp = recoveries_.value(&document),
                      store](const CopyOutcome& outcome) {
        removeCopies(store, rp->pendingDiscard);
        if (outcome.written)
            rp->toldFailure = false;
        if (outcome.written || rp->toldFailure || !guard || !presenter_)
            return;
        rp->toldFailure = true;
        const DocumentError& failure = outcome.failure;
        presenter_->presentRecoveryCopyError(
            *guard, DocumentError(store.failureDescription(guard->displayName(), failure), failure.isOutOfSpace(), failure.code()));
    });
}

void DocumentController::discardRecovery(Document& document)
{
    const auto found = recoveries_.value(&document);
    if (!found)
        return;
    Recovery& r = *found;
    r.timer.cancel();
    QSet<QString> keys = r.writtenKeys;
    r.writtenKeys.clear();
    if (document.filePath())
        keys.insert(RecoveryStore::keyForPath(*document.filePath()));
    keys.remove(r.unreadableKey);
    r.pendingDiscard.unite(keys);
    if (r.write.isFinished())
        removeCopies(recoveryStore(), r.pendingDiscard);
}

void DocumentController::writeRecoveryCopies()
{
    const RecoveryStore store = recoveryStore();
    for (Document* d : documents()) {
        d->commitEditing();
        if (!d->isEdited())
            continue;
        waitForBackgroundSave(*d);
        Recovery& r = recovery(*d);
        const QString key = recoveryKey(*d);
        if (key == r.unreadableKey)
            continue;
        r.timer.cancel();
        try {
            store.writeRecord(key, d->filePath());
            d->makeRecoveryWriter()(store.copyPath(key));
            r.writtenKeys.insert(key);
        } catch (const std::exception&) {
        }
    }
}

} // namespace zv
