#pragma once
// The choice of the automatic local work of a project window: while the preference is on and the
// window is otherwise idle with the local model ready, names on unassigned sets first, then
// question labels on the scans, then on the reference documents, then comments for students
// whose grading is finished or changed. A pure function of what it is given.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/ProjectWindow/StepReadiness.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv {
class LinkingValues;
struct Project;
struct Student;

namespace AutomaticWork {

// What else the choice reads; the lists are asked for only when their turn comes.
struct Inputs {
    bool importDialogAvailable = true;
    // A cloud options menu or cloud run sheet is open.
    bool cloudSheetOpen = false;
    bool recognitionRunning = false;
    bool feedbackRunning = false;
    bool modelUnavailable = true;
    bool modelReady = false;
    std::function<QList<PageRef>(ScanRecognitionScope)> recognitionPages;
    std::function<QList<InputKind>()> referenceTargets;
    std::function<QList<QUuid>()> feedbackStudents;
};

std::optional<AutomaticLocalWork> choose(const WindowState& state, const StepReadiness& readiness, const Inputs& inputs);

// The workflow students, in order, for whom a comment can be proposed and whose recorded score
// snapshot is missing or differs from their current one.
QList<QUuid> feedbackCandidates(const Project& project, const WindowState& state);

// True when no PDF import runs, no spreadsheet is inspected, and no spreadsheet range review,
// workbook merge review or manual list sheet is open.
bool importDialogAvailable(const WindowState& state);

} // namespace AutomaticWork

// Services of the recognition and comment subsystems the choice reads.
namespace LocalWorkInputs {
// Scan pages of a scope still to read automatically, in page order.
QList<PageRef> automaticRecognitionPages(const Project& project, const WindowState& state, ScanRecognitionScope scope);
QList<PageRef> automaticRecognitionPages(const LinkingValues& linking, const WindowState& state,
                                         ScanRecognitionScope scope);
// Reference documents (exercise, then solution) still to read; with `automatic` also leaving out
// those whose current request was tried or completed.
QList<InputKind> referenceRecognitionTargets(const Project& project, const WindowState& state, bool automatic);
// Records a run's pages and reference documents as tried (only while the preference is on), so
// automatic work never hands the same input over twice in this window.
void rememberRecognitionAttempt(WindowState& state, const Project& project, ScanRecognitionScope scope,
                                const QList<PageRef>& pages, const QList<InputKind>& references);
// The pages a run of the scope still has to read, in project page order; with a selection only
// those among it.
QList<PageRef> pendingPages(const Project& project, ScanRecognitionScope scope,
                            const std::optional<QList<PageRef>>& selection);
QList<PageRef> pendingPages(const LinkingValues& linking, ScanRecognitionScope scope,
                            const std::optional<QList<PageRef>>& selection);
} // namespace LocalWorkInputs

} // namespace zv
