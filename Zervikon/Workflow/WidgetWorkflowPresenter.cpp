/*
 * Turns the workflow's requests to the user into Qt dialogs on one project window and hands the
 * answers back as plain values. Alerts and the save and folder panels block until answered, while
 * the import panel returns at once and reports through a callback. Two file-wide pointers, shared
 * by the presenters of all windows, can replace the file dialogs and the print panel. Sounds and
 * spreadsheet inspection are passed on to the hooks given at construction.
 */
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"

#include "Platform/Document/FilePanel.h"
#include "Platform/Document/PlainMessageBox.h"
#include "Zervikon/PDF/NativePDFPrinter.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTimer>

namespace zv {

namespace {
// Both are borrowed, not owned: whoever installs a panel must keep it alive until it sets the
// pointer back to null.
WorkflowFilePanels* testFilePanels = nullptr;
PrintPanel* testPrintPanel = nullptr;
} // namespace

void WidgetWorkflowPresenter::setFilePanelsForTesting(WorkflowFilePanels* panels) { testFilePanels = panels; }
void WidgetWorkflowPresenter::setPrintPanelForTesting(PrintPanel* panel) { testPrintPanel = panel; }

// The window is held through a QPointer, which turns null when the window is destroyed, so the
// presenter may outlive it.
WidgetWorkflowPresenter::WidgetWorkflowPresenter(QWidget* window, Hooks hooks) : window_(window), hooks_(std::move(hooks))
{
}

// Returns the position of the chosen button in `alert.buttons`, or -1 when the alert has no
// buttons. With two buttons of which the second has the escape key, pressing Escape gives 1.
int WidgetWorkflowPresenter::runAlert(const WorkflowAlert& alert)
{
    QMessageBox box(window_);
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    setPlainTexts(box, alert.message, alert.informativeText);
    QList<QAbstractButton*> buttons;
    QPushButton* defaultButton = nullptr;
    for (const WorkflowAlert::Button& b : alert.buttons) {
        // Destructive takes precedence over the escape key when the role is picked; such a button
        // is still registered as the escape button below. The platform may arrange buttons by
        // role, so their place on screen says nothing about their index.
        QPushButton* button = box.addButton(b.title, b.destructive ? QMessageBox::DestructiveRole
                                                                   : (b.key == WorkflowAlert::Key::escape
                                                                          ? QMessageBox::RejectRole
                                                                          : QMessageBox::AcceptRole));
        // Appended in the alert's order, which is what makes an index in this list valid for the
        // caller.
        buttons.append(button);
        if (b.key == WorkflowAlert::Key::returnKey)
            defaultButton = button;
        if (b.key == WorkflowAlert::Key::escape)
            box.setEscapeButton(button);
    }
    // Without a button for the return key the first one becomes the default, so a non-empty alert
    // always has an index to fall back on.
    if (!defaultButton && !buttons.isEmpty())
        defaultButton = static_cast<QPushButton*>(buttons.first());
    box.setDefaultButton(defaultButton);
    box.exec();
    const int index = int(buttons.indexOf(box.clickedButton()));
    // Closed without a button: as the escape button, else the default.
    if (index >= 0)
        return index;
    return int(buttons.indexOf(box.escapeButton() ? box.escapeButton() : defaultButton));
}

// True means that the panel was opened, not that files were chosen: `onSelect` runs later, and not
// at all after a cancel. False means that the window is gone or busy with another dialog.
bool WidgetWorkflowPresenter::chooseImportFiles(const ImportPanelRequest& request,
                                                std::function<void(QStringList)> onSelect)
{
    if (!window_ || QApplication::activeModalWidget())
        return false;
    // Any visible dialog directly under the window blocks a new panel, modal or not; hidden ones
    // don't count.
    for (QDialog* sheet : window_->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible())
            return false;
    if (testFilePanels) {
        // Answered later, as the sheet would be.
        QTimer::singleShot(0, window_, [request, onSelect = std::move(onSelect)] {
            // The panels can be uninstalled between the call and this timer, so the pointer is
            // read again.
            if (!testFilePanels)
                return;
            if (const auto paths = testFilePanels->chooseImportFiles(request))
                onSelect(*paths);
        });
        return true;
    }
    // `open()` returns while the panel is still showing, so it lives on the heap and deletes
    // itself on closing.
    auto* panel = new QFileDialog(window_, request.title);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setMimeTypeFilters(request.mimeTypes);
    QObject::connect(panel, &QFileDialog::filesSelected, panel, [onSelect](const QStringList& files) { onSelect(files); });
    panel->open();
    return true;
}

std::optional<QString> WidgetWorkflowPresenter::chooseSaveLocation(const QString& filename, const QString& mimeType)
{
    if (testFilePanels)
        return testFilePanels->chooseSaveLocation(filename, mimeType);
    // The default suffix follows from the MIME type, such as pdf for application/pdf, and is empty
    // for a type the database doesn't know.
    FilePanel panel(window_, QStringLiteral("Bewaar"), QString(), QString(),
                    QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix());
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setMimeTypeFilters({mimeType});
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Bewaar"));
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Annuleer"));
    panel.selectFile(filename);
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty())
        return std::nullopt;
    return panel.chosenPath();
}

std::optional<QString> WidgetWorkflowPresenter::chooseExportFolder(const FolderPanelRequest& request)
{
    if (testFilePanels)
        return testFilePanels->chooseExportFolder(request);
    FilePanel panel(window_, request.title, QString(), QString(), QString(), true);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setLabelText(QFileDialog::Accept, request.prompt);
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Annuleer"));
    // The message goes in a new row below the dialog's own, across all columns: with rows 0 to 3
    // it lands in row 4. If the layout is no grid the panel still works, without the message.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* message = new QLabel(request.message, &panel);
        message->setTextFormat(Qt::PlainText);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty())
        return std::nullopt;
    return panel.chosenPath();
}

void WidgetWorkflowPresenter::printPDF(const QByteArray& pdf, const QString& title, bool a3,
                                       std::function<void(const QString&)> failed)
{
    NativePDFPrinter::printDocument(pdf, title, a3, window_, testPrintPanel, std::move(failed));
}

void WidgetWorkflowPresenter::playSound(GradingSoundCue cue)
{
    // A hook may be left unset; calling an empty std::function would throw.
    if (hooks_.playSound)
        hooks_.playSound(cue);
}

void WidgetWorkflowPresenter::inspectSpreadsheet(const QString& path)
{
    if (hooks_.inspectSpreadsheet)
        hooks_.inspectSpreadsheet(path);
}

} // namespace zv
