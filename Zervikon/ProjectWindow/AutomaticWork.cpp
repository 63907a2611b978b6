/*
 * Picks at most one job per call by walking a fixed ladder of stages, where a stage is tried once
 * the ones before it have nothing to hand out. Plain flags are tested first and the list callbacks
 * run last, so a busy window calls none of them. An unset callback counts as an empty list. The
 * two helpers derive inputs for that walk from the window state: who is due for a comment, and
 * whether the import dialogs are out of the way.
 */
#include "Zervikon/ProjectWindow/AutomaticWork.h"

#include "Zervikon/Feedback/StudentFeedbackEvidence.h"
#include "Zervikon/Model/Project.h"

namespace zv::AutomaticWork {

std::optional<AutomaticLocalWork> choose(const WindowState& s, const StepReadiness& readiness, const Inputs& in)
{
    if (!s.preferences.automaticallyStartsLocalRecognition || !in.importDialogAvailable || s.queuedQwenRecognition ||
        in.cloudSheetOpen || in.recognitionRunning || in.feedbackRunning || in.modelUnavailable || !in.modelReady)
        return std::nullopt;
    const auto pages = [&](ScanRecognitionScope scope) {
        return in.recognitionPages ? in.recognitionPages(scope) : QList<PageRef>();
    };
    if (readiness.hasAssessmentSetup && readiness.assignedSetCount < readiness.requiredSetCount) {
        if (QList<PageRef> names = pages(ScanRecognitionScope::names); !names.isEmpty())
            return AutomaticScanWork{ScanRecognitionScope::names, std::move(names)};
    }
    if (!readiness.canLink)
        return std::nullopt;
    if (QList<PageRef> questions = pages(ScanRecognitionScope::questions); !questions.isEmpty())
        return AutomaticScanWork{ScanRecognitionScope::questions, std::move(questions)};
    // The page list stays empty because the scans have none left at this point, so this job is for
    // the reference documents alone.
    if (in.referenceTargets && !in.referenceTargets().isEmpty())
        return AutomaticScanWork{ScanRecognitionScope::questions, {}};
    if (!readiness.canAnalyze)
        return std::nullopt;
    if (in.feedbackStudents) {
        if (QList<QUuid> students = in.feedbackStudents(); !students.isEmpty())
            return AutomaticFeedbackWork{std::move(students)};
    }
    return std::nullopt;
}

QList<QUuid> feedbackCandidates(const Project& project, const WindowState& s)
{
    QList<QUuid> out;
    for (const Student& student : project.workflowStudents()) {
        if (!StudentFeedbackEvidence::canPropose(student, project.questions, false))
            continue;
        // No entry means never tried. With an entry, the student returns only once the score
        // snapshot differs, so an unchanged score is not queued again.
        const auto tried = s.automaticFeedbackAttempts.constFind(student.id);
        if (tried == s.automaticFeedbackAttempts.cend() ||
            *tried != student.feedbackScoreSnapshot(project.questions))
            out.append(student.id);
    }
    return out;
}

bool importDialogAvailable(const WindowState& s)
{
    return !s.importingProjectPDFs && !s.inspectingSpreadsheet && !s.manualAssessmentEntry &&
           !s.sheetRequests.contains(WindowSheet::spreadsheetRangeReview) &&
           !s.sheetRequests.contains(WindowSheet::spreadsheetMergeReview);
}

} // namespace zv::AutomaticWork
