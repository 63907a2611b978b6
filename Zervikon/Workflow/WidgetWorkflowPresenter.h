#pragma once
// The workflow actions' presenter for a project window: application-modal alerts, the open panel
// as a window-modal sheet, the save and folder panels, the print panel. The grading sounds and
// the spreadsheet inspection belong to the window and are passed in.
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QPointer>
#include <QWidget>

namespace zv {
class PrintPanel;

// Answers the open, save and folder panels in place of the file dialogs (tests drive a real window
// with it); none of its answers is a cancel.
class WorkflowFilePanels {
public:
    virtual ~WorkflowFilePanels() = default;
    virtual std::optional<QStringList> chooseImportFiles(const ImportPanelRequest& request) = 0;
    virtual std::optional<QString> chooseSaveLocation(const QString& filename, const QString& mimeType) = 0;
    virtual std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) = 0;
};

class WidgetWorkflowPresenter final : public WorkflowPresenter {
public:
    // Installs the panels every window's presenter uses instead of its dialogs; null restores them.
    static void setFilePanelsForTesting(WorkflowFilePanels* panels);
    // The print panel every window's presenter shows instead of the system's; null restores it.
    static void setPrintPanelForTesting(PrintPanel* panel);

    struct Hooks {
        std::function<void(GradingSoundCue)> playSound;
        std::function<void(const QString&)> inspectSpreadsheet;
    };
    WidgetWorkflowPresenter(QWidget* window, Hooks hooks);

    int runAlert(const WorkflowAlert& alert) override;
    bool chooseImportFiles(const ImportPanelRequest& request, std::function<void(QStringList)> onSelect) override;
    std::optional<QString> chooseSaveLocation(const QString& filename, const QString& mimeType) override;
    std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) override;
    void printPDF(const QByteArray& pdf, const QString& title, bool a3, std::function<void(const QString&)> failed) override;
    void playSound(GradingSoundCue cue) override;
    void inspectSpreadsheet(const QString& path) override;

private:
    QPointer<QWidget> window_;
    Hooks hooks_;
};

} // namespace zv
