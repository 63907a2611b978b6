/*
 * Derives what the comment list shows from the project, the window state and the job status.
 * Nothing is cached, so each call walks the students again. Whether a student still needs review
 * is asked of AnalysisFeedbackSidebar, and the filter functions and the bottom control share that
 * answer through canFilterIssues. The filter flag in the window state is only a wish:
 * effectiveIssuesOnly gives what applies, and switchOffIssuesFilter is the one function here that
 * changes state.
 */
#include "Zervikon/AnalysisStep/AnalysisFeedback.h"

#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/ProjectWindow/FeedbackQueue.h"

namespace zv::AnalysisFeedback {

CommentState commentState(const Student& student)
{
    // A student with both a confirmed comment and a proposal counts as confirmed. editableText
    // keeps the same order, so the dot and the text stay in step.
    if (student.confirmedGeneralComment())
        return CommentState::confirmed;
    return student.generalCommentProposal ? CommentState::proposal : CommentState::missing;
}

QString statusText(CommentState state)
{
    switch (state) {
    case CommentState::confirmed: return QStringLiteral("Opmerking bevestigd");
    case CommentState::proposal: return QStringLiteral("Voorstel. Druk op Return om te bevestigen.");
    case CommentState::missing: return QStringLiteral("Geen opmerking");
    }
    return {};
}

QColor statusColor(CommentState state)
{
    switch (state) {
    case CommentState::confirmed: return QColor(52, 199, 89);
    case CommentState::proposal: return QColor(255, 149, 0);
    case CommentState::missing: return QColor(255, 59, 48);
    }
    return {};
}

QString shownText(const Student& student)
{
    return editableText(student).value_or(statusText(CommentState::missing));
}

std::optional<QString> editableText(const Student& student)
{
    if (const std::optional<QString> confirmed = student.confirmedGeneralComment())
        return confirmed;
    return student.generalCommentProposal;
}

QList<Student> filteredStudents(const QList<Student>& students, const QString& search, bool issuesOnly)
{
    const SidebarSearch terms(search);
    QList<Student> result;
    for (const Student& student : students) {
        if (issuesOnly && !AnalysisFeedbackSidebar::needsReview(student))
            continue;
        if (terms.matches(student.name, false))
            result.append(student);
    }
    return result;
}

QList<Student> listedStudents(const Project& project, const WindowState& state)
{
    QList<Student> result;
    for (const Student& student : AnalysisStudents::orderedStudents(project, state.analysisSort))
        if (student.participatesInGrading())
            result.append(student);
    return result;
}

bool canFilterIssues(const Project& project)
{
    for (const Student& student : project.workflowStudents())
        if (AnalysisFeedbackSidebar::needsReview(student))
            return true;
    return false;
}

bool effectiveIssuesOnly(const Project& project, const WindowState& state)
{
    // With the stored flag on and nobody left to review, this is false and the full list shows,
    // while issuesFilterNeedsSwitchingOff is true.
    return state.feedbackIssuesOnly && canFilterIssues(project);
}

bool issuesFilterNeedsSwitchingOff(const Project& project, const WindowState& state)
{
    return state.feedbackIssuesOnly && !canFilterIssues(project);
}

bool switchOffIssuesFilter(const Project& project, WindowState& state)
{
    if (!issuesFilterNeedsSwitchingOff(project, state))
        return false;
    state.feedbackIssuesOnly = false;
    return true;
}

std::optional<QUuid> activeStudent(const Project& project, const WindowState& state)
{
    // The id is looked up among the workflow students, not the listed ones, so a choice survives
    // while the search or the filter hides that student. An id that is not found falls through to
    // the first listed student.
    if (state.feedbackStudentID)
        for (const Student& student : project.workflowStudents())
            if (student.id == *state.feedbackStudentID)
                return student.id;
    const QList<Student> listed = listedStudents(project, state);
    return listed.isEmpty() ? std::nullopt : std::optional(listed.first().id);
}

BottomControl bottomControl(const Project& project, const StudentFeedbackJobStatus& job)
{
    BottomControl control;
    // canFilterIssues is also false without students, so the first test keeps an empty class from
    // counting as completed.
    control.completion = !project.workflowStudents().isEmpty() && !canFilterIssues(project);
    if (control.completion)
        return control;
    // The pupils the window's command queues.
    const bool pending = !FeedbackQueue::studentsNeedingFeedback(project).isEmpty();
    control.enabled = pending && !job.isRunning;
    // A running job is named first, even when no student is pending either.
    if (job.isRunning)
        control.reason = QStringLiteral("Er worden al opmerkingen gegenereerd.");
    else if (!pending)
        control.reason = QStringLiteral("Er zijn geen nagekeken leerlingen meer zonder opmerking.");
    return control;
}

} // namespace zv::AnalysisFeedback
