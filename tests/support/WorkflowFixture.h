#pragma once
// A project window's workflow actions over a document and a state record, with a presenter that
// records what it was asked and answers as the test says.
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <memory>

namespace zv::test {

class RecordingWorkflowPresenter final : public WorkflowPresenter {
public:
    int runAlert(const WorkflowAlert& alert) override;
    bool chooseImportFiles(const ImportPanelRequest& request, std::function<void(QStringList)> onSelect) override;
    std::optional<QString> chooseSaveLocation(const QString& filename, const QString& mimeType) override;
    std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) override;
    void printPDF(const QByteArray& pdf, const QString& title, bool a3, std::function<void(const QString&)> failed) override;
    void playSound(GradingSoundCue cue) override { sounds.append(cue); }
    void inspectSpreadsheet(const QString& path) override { inspected.append(path); }

    // Answers, in order; without one an alert ends with its first button.
    std::deque<int> alertAnswers;
    std::optional<QStringList> importSelection;
    std::optional<QString> savePath;
    std::optional<QString> folder;

    QList<WorkflowAlert> alerts;
    QList<ImportPanelRequest> importPanels;
    QStringList saveNames;
    QList<FolderPanelRequest> folderPanels;
    struct Printed {
        QByteArray pdf;
        QString title;
        bool a3 = false;
    };
    QList<Printed> printed;
    QList<GradingSoundCue> sounds;
    QStringList inspected;
};

// The actions of one window over `project`, in the grade step unless the test moves it.
struct WorkflowFixture {
    explicit WorkflowFixture(const Project& project);
    ~WorkflowFixture();

    const Project& project() const { return document.project(); }
    // Selects the student and question (by position) in the grade step.
    void grade(qsizetype student, qsizetype question);
    // Waits for background work and delivers its results on this thread.
    void settle();
    qsizetype undoCount();

    ProjectDocument document;
    WindowState state;
    RecordingWorkflowPresenter presenter;
    BackgroundTasks tasks;
    std::optional<PageRef> page;
    std::optional<ScanRecognitionScope> recognition;
    std::unique_ptr<WorkflowActions> actions;
};

} // namespace zv::test
