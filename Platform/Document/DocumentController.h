#pragma once
// Opens, saves, autosaves and closes the application's documents, and runs the review of unsaved
// documents when the application quits. Titled documents are saved in place (after a quiet
// period, when closed and at quit); a new document with changes asks whether to keep it.
#include "Platform/Document/Document.h"
#include "Platform/Timing/Scheduler.h"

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

namespace zv {

// The one document type of the application.
struct DocumentType {
    QString identifier;  // the type name, e.g. "nl.velmora.zervikproject"
    QString extension;   // without the dot
    QString description; // shown in the file panels' filter
    // Reads a file; may run on a worker thread. The result builds the document on the UI thread.
    // Throws DocumentError.
    std::function<std::function<std::unique_ptr<Document>()>(const QString& path)> read;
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
    // The path to save a document to, or nothing when cancelled.
    virtual std::optional<QString> runSavePanel(Document& document, const DocumentType& type) = 0;

    enum class KeepChoice { save, discard, cancel };
    // A new document with changes is being closed: keep it (save), delete it, or cancel.
    virtual KeepChoice askToKeepNewDocument(Document& document) = 0;
    enum class FailedSaveChoice { closeWithoutSaving, cancel };
    // Saving a document that is being closed failed.
    virtual FailedSaveChoice askAfterFailedSave(Document& document, const DocumentError& error) = 0;
    virtual void presentOpenError(const QString& path, const DocumentError& error) = 0;
    virtual void presentSaveError(Document& document, const DocumentError& error) = 0;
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
    // The quiet period after the last change before a titled document is saved in place; zero turns
    // autosaving off.
    void setAutosaveDelay(std::chrono::milliseconds delay) { autosaveDelay_ = delay; }
    void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

    // The open documents, in the order they were opened.
    QList<Document*> documents() const;
    bool hasDocuments() const { return !documents().isEmpty(); }
    Document* documentForPath(const QString& path) const;
    Document* documentForWindow(QObject* window) const;
    // A file is being read.
    bool hasPendingOpens() const { return !pending_.isEmpty(); }

    struct OpenResult {
        Document* document = nullptr;
        std::optional<DocumentError> error;
    };
    using OpenDone = std::function<void(const OpenResult&)>;
    // Opens a file, or takes the document that has it open already; `display` shows its windows.
    // A file that cannot be read makes no document. `done` runs on the UI thread.
    void openDocument(const QString& path, bool display, OpenDone done = {});
    // A new untitled document, its windows made and shown when `display`. Throws DocumentError.
    Document* openUntitledDocument(bool display);

    // File > Nieuw: a new document in a window of its own; a failure is presented.
    void newDocument();
    // File > Open…: the Open panel, then every chosen file; failures are presented.
    void openDocumentWithPanel();
    // File > Bewaar (an untitled document asks for a place). False when not saved.
    bool saveDocument(Document& document);
    // File > Bewaar als…
    bool saveDocumentAs(Document& document);
    // Closes a document (saving a titled one with changes, asking about a new one). False when
    // the user cancelled or the document stays open.
    bool closeDocument(Document& document);
    // The review before the application quits: titled documents with changes are saved, new
    // documents with changes are asked about (and closed when kept or deleted). False when the
    // user cancelled.
    bool reviewUnsavedDocuments();

    // Waits until a background save of the document has finished.
    void waitForBackgroundSave(Document& document);

Q_SIGNALS:
    void documentAdded(zv::Document* document);
    void documentRemoved(zv::Document* document);
    // An Open panel was shown and has been dismissed; `choseSomething` when files or a new document
    // were asked for.
    void openPanelFinished(bool choseSomething);

private:
    struct Pending {
        QList<std::pair<bool, OpenDone>> waiters;
    };
    void finishOpen(const QString& path, std::function<std::unique_ptr<Document>()> make, std::optional<DocumentError> error);
    Document* adopt(std::unique_ptr<Document> document);
    void remove(Document& document);
    bool saveWithPanel(Document& document);
    void scheduleAutosave(Document& document);
    void autosave(Document& document);
    Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::main(); }

    DocumentType type_;
    DocumentPresenter* presenter_ = nullptr;
    DocumentWindowing* windowing_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    bool readsInBackground_ = true;
    std::chrono::milliseconds autosaveDelay_{10000};
    QList<QPointer<Document>> documents_;
    QHash<QString, Pending> pending_;
    struct Autosave;
    QHash<Document*, std::shared_ptr<Autosave>> autosaves_;
};

} // namespace zv
