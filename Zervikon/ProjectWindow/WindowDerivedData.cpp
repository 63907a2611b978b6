/*
 * Caches the page orders, student lists, placements, ranges and counts a window derives from its
 * project and view state, and computes each when it is first asked for. A new project revision
 * clears everything, changed reference inputs clear the placements and the linking count, and
 * changed count inputs clear the counts per step. Functions that take a revision sync it before
 * they read the cache. They build on one another's cached results, and `computations_` goes up
 * with each result that had to be computed.
 */
#include "Zervikon/ProjectWindow/WindowDerivedData.h"

#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <algorithm>

namespace zv {

void WindowDerivedData::sync(quint64 revision)
{
    // The revision is the only sign of a project change: a change under the same number would keep
    // returning the old values.
    if (revision_ == revision)
        return;
    revision_ = revision;
    orderedScanPages_.reset();
    gradingPages_.clear();
    ranges_.clear();
    orderedStudents_.clear();
    workflowStudents_.clear();
    readiness_.reset();
    referenceInputs_.reset();
    placements_.clear();
    linkingProgress_.reset();
    countInputs_.reset();
    counts_.clear();
}

void WindowDerivedData::syncReferences(const WindowState& state)
{
    // These inputs belong to the window state and can change while the project revision stays the
    // same, so they need their own check.
    ReferenceInputs inputs{state.exerciseSections, state.solutionSections, state.completedReferenceRequests};
    if (referenceInputs_ == inputs)
        return;
    referenceInputs_ = std::move(inputs);
    placements_.clear();
    linkingProgress_.reset();
    // Here only the linking count is built on placements; the counts of other steps stay cached.
    counts_.remove(WorkStep::linking);
}

QList<PageRef> WindowDerivedData::orderedScanPages(const LinkingValues& linking, quint64 revision)
{
    sync(revision);
    if (!orderedScanPages_) {
        orderedScanPages_ = WindowLookups::orderedScanPages(linking);
        ++computations_;
    }
    return *orderedScanPages_;
}

QList<PageRef> WindowDerivedData::gradingPages(const LinkingValues& linking, quint64 revision, const WindowState& state)
{
    const Project& project = linking.project();
    sync(revision);
    // Without a selected student the empty answer is not cached, since there is no id to keep it
    // under.
    if (!state.studentID)
        return {};
    const auto it = gradingPages_.constFind(*state.studentID);
    if (it != gradingPages_.cend())
        return *it;
    ++computations_;
    // An id that matches no student gives an empty list, which is cached like any other until the
    // next revision.
    const Student* s = WindowLookups::student(project, state);
    QList<PageRef> pages;
    if (s) {
        // The linking order of all pages, kept, filtered by the student's pages.
        const QList<PageRef> order = orderedScanPages(linking, revision);
        // The student's pages only filter; the order is that of linking. If linking orders C, A, B
        // and the student has A and C, the result is C, A.
        const QSet<PageRef> own(s->pages.cbegin(), s->pages.cend());
        for (const PageRef& p : order)
            if (own.contains(p))
                pages.append(p);
    }
    gradingPages_.insert(*state.studentID, pages);
    return pages;
}

QList<Student> WindowDerivedData::orderedStudents(const LinkingValues& linking, quint64 revision, StudentSort sort)
{
    const Project& project = linking.project();
    sync(revision);
    // Each sort keeps its own list, so switching back to an earlier sort costs nothing within a
    // revision.
    auto it = orderedStudents_.find(sort);
    if (it == orderedStudents_.end()) {
        ++computations_;
        it = orderedStudents_.insert(sort, StudentSorting::ordered(project.students, sort));
    }
    return *it;
}

QList<Student> WindowDerivedData::gradingWorkflowStudents(const LinkingValues& linking, quint64 revision,
                                                         const WindowState& state)
{
    sync(revision);
    auto it = workflowStudents_.find(state.studentSort);
    if (it == workflowStudents_.end()) {
        QList<Student> taking;
        // The nested call syncs to the same revision, which changes nothing, and fills the cache
        // of sorted students on the way.
        for (const Student& s : orderedStudents(linking, revision, state.studentSort))
            if (s.participatesInGrading())
                taking.append(s);
        ++computations_;
        it = workflowStudents_.insert(state.studentSort, taking);
    }
    return *it;
}

StepReadiness WindowDerivedData::readiness(const LinkingValues& linking, quint64 revision)
{
    sync(revision);
    if (!readiness_) {
        readiness_ = stepReadiness(linking);
        ++computations_;
    }
    return *readiness_;
}

const WindowDerivedData::Placements& WindowDerivedData::placements(const Project& project, const WindowState& state,
                                                                   InputKind kind)
{
    // No revision comes in here, so the caller must have synced it. The returned reference points
    // into the cache and must not be kept past a later sync that clears it.
    syncReferences(state);
    auto it = placements_.find(kind);
    if (it == placements_.end()) {
        Placements table;
        table.pageCount = state.referencePageCounts->pageCount(WindowLookups::referenceData(project, kind));
        table.byQuestion.reserve(project.questions.size());
        // One entry per question in project order, empty entries included, so that an index into
        // the questions is also an index into the table.
        for (const Question& q : project.questions)
            table.byQuestion.append(WindowLookups::referencePlacement(project, state, q, kind, table.pageCount));
        ++computations_;
        it = placements_.insert(kind, std::move(table));
    }
    return *it;
}

std::optional<WindowLookups::ReferencePlacement> WindowDerivedData::referencePlacement(
    const LinkingValues& linking, quint64 revision, const WindowState& state, const Question& question, InputKind kind)
{
    const Project& project = linking.project();
    sync(revision);
    const Placements& table = placements(project, state, kind);
    // The whole question must match, not just its id: a caller's changed copy gets a placement of
    // its own, computed below with the cached page count.
    for (qsizetype i = 0; i < project.questions.size(); ++i)
        if (project.questions[i].id == question.id && project.questions[i] == question)
            return table.byQuestion[i];
    return WindowLookups::referencePlacement(project, state, question, kind, table.pageCount);
}

ProgressCounts WindowDerivedData::linkingProgress(const LinkingValues& linking, quint64 revision, const WindowState& state)
{
    const Project& project = linking.project();
    sync(revision);
    syncReferences(state);
    if (linkingProgress_)
        return *linkingProgress_;
    // Say the scans give 12 of 40 and there are 10 questions. A solution with pages and 7 settled
    // placements makes that 19 of 50, and an exercise without pages adds nothing.
    const Project::LinkCounts scans = studentLinkCounts(linking);
    ProgressCounts counts{scans.questions, scans.totalQuestions};
    for (const InputKind kind : {InputKind::solution, InputKind::exercise}) {
        const Placements& table = placements(project, state, kind);
        if (table.pageCount <= 0)
            continue;
        counts.total += project.questions.size();
        // A proposed placement stays in the total but does not count as completed.
        for (const auto& placement : table.byQuestion)
            if (placement && !placement->proposed)
                ++counts.completed;
    }
    ++computations_;
    linkingProgress_ = counts;
    return counts;
}

ProgressCounts WindowDerivedData::workspaceCounts(const LinkingValues& linking, quint64 revision,
                                                  const WindowState& state, WorkStep step)
{
    sync(revision);
    syncReferences(state);
    // Covers the view settings the counts per step are cached under; a change in one of them drops
    // the counts of all steps.
    CountInputs inputs{state.preferences.separateAnalysisProgress, state.discussionSearch, state.discussionSort,
                       state.questionNumber};
    if (countInputs_ != inputs) {
        countInputs_ = std::move(inputs);
        counts_.clear();
    }
    const auto it = counts_.constFind(step);
    if (it != counts_.cend())
        return *it;
    // Linking has its own cached count, which survives a change of these view settings; the other
    // steps are counted from the cached readiness.
    const ProgressCounts counts =
        step == WorkStep::linking
            ? linkingProgress(linking, revision, state)
            : WindowLookups::workspaceCounts(linking, state, step, readiness(linking, revision));
    ++computations_;
    counts_.insert(step, counts);
    return counts;
}

const StudentQuestionRanges& WindowDerivedData::ranges(const LinkingValues& linking, const Student& student,
                                                       const QList<PageRef>& pages)
{
    // The key is the student alone, so `pages` must be the student's grading pages of the synced
    // revision. Other pages would get the ranges cached for the first ones.
    auto it = ranges_.find(student.id);
    if (it == ranges_.end()) {
        ++computations_;
        it = ranges_.insert(student.id, linking.ranges(student, pages));
    }
    return *it;
}

bool WindowDerivedData::canMarkOn(const LinkingValues& linking, quint64 revision, const WindowState& state,
                                  const PageRef& page)
{
    const Project& project = linking.project();
    sync(revision);
    if (state.workStep != WorkStep::marking)
        return false;
    const Student* s = WindowLookups::student(project, state);
    const Question* q = WindowLookups::question(project, state);
    if (!s || !q)
        return false;
    // Only pages of the selected student qualify, whatever the question.
    const QList<PageRef> pages = gradingPages(linking, revision, state);
    if (!pages.contains(page))
        return false;
    const auto range = this->ranges(linking, *s, pages).linkedRange(q->number);
    // A question without a linked range may be marked on any page of the student; with one, only
    // on the pages its regions cover.
    return !range || range->regions.contains(page);
}

} // namespace zv
