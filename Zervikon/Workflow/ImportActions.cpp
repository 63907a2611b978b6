// Scans, exercise and solution PDFs entering the project: the open panel, drops, the background
// reading and splitting, and the installation with its replacement confirmation.
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

#include <QFileInfo>

namespace zv {

using namespace WorkflowInternal;

namespace {

// Tells whether a running recognition blocks an import of this kind. The questions scope blocks
// every kind; any other scope blocks only scans and workbooks, so an exercise or solution can
// still be installed during it.
bool uses(ScanRecognitionScope scope, InputKind kind)
{
    if (scope == ScanRecognitionScope::questions)
        return true;
    return kind == InputKind::scan || kind == InputKind::workbook;
}

// completeBaseName drops only the last suffix: "a.b.c" gives "a.b".
QString projectName(const WindowState& state)
{
    return state.projectURL ? QFileInfo(*state.projectURL).completeBaseName() : QStringLiteral("Naamloos");
}

} // namespace

ImportPanelRequest WorkflowActions::importPanel(InputKind kind)
{
    ImportPanelRequest request;
    request.title = QStringLiteral("Importeer %1").arg(inputKindTitle(kind));
    if (kind == InputKind::workbook)
        request.mimeTypes = {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                             QStringLiteral("text/csv")};
    else
        request.mimeTypes = {QStringLiteral("application/pdf")};
    // Several scans can be appended in one go, whereas an exercise or solution is a single
    // document that replaces the present one.
    request.allowsMultipleSelection = kind == InputKind::scan;
    return request;
}

void WorkflowActions::importFiles(InputKind kind)
{
    if (!window_.canImportProjectFile(kind))
        return;
    QObject* receiver = receiver_.get();
    presenter_.chooseImportFiles(importPanel(kind), [this, kind, receiver](QStringList paths) {
        if (paths.isEmpty())
            return;
        // The chooser hands its paths to a callback, so the work goes back to the UI thread before
        // it touches the window state or starts an import.
        onUIThread(receiver, [this, kind, paths] {
            if (kind == InputKind::workbook) {
                // A workbook leaves the PDF route here: only its first path is used, and
                // importingProjectPDFs stays untouched.
                presenter_.inspectSpreadsheet(paths.first());
                return;
            }
            // The closure holds only the paths; the files are read when the pool thread calls it,
            // so a large scan doesn't block the window.
            startPDFImport(kind, [paths] {
                QList<ProjectImportFile> files;
                for (const QString& path : paths)
                    files.append(ProjectImportFile::read(path, std::nullopt, true, std::nullopt));
                return files;
            });
        });
    });
}

void WorkflowActions::importDroppedPDFs(PDFDropOutcome outcome, InputKind kind)
{
    if (kind == InputKind::workbook)
        return;
    // std::function needs a copyable callable, so the outcome sits behind a shared pointer and can
    // still be moved out by the closure.
    auto shared = std::make_shared<PDFDropOutcome>(std::move(outcome));
    startPDFImport(kind, [shared]() -> QList<ProjectImportFile> {
        // A failed drop is thrown from within load, so that it reaches the user through the same
        // error handling as a file that can't be read. The exchange empties the shared list, which
        // means load yields its files only once.
        if (auto* error = std::get_if<std::exception_ptr>(shared.get()))
            std::rethrow_exception(*error);
        return std::exchange(std::get<QList<ProjectImportFile>>(*shared), {});
    });
}

void WorkflowActions::startPDFImport(InputKind kind, std::function<QList<ProjectImportFile>()> load)
{
    // One PDF import at a time: a second request is dropped without a message. The flag is cleared
    // only by finish in ingestImportedPDFs, so every way out of that method has to call it.
    if (state_.importingProjectPDFs)
        return;
    state_.importingProjectPDFs = true;
    window_.closeImportMenu();
    window_.stateChanged();
    ingestImportedPDFs(kind, std::move(load));
}

void WorkflowActions::ingestImportedPDFs(InputKind kind, std::function<QList<ProjectImportFile>()> load)
{
    const QUuid taskID = QUuid::createUuid();
    const QString name = projectName(state_);
    auto stop = std::make_shared<std::stop_source>();
    // Sources already asked to stop are dropped from the list first. The running task keeps its
    // own shared pointer, so its token stays valid.
    pending_->stops.removeIf([](const auto& s) { return s->stop_requested(); });
    pending_->stops.append(stop);
    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::importing, std::nullopt, std::nullopt, false},
                  taskID, name, [stop] { stop->request_stop(); });
    QObject* receiver = receiver_.get();
    // Ends the import on the UI thread: forgets the stop source, settles the task row and lets the
    // next import start.
    const auto finish = [this, taskID, stop](std::optional<BackgroundTaskOutcome> outcome) {
        pending_->stops.removeAll(stop);
        if (outcome)
            tasks_.complete(taskID, *outcome);
        else
            tasks_.remove(taskID);
        state_.importingProjectPDFs = false;
        window_.stateChanged();
    };
    // The worker loads and prepares, but leaves the project alone. Its result or its exception
    // travels back to the UI thread, where everything is installed or reported.
    pending_->pool.start([this, kind, load = std::move(load), stop, receiver, taskID, name, finish]() mutable {
        std::shared_ptr<PreparedPDFImport> prepared;
        std::exception_ptr failure;
        try {
            QList<ProjectImportFile> files = load();
            const auto progress = [this, receiver, taskID, name](qsizetype done, qsizetype total) {
                const QString detail = QStringLiteral("%1 van %2").arg(done).arg(total);
                // The lower bound of 1 avoids dividing by zero: 0 of 0 gives 0, and 3 of 4 gives
                // 0.75.
                const double fraction = double(done) / double(std::max<qsizetype>(total, 1));
                onUIThread(receiver, [this, taskID, name, detail, fraction] {
                    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::importing, detail, fraction, false},
                                  taskID, name);
                });
            };
            prepared = std::make_shared<PreparedPDFImport>(
                ProjectImport::prepare(kind, std::move(files), stop->get_token(), progress));
        } catch (...) {
            failure = std::current_exception();
        }
        onUIThread(receiver, [this, kind, prepared, failure, finish] {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const CancellationError&) {
                    // Caught ahead of the general case so that a cancelled import ends without a
                    // failure message.
                    finish(BackgroundTaskOutcome::cancelled);
                    return;
                } catch (const std::exception& error) {
                    setFailure(workflowErrorDescription(error));
                }
                finish(BackgroundTaskOutcome::failed);
                return;
            }
            try {
                // Installation can still throw, for instance when recognition is busy, so it has
                // its own error handling apart from that of the worker.
                installImportedPDFs(*prepared, kind);
            } catch (const std::exception& error) {
                setFailure(workflowErrorDescription(error));
                finish(BackgroundTaskOutcome::failed);
                return;
            }
            finish(BackgroundTaskOutcome::success);
        });
    });
}

void WorkflowActions::installImportedPDFs(const PreparedPDFImport& prepared, InputKind kind)
{
    // A lambda rather than a stored value, because the answer is asked for again after the
    // confirmation.
    const auto busy = [&] {
        const auto scope = window_.recognitionScope();
        return scope && uses(*scope, kind);
    };
    if (busy())
        throw ProjectImportError(ProjectImportError::Case::recognitionBusy);
    if (const auto* scans = std::get_if<PreparedPDFImport::Scans>(&prepared.value)) {
        // The change is made on a copy and written as a whole, so an exception in appendScans
        // leaves the project as it was.
        Project changed = project();
        ProjectImport::appendScans(changed, scans->files);
        write(changed);
        window_.closeImportMenu();
        window_.restoreSelection();
        return;
    }
    const auto& reference = std::get<PreparedPDFImport::Reference>(prepared.value);
    const bool present = kind == InputKind::exercise ? project().exercise.has_value() : project().solution.has_value();
    if (present && !confirmReplacement(kind, ProjectImport::replacementDetail()))
        return;
    // Recognition may have started while the confirmation was open, so the check is repeated. The
    // project is likewise copied only after the answer, so that edits made in the meantime aren't
    // overwritten.
    if (busy())
        throw ProjectImportError(ProjectImportError::Case::recognitionBusy);
    Project changed = project();
    ProjectImport::replaceReference(changed, kind, reference.data);
    write(changed);
    window_.closeImportMenu();
    window_.restoreSelection();
}

bool WorkflowActions::confirmReplacement(InputKind kind, const QString& detail)
{
    WorkflowAlert alert;
    alert.message = QStringLiteral("Vervang %1?").arg(inputKindTitle(kind));
    alert.informativeText = detail;
    alert.buttons = {{QStringLiteral("Vervang"), true}, {QStringLiteral("Annuleer"), false, WorkflowAlert::Key::escape}};
    // The result is the index of the chosen button, so the replacing button must stay first in the
    // list; any other answer keeps the present document.
    return presenter_.runAlert(alert) == 0;
}

} // namespace zv
