/*
 * Moves the window's selection and layout between WindowState and the stored
 * ProjectWorkspaceResume, which keeps one position per work step under the step's raw value. On
 * the way out, remember() takes layout(), adds the step and, when asked, capture(), then hands the
 * record to the session and the placement. On the way in, restoreWorkspace() picks a record and
 * applies it through restorePosition(), or calls restoreSelection() when the step has no position.
 * Until that has run, remember() does nothing. capture() and restorePosition() mirror each other,
 * so a field added to one needs its counterpart in the other.
 */
#include "Zervikon/ProjectWindow/WorkspacePosition.h"

#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectSession.h"

#include <algorithm>

namespace zv::WorkspacePosition {

namespace {

using Position = ProjectWorkspaceResume::Position;

// Assignment and linking share the scan page, the reference and the full roster, so a step added
// here takes on those rules in capture and restore alike.
bool usesLinkingWorkspace(WorkStep step) { return step == WorkStep::assignment || step == WorkStep::linking; }

// The visible analysis page when it belongs to the analysis selection.
std::optional<VisibleAnalysisPage> matchingAnalysisPage(const WindowState& s)
{
    if (!s.visibleAnalysisPage)
        return std::nullopt;
    const VisibleAnalysisPage& page = *s.visibleAnalysisPage;
    // An unset student or question in the selection accepts any page. A set one must equal the
    // page's own, so a page still visible from an earlier selection is not stored under the new
    // one.
    if (s.analysisStudentID && *s.analysisStudentID != page.student)
        return std::nullopt;
    if (s.analysisQuestionNumber && s.analysisQuestionNumber != page.question)
        return std::nullopt;
    return page;
}

std::optional<qint64> capturedReferencePage(const WindowState& s, InputKind kind)
{
    // The visible page wins. A restored page comes next, so a capture made before any page is
    // visible keeps the stored value. The browsed page counts only while browsing.
    if (s.referenceVisiblePages.contains(kind))
        return s.referenceVisiblePages.value(kind);
    if (s.restoredReferencePages.contains(kind))
        return s.restoredReferencePages.value(kind);
    if (WindowLookups::browsingReferencePages(s) && s.referenceBrowsePages.contains(kind))
        return s.referenceBrowsePages.value(kind);
    return std::nullopt;
}

QList<Student> roster(const Project& project, WorkStep step)
{
    // The linking steps search all students of the project, the other steps only the workflow
    // students, so an id can be found in one step and not in another.
    return usesLinkingWorkspace(step) ? project.students : project.workflowStudents();
}

} // namespace

Keepers Keepers::of(ProjectWindowPlacement& placement, ProjectSession* session, std::optional<QString> projectURL)
{
    // The callback holds the placement weakly: it does not keep it alive, and does nothing once it
    // is gone. The session and placement pointers are plain and own nothing, so both objects must
    // outlive the use of the Keepers.
    return {session, &placement, [weak = placement.weak_from_this(), projectURL = std::move(projectURL)] {
                if (const auto held = weak.lock())
                    held->scheduleSave(projectURL);
            }};
}

Position capture(const WindowState& s)
{
    Position p;
    // Analysis has its own selection, sort and filter fields and returns early, so scan and
    // reference pages stay empty in its position.
    if (s.workStep == WorkStep::analysis) {
        const auto match = matchingAnalysisPage(s);
        // An explicit selection goes before the visible page, which only fills in a student or
        // question that is not selected.
        p.student = s.analysisStudentID ? s.analysisStudentID : (match ? std::optional(match->student) : std::nullopt);
        p.question = s.analysisQuestionNumber ? s.analysisQuestionNumber : (match ? match->question : std::nullopt);
        p.analysisMode = rawValueString(s.analysisMode);
        // Without a matching visible page the page restored earlier is stored again, so a capture
        // made too early does not erase it.
        p.analysisPage = match ? std::optional(match->index) : s.restoredAnalysisPage;
        if (const auto overprint = s.visibleOverprintPage ? s.visibleOverprintPage : s.analysisOverprintPage)
            p.overprintPage = overprint->pageRef();
        p.feedbackStudent = s.feedbackStudentID;
        p.sort = rawValueString(s.analysisSort);
        p.issuesOnly = s.feedbackIssuesOnly;
        p.overprintSort = rawValueString(s.analysisOverprintSort);
        return p;
    }
    p.student = s.studentID;
    p.question = s.questionNumber;
    // With a reference chosen in the linking workspace, the selected scan page is stored and the
    // visible scan page is passed over. Otherwise the visible page goes first, then the step's own
    // selected page.
    if (usesLinkingWorkspace(s.workStep) && s.assignmentReference)
        p.scanPage = s.scanPage;
    else if (s.visibleScanPage)
        p.scanPage = s.visibleScanPage;
    else
        p.scanPage = s.workStep == WorkStep::marking ? s.gradingScanPage : s.scanPage;
    if (usesLinkingWorkspace(s.workStep) && s.assignmentReference)
        p.reference = rawValueString(*s.assignmentReference);
    p.exercisePage = capturedReferencePage(s, InputKind::exercise);
    p.solutionPage = capturedReferencePage(s, InputKind::solution);
    p.referenceTab = rawValueString(s.referenceTab);
    p.horizontal = s.horizontal;
    // Marking has its own sort; the steps besides marking and analysis share the assignment sort.
    // restorePosition() makes the same choice when it writes the value back.
    p.sort = rawValueString(s.workStep == WorkStep::marking ? s.studentSort : s.assignmentStudentSort);
    switch (s.workStep) {
    case WorkStep::marking: p.issuesOnly = s.gradingOnlyUngraded; break;
    case WorkStep::linking: p.issuesOnly = s.linkingIssuesOnly; break;
    default: p.issuesOnly = s.assignmentIssuesOnly; break;
    }
    return p;
}

ProjectWorkspaceResume layout(const WindowState& s)
{
    ProjectWorkspaceResume r;
    r.sidebarVisible = s.sidebarVisible;
    r.sidebarWidth = s.sidebarWidth;
    r.linkingPDFSplit = s.linkingPDFSplit;
    r.markingPDFSplit = s.markingPDFSplit;
    r.discussionPDFSplit = s.discussionPDFSplit;
    r.discussionDocument = rawValueString(s.discussionDocument);
    r.discussionSort = rawValueString(s.discussionSort);
    r.showPrintableMargins = s.showPrintableMargins;
    r.comparisonSplitFraction = s.comparisonSplitFraction;
    r.referenceSplitFraction = s.referenceSplitFraction;
    // An invalid calibration is replaced by the one in the last record, so remembering the layout
    // does not wipe a stored calibration.
    r.overprintCalibration = isValid(s.overprintCalibration) ? std::optional(s.overprintCalibration)
                                                             : s.workspaceResume.overprintCalibration;
    return r;
}

void remember(WindowState& s, bool capturePosition, const Keepers& keepers)
{
    // Before the restore the state does not yet reflect the stored record, and recording it would
    // overwrite that record.
    if (!s.didRestoreWorkspace)
        return;
    ProjectWorkspaceResume record = layout(s);
    record.step = s.workStep;
    // Positions of the other steps are carried over from the last record. Without capturePosition
    // the current step also keeps its old entry, while layout and step are still updated.
    record.positions = s.workspaceResume.positions;
    if (capturePosition)
        record.positions.insert(rawValueString(s.workStep), capture(s));
    if (!(record == s.workspaceResume))
        s.workspaceResume = record;
    if (keepers.session)
        keepers.session->rememberWorkspace(record, s.projectURL);
    // The order of the conditions matters: the placement must take the record before its answer
    // decides on a save, and the callback is tested because calling an empty std::function throws.
    if (keepers.placement && keepers.placement->remember(record) && keepers.scheduleSave)
        keepers.scheduleSave();
}

void restoreWorkspace(WindowState& s, const Project& project, const PDFViewMap& views, const Keepers& keepers)
{
    if (s.didRestoreWorkspace)
        return;
    std::optional<ProjectWorkspaceResume> record;
    if (keepers.placement)
        record = keepers.placement->resume();
    // The session is asked only when the placement has no record. With neither, a default record
    // is used, whose step then decides where the window opens.
    if (!record && keepers.session)
        record = keepers.session->workspaceResume(s.projectURL);
    s.workspaceResume = record.value_or(ProjectWorkspaceResume());
    s.workStep = s.workspaceResume.step;
    s.toolbarStep = s.workStep;
    const auto it = s.workspaceResume.positions.constFind(rawValueString(s.workStep));
    // The position is passed as a reference into s.workspaceResume, so restorePosition() must not
    // assign to that record while reading from it.
    if (it != s.workspaceResume.positions.cend())
        restorePosition(s, project, views, *it);
    else
        restoreSelection(s, project, views);
    // Set last, so that a call to remember() during the steps above would not record a
    // half-restored state.
    s.didRestoreWorkspace = true;
}

void restorePosition(WindowState& s, const Project& project, const PDFViewMap& views, const Position& position)
{
    // Relies on s.workStep being set already, since the step decides the roster and which fields
    // are written below.
    const QList<Student> students = roster(project, s.workStep);
    std::optional<Student> stored;
    // A stored student or question is used only if it still exists in the project; otherwise it
    // counts as not stored.
    if (position.student)
        for (const Student& candidate : students)
            if (candidate.id == *position.student) {
                stored = candidate;
                break;
            }
    std::optional<QString> storedQuestion;
    if (position.question)
        for (const Question& q : project.questions)
            if (q.number == *position.question) {
                storedQuestion = q.number;
                break;
            }

    if (s.workStep == WorkStep::analysis) {
        s.analysisMode = fromRawValue<AnalysisWorkspaceMode>(position.analysisMode).value_or(AnalysisWorkspaceMode::statistics);
        // Unlike the other steps, analysis does not fall back to the first student or question: a
        // lost one leaves the selection empty.
        s.analysisStudentID = stored ? std::optional(stored->id) : std::nullopt;
        s.analysisQuestionNumber = storedQuestion;
        s.restoredAnalysisSelection = WorkspacePositionSelection{s.analysisStudentID, s.analysisQuestionNumber};
        // The page index is dropped unless both student and question were found, so it is not
        // applied to a different selection.
        s.restoredAnalysisPage = stored && storedQuestion ? position.analysisPage : std::nullopt;
        s.visibleAnalysisPage.reset();
        s.analysisOverprintPage = position.overprintPage ? std::optional(AnalysisOverprintPage::of(*position.overprintPage))
                                                         : std::nullopt;
        s.visibleOverprintPage.reset();
        s.overprintNavigationID = QUuid::createUuid();
        s.feedbackStudentID = position.feedbackStudent;
        if (const auto sort = fromRawValue<StudentSort>(position.sort))
            s.analysisSort = *sort;
        if (const auto sort = fromRawValue<AnalysisOverprintSort>(position.overprintSort))
            s.analysisOverprintSort = *sort;
        s.feedbackIssuesOnly = position.issuesOnly.value_or(false);
        return;
    }

    // The first student of the roster stands in for a lost one, and an empty roster clears the
    // selection. The question below follows the same rule.
    s.studentID = stored ? std::optional(stored->id)
                         : (students.isEmpty() ? std::nullopt : std::optional(students.first().id));
    s.questionNumber = storedQuestion ? storedQuestion
                                      : (project.questions.isEmpty() ? std::nullopt
                                                                     : std::optional(project.questions.first().number));
    s.restoredWorkspaceSelection = WorkspacePositionSelection{s.studentID, s.questionNumber};
    // A missing or unknown stored value leaves the current setting as it is, here and for the tab
    // and the sort. The issues filter differs: a missing value turns it off.
    if (position.horizontal)
        s.horizontal = *position.horizontal;
    if (const auto tab = fromRawValue<ReferenceTab>(position.referenceTab))
        s.referenceTab = *tab;
    if (const auto sort = fromRawValue<StudentSort>(position.sort))
        (s.workStep == WorkStep::marking ? s.studentSort : s.assignmentStudentSort) = *sort;
    const bool issuesOnly = position.issuesOnly.value_or(false);
    switch (s.workStep) {
    case WorkStep::marking: s.gradingOnlyUngraded = issuesOnly; break;
    case WorkStep::linking: s.linkingIssuesOnly = issuesOnly; break;
    default: s.assignmentIssuesOnly = issuesOnly; break;
    }
    s.restoredReferencePages.clear();

    const QList<PageRef> allPages = project.allPages();
    // A stored page that is no longer in the project is treated as not stored.
    const std::optional<PageRef> candidate =
        position.scanPage && allPages.contains(*position.scanPage) ? position.scanPage : std::nullopt;

    if (s.workStep == WorkStep::marking) {
        // The grading pages are looked up from the state, so student and question must be set
        // before this point.
        const QList<PageRef> pages = WindowLookups::gradingPages(project, s);
        s.gradingScanPage = candidate && pages.contains(*candidate) ? candidate
                                                                    : WindowLookups::preferredPage(project, s, views, pages);
    } else {
        s.assignmentReference.reset();
        if (const auto kind = fromRawValue<InputKind>(position.reference); kind && WindowLookups::referenceData(project, *kind))
            s.assignmentReference = kind;
        // The fallback runs from the stored page to the first page of the stored student, then to
        // the first page of the project. A student who merely stands in for a lost one does not
        // count here.
        if (candidate)
            s.scanPage = candidate;
        else if (stored && !stored->pages.isEmpty())
            s.scanPage = stored->pages.first();
        else
            s.scanPage = allPages.isEmpty() ? std::nullopt : std::optional(allPages.first());
        // Selection and range anchor follow the scan page, so neither still points at pages from
        // before the restore.
        s.selectedScanPages = s.scanPage ? QSet<PageRef>{*s.scanPage} : QSet<PageRef>();
        s.scanRangeAnchor = s.scanPage;
    }

    // Must come before the next assignment, because it clears restoredScanPage. That field is set
    // only when the view's target is the stored page itself, not a fallback.
    resetScanNavigation(s);
    if (candidate == WindowLookups::scanTargetPage(project, s, views))
        s.restoredScanPage = candidate;
    // Outside browsing this empties the visible reference pages, so capturedReferencePage() falls
    // back to the pages restored below until new ones are visible.
    restoreReferencePage(s, project, std::nullopt);

    QMap<InputKind, qint64> pages;
    if (position.exercisePage)
        pages.insert(InputKind::exercise, *position.exercisePage);
    if (position.solutionPage)
        pages.insert(InputKind::solution, *position.solutionPage);
    // Only one of the two maps receives the stored pages. While browsing, restoredReferencePages
    // stays empty from the clearing above.
    if (WindowLookups::browsingReferencePages(s)) {
        s.referenceBrowsePages = pages;
    } else {
        s.restoredReferencePages = pages;
        s.referenceLinkNavigationID = QUuid::createUuid();
    }
}

void restoreSelection(WindowState& s, const Project& project, const PDFViewMap& views)
{
    switch (s.workStep) {
    case WorkStep::marking: {
        // Marking also replaces a student who exists but does not take part in grading. The
        // linking steps replace only a missing one, and analysis and discussion leave the student
        // alone.
        const Student* current = WindowLookups::student(project, s);
        if (!current || !current->participatesInGrading()) {
            const QList<Student> students = WindowLookups::gradingWorkflowStudents(project, s);
            s.studentID = students.isEmpty() ? std::nullopt : std::optional(students.first().id);
        }
        break;
    }
    case WorkStep::assignment:
    case WorkStep::linking:
        if (!WindowLookups::student(project, s))
            s.studentID = project.students.isEmpty() ? std::nullopt : std::optional(project.students.first().id);
        break;
    case WorkStep::analysis:
    case WorkStep::discussion: break;
    }

    if (!WindowLookups::question(project, s))
        s.questionNumber = project.questions.isEmpty() ? std::nullopt : std::optional(project.questions.first().number);

    // Only an empty scan page is filled in; one already chosen stays. This runs after student and
    // question are settled because the preferred grading page is looked up from the state.
    if (usesLinkingWorkspace(s.workStep)) {
        if (!s.scanPage) {
            const QList<PageRef> allPages = project.allPages();
            if (!allPages.isEmpty()) {
                s.scanPage = allPages.first();
                s.selectedScanPages = {allPages.first()};
                s.scanRangeAnchor = allPages.first();
            }
        }
    } else if (s.workStep == WorkStep::marking && !s.gradingScanPage) {
        s.gradingScanPage = WindowLookups::preferredPage(project, s, views, WindowLookups::gradingPages(project, s));
    }
    restoreReferencePage(s, project, std::nullopt);
}

void resetScanNavigation(WindowState& s)
{
    s.restoredScanPage.reset();
    s.visibleScanPage.reset();
    // A new id marks a new navigation request even when the target page is the same as before.
    s.scanNavigationID = QUuid::createUuid();
}

void restoreReferencePage(WindowState& s, const Project& project, std::optional<InputKind> preserving)
{
    const qint64 exercise = WindowLookups::preferredReferencePage(project, s, InputKind::exercise);
    const qint64 solution = WindowLookups::preferredReferencePage(project, s, InputKind::solution);
    s.exercisePage = exercise;
    s.solutionPage = solution;
    // While browsing, the visible pages are left as they are and only the two derived pages
    // change.
    if (WindowLookups::browsingReferencePages(s))
        return;
    QMap<InputKind, qint64> kept;
    // The preserved kind survives only if it has a visible page; the entry of the other kind is
    // dropped either way.
    if (preserving && s.referenceVisiblePages.contains(*preserving))
        kept.insert(*preserving, s.referenceVisiblePages.value(*preserving));
    s.referenceVisiblePages = kept;
}

} // namespace zv::WorkspacePosition
