#pragma once
// The document layer's panels and alerts on widgets: the Open panel (with "Nieuw project"), the
// save panel, window-modal alerts over the document's window, the offer of a recovery copy, and
// the questions about a file open elsewhere (to open or to save in) or changed on disk.
#include "Platform/Document/DocumentController.h"

#include <QPointer>

class QFileDialog;
class QWidget;

namespace zv {

class DocumentPanels final : public DocumentPresenter {
public:
    OpenChoice runOpenPanel(const DocumentType& type) override;
    bool closeOpenPanel() override;
    std::optional<QString> runSavePanel(Document& document, const DocumentType& type) override;
    SaveChoice askToSaveChanges(Document& document) override;
    KeepChoice askToKeepNewDocument(Document& document) override;
    RecoveryChoice askToRecover(const RecoveryCopy& copy) override;
    void presentRecoveryError(const RecoveryCopy& copy, const DocumentError& error) override;
    FailedSaveChoice askAfterFailedSave(Document& document, const DocumentError& error) override;
    InUseChoice askToOpenFileInUse(const FileInUse& use) override;
    SaveInUseChoice askToSaveOverFileInUse(Document& document, const FileInUse& use) override;
    ChangedFileChoice askAboutChangedFile(Document& document) override;
    void presentOpenError(const QString& path, const DocumentError& error) override;
    void presentSaveError(Document& document, const DocumentError& error) override;
    ReadOnlyFileChoice askAfterReadOnlyFile(Document& document, const DocumentError& error) override;
    void presentRecoveryCopyError(Document& document, const DocumentError& error) override;
    void presentError(const DocumentError& error) override;

    // The top-level window of the document's first window, the parent of its sheets.
    static QWidget* windowOf(Document& document);
    // The folder the panels start in.
    static QString startFolder();

private:
    QPointer<QFileDialog> openPanel_;
};

} // namespace zv
