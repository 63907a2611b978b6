/*
 * Records what the workflow actions ask of the presenter and answers at once from what the test
 * stored beforehand. The fixture ties the actions to its own document, state and tasks; a test
 * picks a student and question with grade, runs an action and then calls settle to see background
 * results.
 */
#include "tests/support/WorkflowFixture.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace zv::test {

int RecordingWorkflowPresenter::runAlert(const WorkflowAlert& alert)
{
    alerts.append(alert);
    if (alertAnswers.empty())
        return 0;
    const int answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

bool RecordingWorkflowPresenter::chooseImportFiles(const ImportPanelRequest& request,
                                                   std::function<void(QStringList)> onSelect)
{
    importPanels.append(request);
    // The files go to onSelect before this returns; without importSelection the request is only
    // recorded, and true still comes back.
    if (importSelection)
        onSelect(*importSelection);
    return true;
}

std::optional<QString> RecordingWorkflowPresenter::chooseSaveLocation(const QString& filename, const QString&)
{
    saveNames.append(filename);
    return savePath;
}

std::optional<QString> RecordingWorkflowPresenter::chooseExportFolder(const FolderPanelRequest& request)
{
    folderPanels.append(request);
    return folder;
}

void RecordingWorkflowPresenter::printPDF(const QByteArray& pdf, const QString& title, bool a3,
                                          std::function<void(const QString&)>)
{
    printed.append({pdf, title, a3});
}

namespace {
MarkingDocument documentOf(const Project& project)
{
    MarkingDocument value;
    value.project = project;
    return value;
}
} // namespace

WorkflowFixture::WorkflowFixture(const Project& project) : document(documentOf(project))
{
    WorkflowWindow window;
    // This and the next lambda read the fixture when called, so a test may change page or
    // recognition later.
    window.currentPage = [this] { return page; };
    window.recognitionScope = [this] { return recognition; };
    window.now = [] { return Timestamp{1000}; };
    actions = std::make_unique<WorkflowActions>(document, state, presenter, tasks, std::move(window));
}

WorkflowFixture::~WorkflowFixture() { actions.reset(); }

// A student without pages leaves page at its earlier value.
void WorkflowFixture::grade(qsizetype student, qsizetype question)
{
    state.workStep = WorkStep::marking;
    state.studentID = project().students[student].id;
    state.questionNumber = project().questions[question].number;
    if (!project().students[student].pages.isEmpty())
        page = project().students[student].pages.first();
}

void WorkflowFixture::settle()
{
    // Background results post further calls (progress, then the result); run until quiet.
    for (int round = 0; round < 4; ++round) {
        // Waiting first lets this round deliver what the work posted; work started by that
        // delivery is waited for in the next round, up to four.
        actions->waitForBackgroundWork();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

qsizetype WorkflowFixture::undoCount() { return document.undoStack().count(); }

} // namespace zv::test
