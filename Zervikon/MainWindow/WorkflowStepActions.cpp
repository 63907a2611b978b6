/*
 * Turns the keys of each workflow step into a new selection or a change to a correction. The arrow
 * handlers follow one path: they collect the window's project and state into an input struct, let
 * a navigation function decide the move without touching the window, and write the outcome back
 * through window_.update. Keys that belong to a pane go to the callbacks installed for it, which
 * may be empty. Corrections and comments are changed through the workflow actions, not by writing
 * to the state here.
 */
#include "Zervikon/MainWindow/WorkflowStepActions.h"

#include "Platform/Timing/Scheduler.h"
#include "Zervikon/AnalysisStep/AnalysisOverprint.h"
#include "Zervikon/AssignStep/AssignSelection.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <algorithm>

namespace zv {

using namespace WindowNavigation;

WorkflowStepActions::WorkflowStepActions(ProjectWindowController& window, WorkflowActions& actions,
                                         WorkflowPresenter& presenter, Lists lists)
    : window_(window), actions_(actions), presenter_(presenter), lists_(std::move(lists))
{
}

// The count is converted to double before the division, so fractions survive: a count of 1500
// gives 1.5. It is the time that advance() hands to the grading navigation.
double WorkflowStepActions::uptime() const { return double(window_.context().clock.now().count()) / 1000.0; }

bool WorkflowStepActions::inLinkStep() const { return window_.state().workStep == WorkStep::linking; }

bool WorkflowStepActions::inGradeStep() const { return window_.state().workStep == WorkStep::marking; }

// The order of the tests matters: calling an empty std::function throws, so the callback is
// checked before it is called. False covers three cases alike: another step is active, no callback
// is set, or the callback did nothing.
bool WorkflowStepActions::resolveAutomaticProposal(bool accept)
{
    return inGradeStep() && gradingKeys_.resolveAutomaticProposal && gradingKeys_.resolveAutomaticProposal(accept);
}

bool WorkflowStepActions::resolveSecondCorrection(bool accept)
{
    return inGradeStep() && gradingKeys_.resolveSecondCorrection && gradingKeys_.resolveSecondCorrection(accept);
}

// The state flag alone does not decide. With 12 of 12 completed the answer is false although the
// flag is still set, so the arrows walk the full list again instead of an empty one; a total of 0
// also gives false. Every step other than linking is measured by the assignment counts.
bool WorkflowStepActions::navigationIssuesOnly() const
{
    const WindowState& s = window_.state();
    if (inLinkStep()) {
        const ProgressCounts counts = WindowLookups::linkingProgress(window_.linking(), s);
        return s.linkingIssuesOnly && counts.total > 0 && counts.completed < counts.total;
    }
    const Project::Counts counts = assignmentSetCounts(window_.linking());
    return s.assignmentIssuesOnly && counts.total > 0 && counts.completed < counts.total;
}

bool WorkflowStepActions::acceptProposal()
{
    // The assign step returns here whatever its callback answers, so a key it does not use never
    // reaches a link callback that is still set.
    if (window_.state().workStep == WorkStep::assignment)
        return assignKeys_.acceptProposal && assignKeys_.acceptProposal();
    return inLinkStep() && linkKeys_.acceptProposal && linkKeys_.acceptProposal();
}

bool WorkflowStepActions::markCurrentQuestionMissing()
{
    return inLinkStep() && linkKeys_.markCurrentQuestionMissing && linkKeys_.markCurrentQuestionMissing();
}

bool WorkflowStepActions::removeActiveAssignmentLink()
{
    // The same key removes different things: the sheet's link in the assign step, the current
    // question's link in the link step.
    if (window_.state().workStep == WorkStep::assignment)
        return assignKeys_.removeActiveAssignmentLink && assignKeys_.removeActiveAssignmentLink();
    return inLinkStep() && linkKeys_.removeCurrentQuestionLink && linkKeys_.removeCurrentQuestionLink();
}

QList<Student> WorkflowStepActions::analysisStudents(const Project& project, const WindowState& state)
{
    QList<Student> students;
    for (const Student& s : project.students)
        if (s.participatesInGrading())
            students << s;
    // Workbook order is the order of project.students, so it needs no sorting. For the other sorts
    // the stable sort keeps students whose names compare equal in that same order, which keeps the
    // arrow keys from jumping between them unpredictably.
    if (state.analysisSort != StudentSort::workbook)
        std::stable_sort(students.begin(), students.end(), [sort = state.analysisSort](const Student& a, const Student& b) {
            return StudentSorting::precedes(sort, a.name, b.name);
        });
    return students;
}

void WorkflowStepActions::advanceAssignmentPage(int step)
{
    const Project& p = window_.project();
    const WindowState& s = window_.state();
    AssignmentInputs in;
    // Worked out once and used for both the list callback and the navigation, so the two cannot
    // disagree about the filter.
    in.issuesOnly = navigationIssuesOnly();
    // Without a list callback the pages come straight from the linking data and visiblePages keeps
    // its default, so search and filter have not been applied to them here.
    if (lists_.assignmentPages) {
        Lists::AssignmentPages pages = lists_.assignmentPages(window_.linking(), s, in.issuesOnly);
        in.allPages = std::move(pages.all);
        in.visiblePages = std::move(pages.visible);
    } else {
        in.allPages = WindowLookups::orderedScanPages(window_.linking());
    }
    in.workbookSort = s.assignmentStudentSort == StudentSort::workbook;
    in.reference = s.assignmentReference;
    // The page now visible for this reference wins over the last browsed one, and with neither the
    // walk starts at page 0. If page 3 is visible and 7 was browsed, referencePage is 3.
    if (in.reference)
        in.referencePage = s.referenceVisiblePages.contains(*in.reference) ? s.referenceVisiblePages.value(*in.reference)
                                                                           : s.referenceBrowsePages.value(*in.reference, 0);
    if (s.assignmentHiddenPageOrder) {
        in.hiddenPage = s.assignmentHiddenPageOrder->page;
        in.hiddenOrder = s.assignmentHiddenPageOrder->order;
    }
    in.selectedScanPages = s.selectedScanPages;
    in.exercisePageCount = s.referencePageCounts->pageCount(WindowLookups::referenceData(p, InputKind::exercise));
    in.solutionPageCount = s.referencePageCounts->pageCount(WindowLookups::referenceData(p, InputKind::solution));
    in.search = s.assignmentSearch;
    in.currentPage = WindowLookups::currentPage(window_.linking(), s, window_.storedViews());
    // The namespace must be spelled out: inside this method the plain name finds the member
    // itself, which hides the function brought in by the using directive.
    const auto move = WindowNavigation::advanceAssignmentPage(in, step);
    if (!move)
        return;
    // The move has been decided in full by now. The lambda only applies it, and in.currentPage
    // still holds the page from before the update.
    window_.update([&](WindowState& w) {
        switch (move->kind) {
        case AssignmentMove::Kind::activePage:
            w.scanPage = move->page;
            WorkspacePosition::resetScanNavigation(w);
            break;
        case AssignmentMove::Kind::scanPage:
            // The new selection holds just the target page, so an arrow press replaces a selection
            // of several pages by a single one.
            AssignSelection::selectScanPages(w, {move->page}, move->page, std::nullopt, in.currentPage);
            break;
        case AssignmentMove::Kind::referencePage: AssignSelection::selectReferencePage(w, move->reference); break;
        }
    });
}

void WorkflowStepActions::advanceAssignmentQuestion(int step)
{
    const Project& p = window_.project();
    const WindowState& s = window_.state();
    LinkInputs in;
    in.questions = p.questions;
    in.search = s.assignmentSearch;
    in.issuesOnly = navigationIssuesOnly();
    // The fallback supplies only the student order, taken from the project; the visible rows then
    // keep their defaults.
    if (lists_.linkRows) {
        Lists::LinkRows rows = lists_.linkRows(window_.linking(), s, in.issuesOnly);
        in.students = std::move(rows.students);
        in.visibleReferenceRows = std::move(rows.referenceRows);
        in.visibleStudentRows = std::move(rows.studentRows);
    } else {
        for (const Student& student : p.students)
            in.students << student.id;
    }
    // A starting row needs a question number and at most one selected scan page; with two or more
    // pages selected, current stays unset. A reference takes precedence over a student, so with
    // both set the walk starts from the reference row.
    if (s.questionNumber && s.selectedScanPages.size() <= 1) {
        if (s.assignmentReference)
            in.current = ReferenceQuestionRow{*s.assignmentReference, *s.questionNumber};
        else if (s.studentID)
            in.current = StudentQuestionRow{*s.studentID, *s.questionNumber};
    }
    const auto next = WindowNavigation::advanceAssignmentQuestion(in, step);
    if (!next)
        return;
    // Through the list's own selection, so the header and the panes follow the highlighted row.
    window_.update([&](WindowState& w) { LinkStepNavigation::selectQuestion(w, window_.linking(), *next); });
}

void WorkflowStepActions::advance(int step)
{
    const Project& p = window_.project();
    const WindowState& s = window_.state();
    GradingInputs in;
    in.students = WindowLookups::gradingWorkflowStudents(p, s);
    in.questions = p.questions;
    in.studentID = s.studentID;
    in.questionNumber = s.questionNumber;
    in.horizontal = s.horizontal;
    // As with the other steps' filters, "only ungraded" counts only while work is left: at 30 of
    // 30 completed the filter is off and every answer can be reached again, subject to the search.
    const auto counts = p.assessmentCounts();
    const GradingSidebarFilter filter(s.gradingSearch, s.gradingOnlyUngraded && counts.completed < counts.total,
                                      in.students, in.questions);
    // The lambda holds the local filter by reference, so it is valid only during this call; do not
    // keep the inputs beyond it.
    in.includes = [&filter](const Student& student, const Question& q) { return filter.includes(student, q); };
    // The boundary stored by an earlier press goes back in together with the current time, so the
    // decision can depend on what that press ran into.
    in.boundary = s.gradingBoundaryFeedback;
    in.now = uptime();
    const GradingMove move = advanceGrading(in, step);
    switch (move.kind) {
    case GradingMove::Kind::nothing:
    // Neither outcome touches the state: the stored boundary stays as it was and no sound is
    // played.
    case GradingMove::Kind::debounced: return;
    case GradingMove::Kind::restoreSelection: {
        const PDFViewMap views = window_.storedViews();
        window_.update([&](WindowState& w) { WorkspacePosition::restoreSelection(w, p, views); });
        return;
    }
    case GradingMove::Kind::select:
        window_.update([&](WindowState& w) {
            // Cleared on a successful move, so the next time an end is reached it is not taken for
            // a repeat of an old one.
            w.gradingBoundaryFeedback.reset();
            w.studentID = move.studentID;
            w.questionNumber = move.questionNumber;
        });
        return;
    case GradingMove::Kind::boundary:
        // Kept in the state because the next press reads it back as in.boundary.
        window_.update([&](WindowState& w) { w.gradingBoundaryFeedback = move.boundary; });
        presenter_.playSound(GradingSoundCue::warning);
        return;
    }
}

// These forward as they are. Unlike the pane callbacks above, they do not check the active step
// here.
bool WorkflowStepActions::confirmAnswer() { return actions_.confirmAnswer(); }
void WorkflowStepActions::markNotAttempted() { actions_.markNotAttempted(); }
bool WorkflowStepActions::canResetCorrection() { return actions_.canResetCorrection(); }
void WorkflowStepActions::resetCorrection() { actions_.resetCorrection(); }
void WorkflowStepActions::duplicateLastCorrectionComment() { actions_.duplicateLastCorrectionComment(); }
void WorkflowStepActions::switchGradingMethod(GradingMethod method) { actions_.switchGradingMethod(method); }

// The result tells whether the key was used, not whether the selection moved: the document and
// overprint moves carry `used` apart from their target, so a key can be consumed while the state
// stays the same.
bool WorkflowStepActions::handleAnalysisKey(MarkingKey key)
{
    const Project& p = window_.project();
    const WindowState& s = window_.state();
    switch (s.analysisMode) {
    case AnalysisWorkspaceMode::document: {
        if (!isArrow(key))
            return false;
        // The rows of the document sidebar: its students in its order, under its search.
        AnalysisDocumentInputs in{AnalysisStudents::analysisStudents(p, s.analysisSort), p.questions, s.analysisSearch,
                                  s.analysisStudentID, s.analysisQuestionNumber};
        const auto move = advanceAnalysisDocument(in, arrowDelta(key));
        if (move.target)
            window_.update([&](WindowState& w) {
                w.analysisStudentID = move.target->studentID;
                w.analysisQuestionNumber = move.target->questionNumber;
            });
        return move.used;
    }
    case AnalysisWorkspaceMode::overprint: {
        if (!isArrow(key))
            return false;
        // The sidebar's own order: its sort and search over the files that can be overprinted.
        const AnalysisOverprint::Step move = AnalysisOverprint::step(
            s, AnalysisOverprint::sources(p, *s.overprintSheetCache), arrowDelta(key) > 0);
        // The sidebar's choice goes through AnalysisOverprint::choose rather than a direct write
        // to a field of the state.
        if (move.target)
            window_.update([&](WindowState& w) { AnalysisOverprint::choose(w, *move.target); });
        return move.used;
    }
    case AnalysisWorkspaceMode::statistics: {
        FeedbackKeyInputs in;
        in.sidebarVisible = s.sidebarVisible;
        in.students = analysisStudents(p, s);
        // The keys act on the rows the comment list shows: the search and, while some comment
        // still needs review, the review filter.
        const bool issuesOnly = s.feedbackIssuesOnly && window_.work().canFilterFeedbackIssues();
        const SidebarSearch search(s.feedbackSearch);
        // Two lists are handed over: `students` with everyone in the analysis order, and
        // `shownStudents` with the ids that pass filter and search. A student hidden by the search
        // is thus still in the first.
        for (const Student& student : in.students)
            if ((!issuesOnly || AnalysisFeedbackSidebar::needsReview(student)) && search.matches(student.name))
                in.shownStudents << student.id;
        in.active = window_.work().activeFeedbackStudent();
        const FeedbackKeyResult r = handleFeedbackKey(in, key);
        switch (r.kind) {
        case FeedbackKeyResult::Kind::unused: return false;
        case FeedbackKeyResult::Kind::used: return true;
        case FeedbackKeyResult::Kind::select:
            window_.update([&](WindowState& w) { w.feedbackStudentID = r.studentID; });
            return true;
        // Revoking and accepting change the stored comment, so they go through the workflow
        // actions; only a selection is written to the window state.
        case FeedbackKeyResult::Kind::revoke: actions_.revokeGeneralCommentConfirmation(r.studentID); return true;
        case FeedbackKeyResult::Kind::accept: actions_.saveGeneralComment(r.proposal, r.studentID); return true;
        }
    }
    }
    // Reached only when the mode or the result kind has a value without a case above; the key then
    // counts as unused.
    return false;
}

} // namespace zv
