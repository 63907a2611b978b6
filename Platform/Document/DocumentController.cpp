#include "Platform/Document/DocumentController.h"

#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

struct DocumentController::Autosave {
    ScheduledCall timer;
    QFuture<void> write;
    bool writing = false;
};

namespace {

DocumentController* g_testing = nullptr;

struct ReadOutcome {
    std::function<std::unique_ptr<Document>()> make;
    std::optional<DocumentError> error;
};

ReadOutcome readFile(const DocumentType& type, const QString& path)
{
    try {
        if (!type.read)
            return {{}, DocumentError(QStringLiteral("Dit soort document kan niet worden geopend."))};
        return {type.read(path), std::nullopt};
    } catch (const DocumentError& e) {
        return {{}, e};
    } catch (const std::exception&) {
        return {{}, DocumentError(QStringLiteral("Het bestand kan niet worden gelezen."))};
    }
}

} // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {}

DocumentController::~DocumentController()
{
    for (auto& a : autosaves_)
        a->write.waitForFinished();
}

DocumentController& DocumentController::shared()
{
    if (g_testing)
        return *g_testing;
    static DocumentController* controller = new DocumentController();
    return *controller;
}

void DocumentController::setSharedForTesting(DocumentController* controller) { g_testing = controller; }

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

    if (!readsInBackground_) {
        ReadOutcome outcome = readFile(type_, key);
        finishOpen(key, std::move(outcome.make), std::move(outcome.error));
        return;
    }
    QPointer<DocumentController> self(this);
    QtConcurrent::run([type = type_, key] { return readFile(type, key); })
        .then(this, [self, key](ReadOutcome outcome) {
            if (self)
                self->finishOpen(key, std::move(outcome.make), std::move(outcome.error));
        });
}

void DocumentController::finishOpen(const QString& path, std::function<std::unique_ptr<Document>()> make,
                                    std::optional<DocumentError> error)
{
    const auto waiters = pending_.take(path).waiters;
    Document* document = error ? nullptr : documentForPath(path);
    if (!error && !document) {
        try {
            std::unique_ptr<Document> made = make();
            made->setFilePath(path);
            document = adopt(std::move(made));
        } catch (const DocumentError& e) {
            error = e;
        }
    }
    bool display = false;
    for (const auto& w : waiters)
        display = display || w.first;
    if (document && display && windowing_) {
        if (document->windows().isEmpty())
            windowing_->makeWindows(*document);
        windowing_->showWindows(*document);
    }
    for (const auto& w : waiters)
        if (w.second)
            w.second({document, error});
}

Document* DocumentController::adopt(std::unique_ptr<Document> document)
{
    Document* d = document.release();
    d->setParent(this);
    documents_.append(d);
    connect(d, &Document::contentChanged, this, [this, d] { scheduleAutosave(*d); });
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
    const auto choice = presenter_->runOpenPanel(type_);
    if (choice.newDocument) {
        newDocument();
    } else {
        for (const QString& path : choice.paths) {
            QPointer<DocumentController> self(this);
            openDocument(path, true, [self, path](const OpenResult& r) {
                if (self && r.error && self->presenter_)
                    self->presenter_->presentOpenError(path, *r.error);
            });
        }
    }
    Q_EMIT openPanelFinished(choice.newDocument || !choice.paths.isEmpty());
}

bool DocumentController::saveWithPanel(Document& document)
{
    if (!presenter_)
        return false;
    auto path = presenter_->runSavePanel(document, type_);
    if (!path || path->isEmpty())
        return false;
    const QString suffix = QLatin1Char('.') + type_.extension;
    if (!type_.extension.isEmpty() && !path->endsWith(suffix, Qt::CaseInsensitive))
        path = *path + suffix;
    waitForBackgroundSave(document);
    try {
        document.saveTo(*path);
    } catch (const DocumentError& e) {
        presenter_->presentSaveError(document, e);
        return false;
    }
    return true;
}

bool DocumentController::saveDocument(Document& document)
{
    if (!document.filePath())
        return saveWithPanel(document);
    waitForBackgroundSave(document);
    try {
        document.saveTo(*document.filePath());
    } catch (const DocumentError& e) {
        if (presenter_)
            presenter_->presentSaveError(document, e);
        return false;
    }
    return true;
}

bool DocumentController::saveDocumentAs(Document& document) { return saveWithPanel(document); }

bool DocumentController::closeDocument(Document& document)
{
    QPointer<Document> guard(&document);
    if (document.isEdited()) {
        if (document.filePath()) {
            waitForBackgroundSave(document);
            try {
                document.saveTo(*document.filePath());
            } catch (const DocumentError& e) {
                if (!presenter_ || presenter_->askAfterFailedSave(document, e) == DocumentPresenter::FailedSaveChoice::cancel)
                    return false;
            }
        } else {
            const auto choice = presenter_ ? presenter_->askToKeepNewDocument(document) : DocumentPresenter::KeepChoice::cancel;
            if (choice == DocumentPresenter::KeepChoice::cancel)
                return false;
            if (choice == DocumentPresenter::KeepChoice::save && !saveWithPanel(document))
                return false;
        }
    }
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
        if (!d || !d->isEdited())
            continue;
        if (d->filePath()) {
            waitForBackgroundSave(*d);
            try {
                d->saveTo(*d->filePath());
            } catch (const DocumentError& e) {
                if (!presenter_ || presenter_->askAfterFailedSave(*d, e) == DocumentPresenter::FailedSaveChoice::cancel)
                    return false;
                remove(*d);
            }
            continue;
        }
        const auto choice = presenter_ ? presenter_->askToKeepNewDocument(*d) : DocumentPresenter::KeepChoice::cancel;
        if (choice == DocumentPresenter::KeepChoice::cancel)
            return false;
        if (choice == DocumentPresenter::KeepChoice::save && !saveWithPanel(*d))
            return false;
        if (d)
            remove(*d);
    }
    return true;
}

void DocumentController::remove(Document& document)
{
    if (auto a = autosaves_.take(&document)) {
        a->timer.cancel();
        a->write.waitForFinished();
    }
    if (windowing_)
        windowing_->closeWindows(document);
    documents_.removeIf([&document](const QPointer<Document>& d) { return !d || d.data() == &document; });
    Q_EMIT documentRemoved(&document);
    document.deleteLater();
}

void DocumentController::waitForBackgroundSave(Document& document)
{
    if (auto a = autosaves_.value(&document))
        a->write.waitForFinished();
}

void DocumentController::scheduleAutosave(Document& document)
{
    if (autosaveDelay_.count() <= 0)
        return;
    auto& a = autosaves_[&document];
    if (!a)
        a = std::make_shared<Autosave>();
    a->timer.cancel();
    QPointer<Document> guard(&document);
    a->timer = scheduler().after(autosaveDelay_, [this, guard] {
        if (guard)
            autosave(*guard);
    });
}

void DocumentController::autosave(Document& document)
{
    if (!document.filePath() || !document.isEdited())
        return;
    auto a = autosaves_.value(&document);
    if (!a)
        return;
    if (a->writing) {
        scheduleAutosave(document);
        return;
    }
    std::function<void(const QString&)> writer;
    try {
        writer = document.makeWriter();
    } catch (const DocumentError&) {
        return;
    }
    const int index = document.undoStack().index();
    const QString path = *document.filePath();
    QPointer<Document> guard(&document);
    a->writing = true;
    QFuture<bool> write = QtConcurrent::run([writer, path]() -> bool {
        try {
            writer(path);
            return true;
        } catch (const std::exception&) {
            return false; // stays edited; the next change, the close or the quit saves again
        }
    });
    // Waiting for the write never waits for the continuation, which needs this thread's event loop.
    a->write = QFuture<void>(write);
    write.then(this, [guard, index, a](bool written) {
        a->writing = false;
        if (written && guard && guard->filePath())
            guard->noteWritten(index);
    });
}

} // namespace zv
