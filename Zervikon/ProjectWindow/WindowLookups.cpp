/*
 * Works out what a project window shows and permits from the project, the window state and the
 * stored PDF views. Several functions come in pairs: the overload taking a Project wraps it in a
 * temporary LinkingValues and forwards, so a caller that already holds one should pass it and
 * reuse its entries. Page choice is a chain: gradingPages feeds preferredPage, scanTargetPage
 * picks by work step, currentPage puts the visible page over it, and canMark and canAwardMaximum
 * build on that result. The lookups leave project and state untouched; the recognition functions
 * write to the task list, and viewerZoom installs a callback that writes to the window placement.
 */
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/Model/QuestionRegions.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Recognition/ReferenceRecognitionMerge.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace zv::WindowLookups {

namespace {

// This spelling is part of the keys under which views are stored and looked up, so changing the
// case or the braces would make views saved under the old keys unfindable.
QString upperUuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

bool contains(const QList<PageRef>& pages, const PageRef& page) { return pages.contains(page); }

std::optional<ScanQuestionRange> linkedRangeOn(const LinkingValues& linking, const Student& student,
                                               const QList<PageRef>& pages, const QString& number)
{
    // The range belongs to exactly this list of pages, so callers pass the same list they test
    // membership against.
    return linking.ranges(student, pages).linkedRange(number);
}

} // namespace

// --- Selection and pages ---

std::optional<qsizetype> studentIndex(const Project& project, const WindowState& state)
{
    // A selected ID that is not in the project gives the same empty result as no selection, so
    // callers handle both with one check.
    if (!state.studentID)
        return std::nullopt;
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == *state.studentID)
            return i;
    return std::nullopt;
}

const Student* student(const Project& project, const WindowState& state)
{
    const auto index = studentIndex(project, state);
    // Points into the project's own list, so the pointer must not be kept across a change to the
    // students. It is null when nothing is selected or the student is gone.
    return index ? &project.students[*index] : nullptr;
}

const Question* question(const Project& project, const WindowState& state)
{
    if (!state.questionNumber)
        return nullptr;
    for (const Question& q : project.questions)
        if (q.number == *state.questionNumber)
            return &q;
    return nullptr;
}

GradingMethod activeGradingMethod(const Project& project, const WindowState& state)
{
    const Student* s = student(project, state);
    // The number is passed on without checking that the project has such a question. Without a
    // student or a number there is nothing to look up, and the preference decides.
    if (s && state.questionNumber)
        return project.gradingMethodFor(*s, *state.questionNumber, state.preferences.defaultGradingMethod);
    return state.preferences.defaultGradingMethod;
}

QList<PageRef> orderedScanPages(const Project& project) { return orderedScanPages(LinkingValues(project)); }

QList<PageRef> orderedScanPages(const LinkingValues& linking)
{
    // Pages follow the group order and, within a group, its own order; nothing is sorted here.
    QList<PageRef> out;
    for (const QList<PageRef>& group : linking.groups())
        out.append(group);
    return out;
}

QList<PageRef> gradingPages(const Project& project, const WindowState& state)
{
    // The temporary lives until the return statement ends and the list is returned by value, so
    // nothing refers to it afterwards.
    return gradingPages(LinkingValues(project), state);
}

QList<PageRef> gradingPages(const LinkingValues& linking, const WindowState& state)
{
    const Student* s = student(linking.project(), state);
    return s ? linking.orderedPages(*s) : QList<PageRef>();
}

QList<Student> gradingWorkflowStudents(const Project& project, const WindowState& state)
{
    // Filters before sorting, so students who do not take part in grading cannot influence the
    // order.
    QList<Student> taking;
    for (const Student& s : project.students)
        if (s.participatesInGrading())
            taking.append(s);
    return StudentSorting::ordered(taking, state.studentSort);
}

bool assigning(const WindowState& state)
{
    return state.workStep == WorkStep::assignment || state.workStep == WorkStep::linking;
}

bool marking(const WindowState& state) { return state.workStep == WorkStep::marking; }

bool editingAnalysisPreview(const WindowState& state)
{
    return state.workStep == WorkStep::analysis && state.analysisMode != AnalysisWorkspaceMode::statistics;
}

bool browsingReferencePages(const WindowState& state)
{
    // Narrower than testing assignmentReference alone: the field may also be set in the linking
    // step, where scanTargetPage honours it but this returns false.
    return state.workStep == WorkStep::assignment && state.assignmentReference.has_value();
}

std::optional<QString> projectReferenceName(const WindowState& state)
{
    if (!state.projectURL || state.projectURL->isEmpty())
        return std::nullopt;
    // Drops the last suffix only, so "test.v2.abc" becomes "test.v2".
    return QFileInfo(*state.projectURL).completeBaseName();
}

QString footerReferenceName(const WindowState& state)
{
    // The placeholder serves places that need some name. paperFooters passes the optional itself,
    // so a project without a path does not get this word printed in its footers.
    return projectReferenceName(state).value_or(QStringLiteral("Naamloos"));
}

QList<ExamPaperAnnotation> paperFooters(const Project& project, const WindowState& state, const QSet<PageRef>& pages)
{
    return ExamPaperAnnotations::footers(project, pages, projectReferenceName(state));
}

// --- Recognition activity ---

std::optional<BackgroundTaskActivity> recognitionActivity(const RecognitionRun& run)
{
    // Both fields are needed before a run counts as activity; otherwise trackRecognitionStart
    // hands an empty activity to the task list.
    if (!run.scope || !run.progress)
        return std::nullopt;
    BackgroundTaskActivity a;
    a.kind = *run.scope == ScanRecognitionScope::names ? BackgroundTaskActivity::Kind::names
                                                       : BackgroundTaskActivity::Kind::questions;
    a.detail = run.progress;
    // A total of zero leaves the fraction at its initial value and avoids a division by zero.
    // Converting to double first keeps 3 of 12 at 0.25 instead of 0, and the clamp holds 14 of 12
    // at 1.0.
    if (run.totalUnitCount > 0)
        a.fraction = std::clamp(double(run.completedUnitCount) / double(run.totalUnitCount), 0.0, 1.0);
    a.isStopping = run.isStopping;
    return a;
}

bool trackRecognitionStart(BackgroundTasks& tasks, const WindowState& state, const RecognitionRun& run,
                           std::function<void()> stop, bool automatic)
{
    tasks.update(recognitionActivity(run), state.recognitionActivityID, footerReferenceName(state), std::move(stop));
    // True for a run the user started, false for an automatic one; the task list is updated in
    // both cases.
    return !automatic;
}

void finishRecognition(BackgroundTasks& tasks, const WindowState& state, BackgroundTaskOutcome outcome,
                       const std::optional<QString>& detail)
{
    tasks.complete(state.recognitionActivityID, outcome, detail);
}

// --- Pages, owner and permissions ---

QString scanViewIdentity(const QList<PageRef>& pages, const std::optional<QUuid>& student)
{
    QStringList entries;
    entries.reserve(pages.size());
    // Page order is part of the identity. Pages 0 and 2 of scan S for student T give "T.S:0,S:2",
    // and the reverse order gives another string, hence another stored view.
    for (const PageRef& p : pages)
        entries.append(upperUuid(p.scanID) + QLatin1Char(':') + QString::number(p.pageIndex));
    return (student ? upperUuid(*student) : QStringLiteral("unassigned")) + QLatin1Char('.') +
           entries.join(QLatin1Char(','));
}

QString pdfViewKey(WorkStep step, const QString& pane, const std::optional<QString>& identity)
{
    // Joins step, pane and identity with dots. Without an identity the pane has one view per step,
    // whatever it displays.
    QString key = rawValueString(step) + QLatin1Char('.') + pane;
    if (identity)
        key += QLatin1Char('.') + *identity;
    return key;
}

std::optional<PageRef> savedScanPage(const WindowState& state, const PDFViewMap& views, const QList<PageRef>& pages,
                                     const QUuid& student)
{
    // The key must be built just as it was when the view was stored, including step and page list.
    // A view saved in another step, or before the student's pages changed, is therefore not found.
    const auto it = views.constFind(pdfViewKey(state.workStep, QStringLiteral("scan"), scanViewIdentity(pages, student)));
    if (it == views.cend() || !it->viewport)
        return std::nullopt;
    // The stored viewport names its page by key, so it is matched back to one of the given pages;
    // a key that matches none yields nothing rather than a page outside the list.
    for (const PageRef& p : pages)
        if (p.workspacePageKey() == it->viewport->page)
            return p;
    return std::nullopt;
}

std::optional<PageRef> preferredPage(const Project& project, const WindowState& state, const PDFViewMap& views,
                                     const QList<PageRef>& pages)
{
    return preferredPage(LinkingValues(project), state, views, pages);
}

std::optional<PageRef> preferredPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views,
                                     const QList<PageRef>& pages)
{
    const Project& project = linking.project();
    const std::optional<PageRef> first = pages.isEmpty() ? std::nullopt : std::optional(pages.first());
    const Student* s = student(project, state);
    if (!s || !state.questionNumber)
        return first;
    // A linked range comes first, even before the page on screen, so selecting a linked question
    // leads to where its answer starts. The emptiness check guards first(), which needs an
    // element.
    if (const auto range = linkedRangeOn(linking, *s, pages, *state.questionNumber); range && !range->parts.isEmpty())
        return range->parts.first().page;
    // The visible page counts only if it belongs to these pages; otherwise a page left from
    // another student could be chosen for this one.
    if (state.visibleScanPage && contains(pages, *state.visibleScanPage))
        return state.visibleScanPage;
    if (const auto saved = savedScanPage(state, views, pages, s->id))
        return saved;
    // Reached when the question has no linked parts and neither the visible nor a saved page fits.
    // The set restricts the search for a correction to the pages offered by the caller.
    const QSet<PageRef> within(pages.cbegin(), pages.cend());
    if (const auto unframed = ProjectCorrectionLayers::unframedCorrectionPage(project, *s, *state.questionNumber, within))
        return unframed;
    return first;
}

std::optional<PageRef> scanTargetPage(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    return scanTargetPage(LinkingValues(project), state, views);
}

std::optional<PageRef> scanTargetPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const Project& project = linking.project();
    switch (state.workStep) {
    case WorkStep::assignment:
    case WorkStep::linking: {
        // While a reference document is chosen, the window has no scan page to act on, in either
        // step.
        if (state.assignmentReference)
            return std::nullopt;
        // Only linking refuses a student marked missing; in the assignment step the scan page
        // stays available.
        if (state.workStep == WorkStep::linking)
            if (const Student* s = student(project, state);
                s && s->assignmentDisposition() == StudentAssignmentStatus::missing)
                return std::nullopt;
        return state.scanPage;
    }
    case WorkStep::marking: {
        const QList<PageRef> pages = gradingPages(linking, state);
        // An explicit choice of page beats the preferred one, but is checked against the current
        // student's pages first, since the state field can outlive a change of student.
        if (state.gradingScanPage && contains(pages, *state.gradingScanPage))
            return state.gradingScanPage;
        return preferredPage(linking, state, views, pages);
    }
    case WorkStep::analysis:
    case WorkStep::discussion: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PageRef> currentPage(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    return currentPage(LinkingValues(project), state, views);
}

std::optional<PageRef> currentPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const auto target = scanTargetPage(linking, state, views);
    if (!target)
        return std::nullopt;
    // The target decides whether there is a page at all, and the visible page then replaces it.
    // That page is not compared with the student's pages here; canMarkOn does so before marking is
    // allowed.
    return state.visibleScanPage ? state.visibleScanPage : target;
}

QHash<PageRef, QList<QRectF>> knownText(const Project& project, const QList<PageRef>& pages)
{
    QHash<PageRef, QList<QRectF>> known;
    for (const PageRef& page : pages)
        if (const auto analysis = project.ocr.constFind(page); analysis != project.ocr.constEnd() && analysis->boxes) {
            // The entry is created before the loop, so a page analysed without finding boxes maps
            // to an empty list, while a page lacking box data is absent from the result.
            QList<QRectF>& boxes = known[page];
            for (const PDFTextBox& box : *analysis->boxes)
                boxes.append(box.bounds);
        }
    return known;
}

const ScanFile* currentScan(const Project& project, const std::optional<PageRef>& page)
{
    if (!page)
        return nullptr;
    for (const ScanFile& scan : project.scans)
        if (scan.id == page->scanID)
            return &scan;
    return nullptr;
}

const Student* owner(const Project& project, const std::optional<PageRef>& page)
{
    if (!page)
        return nullptr;
    // Tests the pages stored with each student, not the ordered list from the linking values; if
    // two students held the same page, the earlier one would be returned.
    for (const Student& s : project.students)
        if (s.pages.contains(*page))
            return &s;
    return nullptr;
}

bool canMarkOn(const Project& project, const WindowState& state, const PageRef& page)
{
    return canMarkOn(LinkingValues(project), state, page);
}

bool canMarkOn(const LinkingValues& linking, const WindowState& state, const PageRef& page)
{
    const Project& project = linking.project();
    if (state.workStep != WorkStep::marking)
        return false;
    const Student* s = student(project, state);
    const Question* q = question(project, state);
    if (!s || !q)
        return false;
    const QList<PageRef> pages = linking.orderedPages(*s);
    if (!contains(pages, page))
        return false;
    const auto range = linkedRangeOn(linking, *s, pages, q->number);
    // An unlinked question may be marked on any page of the student. Once linked, only pages with
    // a region qualify: with pages 1, 2 and 3 and a region on 2 alone, 1 and 3 are refused.
    return !range || range->regions.contains(page);
}

bool canMark(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    return canMark(LinkingValues(project), state, views);
}

bool canMark(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const auto page = currentPage(linking, state, views);
    return page && canMarkOn(linking, state, *page);
}

bool canAwardMaximum(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    return canAwardMaximum(LinkingValues(project), state, views);
}

bool canAwardMaximum(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const Project& project = linking.project();
    if (activeGradingMethod(project, state) != GradingMethod::deductive)
        return false;
    if (!canMark(linking, state, views))
        return false;
    const Student* s = student(project, state);
    const Question* q = question(project, state);
    if (!s || !q || s->isMissingWork(q->number))
        return false;
    // An existing score blocks the award so that it is not overwritten, except when the question
    // is recorded as not attempted.
    return !s->scores.contains(q->number) || s->isNotAttempted(q->number);
}

bool canSetNotAttempted(const Project& project, const WindowState& state)
{
    if (state.workStep != WorkStep::marking)
        return false;
    const Student* s = student(project, state);
    const Question* q = question(project, state);
    if (!s || !q)
        return false;
    if (s->assignmentDisposition() == StudentAssignmentStatus::missing || s->isNotAttempted(q->number))
        return false;
    // One mark on the question is enough to refuse. A score without marks does not block, and no
    // current page is required, unlike canMark.
    return std::none_of(s->marks.cbegin(), s->marks.cend(), [&](const ErrorMark& m) { return m.questionID == q->number; });
}

bool invertsPDFColors(const WindowState& state)
{
    if (!state.darkAppearance)
        return state.preferences.invertLightPDFColors;
    // The override applies to dark appearance only, and an explicit false in it beats a preference
    // of true.
    return state.darkPDFInversionOverride.value_or(state.preferences.autoInvertPDFInDarkMode);
}

std::optional<WorkspaceGoal> blockedGoal(const StepReadiness& readiness, WorkStep step)
{
    // An empty result means the step is open; assignment needs nothing beforehand, so it is open
    // whatever the readiness says.
    switch (step) {
    case WorkStep::assignment: return std::nullopt;
    case WorkStep::linking: return readiness.canLink ? std::nullopt : std::optional(WorkspaceGoal::linking);
    case WorkStep::marking: return readiness.canGrade ? std::nullopt : std::optional(WorkspaceGoal::grading);
    case WorkStep::analysis: return readiness.canAnalyze ? std::nullopt : std::optional(WorkspaceGoal::analysis);
    case WorkStep::discussion: return readiness.canDiscuss ? std::nullopt : std::optional(WorkspaceGoal::discussion);
    }
    return std::nullopt;
}

WorkspacePDFZoom& viewerZoom(WorkspacePDFZooms& zooms, ProjectWindowPlacement& placement, WorkStep step,
                             const QString& pane, const std::optional<QString>& identity, bool persistentNavigation,
                             std::function<void()> scheduleSave)
{
    // The same key serves for reading the initial view and remembering later ones, so a reopened
    // pane finds what was stored.
    const QString key = pdfViewKey(step, pane, identity);
    const PDFWorkspaceView initial = placement.workspacePDFViews().value(key, PDFWorkspaceView());
    WorkspacePDFZoom& zoom = zooms.zoom(key, initial, persistentNavigation);
    // Each call replaces the callback, so the latest scheduleSave is used. The weak pointer keeps
    // the zoom from prolonging the placement's life; it requires a placement owned by a
    // shared_ptr, as otherwise lock() gives null and nothing is remembered. A save is scheduled
    // only when remember() returns true.
    zoom.didChange = [weak = placement.weak_from_this(), key, scheduleSave = std::move(scheduleSave)](const PDFWorkspaceView& view) {
        if (const auto held = weak.lock(); held && held->remember(view, key) && scheduleSave)
            scheduleSave();
    };
    return zoom;
}

std::shared_ptr<WorkspacePDFZoom> sharedViewerZoom(const std::shared_ptr<WorkspacePDFZooms>& zooms,
                                                   ProjectDocument& document, WorkStep step, const QString& pane,
                                                   const std::optional<QString>& identity, bool persistentNavigation)
{
    const std::shared_ptr<ProjectWindowPlacement>& placement = document.value().windowPlacement();
    if (!placement || !zooms)
        return {};
    // The callback holds the document by reference, so the document must outlive it, and reads the
    // file path when it runs, so a path changed in the meantime is used. An expired placement
    // simply skips the save.
    WorkspacePDFZoom& zoom = viewerZoom(*zooms, *placement, step, pane, identity, persistentNavigation,
                                        [&document, held = std::weak_ptr(placement)] {
                                            if (const auto p = held.lock())
                                                p->scheduleSave(document.filePath());
                                        });
    // Shares ownership of the whole collection while pointing at one zoom, so the collection stays
    // alive as long as a caller holds the result.
    return std::shared_ptr<WorkspacePDFZoom>(zooms, &zoom);
}

// --- Reference documents and progress ---

std::optional<QByteArray> referenceData(const Project& project, InputKind kind)
{
    return kind == InputKind::solution ? project.solution : project.exercise;
}

ReferenceRequest referenceRequest(const Project& project, InputKind kind)
{
    // Acts as a fingerprint of what recognition worked on: the document's bytes and the question
    // numbers in project order. A change in either makes it unequal to an earlier request.
    ReferenceRequest r;
    r.data = referenceData(project, kind);
    r.questions.reserve(project.questions.size());
    for (const Question& q : project.questions)
        r.questions.append(q.number);
    return r;
}

std::optional<ReferencePlacement> referencePlacement(const Project& project, const WindowState& state,
                                                     const Question& question, InputKind kind, qint64 pageCount)
{
    // Saved parts win over recognised ones and are not proposals, so later recognition cannot
    // displace them.
    if (QList<ReferenceFragment> saved = question.savedReferenceParts(kind, pageCount); !saved.isEmpty())
        return ReferencePlacement{std::move(saved), false};
    // Recognised sections are used only while the completed request still equals the current one.
    // After adding a question or replacing the document they no longer apply, and the question has
    // no placement until recognition completes again.
    const auto request = state.completedReferenceRequests.constFind(kind);
    if (request == state.completedReferenceRequests.cend() || !(*request == referenceRequest(project, kind)))
        return std::nullopt;
    const QSet<qint64> suppressed = question.suppressedReferencePages(kind);
    const auto& sections = kind == InputKind::solution ? state.solutionSections : state.exerciseSections;
    // One part per page, in page order.
    ReferencePlacement placement;
    placement.parts = ReferenceRecognitionMerge::recognisedFrames(sections.value(question.number), pageCount, suppressed);
    if (placement.parts.isEmpty())
        return std::nullopt;
    const auto recorded = question.referencePage(kind);
    // With page 4 recorded, frames starting on page 4 count as confirmed; frames starting on page
    // 5, or no recorded page, make a proposal.
    placement.proposed = !recorded || *recorded != placement.parts.first().page;
    return placement;
}

qint64 clampedReferencePage(std::optional<qint64> page, qint64 pageCount)
{
    // With 5 pages, page 9 becomes 4 and -1 becomes 0. With no pages the upper bound is -1, so
    // taking the maximum last is what brings the result back to 0.
    return std::max<qint64>(std::min(page.value_or(0), pageCount - 1), 0);
}

qint64 preferredReferencePage(const Project& project, const WindowState& state, InputKind kind)
{
    const Question* q = question(project, state);
    if (!q)
        return 0;
    const qint64 pageCount = state.referencePageCounts->pageCount(referenceData(project, kind));
    std::optional<qint64> page;
    // A placement, even a proposed one, comes before the page last visible, which comes before the
    // page last browsed. With none of these the first page is used.
    if (const auto placement = referencePlacement(project, state, *q, kind, pageCount); placement && !placement->parts.isEmpty())
        page = placement->parts.first().page;
    else if (state.referenceVisiblePages.contains(kind))
        page = state.referenceVisiblePages.value(kind);
    else if (state.referenceBrowsePages.contains(kind))
        page = state.referenceBrowsePages.value(kind);
    return clampedReferencePage(page, pageCount);
}

ProgressCounts linkingProgress(const Project& project, const WindowState& state)
{
    return linkingProgress(LinkingValues(project), state);
}

ProgressCounts linkingProgress(const LinkingValues& linking, const WindowState& state)
{
    const Project& project = linking.project();
    const Project::LinkCounts scans = studentLinkCounts(linking);
    ProgressCounts counts{scans.questions, scans.totalQuestions};
    for (const InputKind kind : {InputKind::solution, InputKind::exercise}) {
        const qint64 pageCount = state.referencePageCounts->pageCount(referenceData(project, kind));
        // A reference document without pages adds nothing to the total, so a project lacking one
        // can still reach full progress.
        if (pageCount <= 0)
            continue;
        counts.total += project.questions.size();
        // Proposals do not count as done. With 12 of 20 scan links, 10 questions and a solution
        // with 6 confirmed placements, and no exercise pages, the result is 18 of 30.
        for (const Question& q : project.questions)
            if (const auto placement = referencePlacement(project, state, q, kind, pageCount); placement && !placement->proposed)
                ++counts.completed;
    }
    return counts;
}

ProgressCounts workspaceCounts(const Project& project, const WindowState& state, WorkStep step,
                               const StepReadiness& readiness)
{
    return workspaceCounts(LinkingValues(project), state, step, readiness);
}

ProgressCounts workspaceCounts(const LinkingValues& linking, const WindowState& state, WorkStep step,
                               const StepReadiness& readiness)
{
    const Project& project = linking.project();
    switch (step) {
    case WorkStep::assignment: return readiness.assignmentProgress;
    case WorkStep::linking: return linkingProgress(linking, state);
    case WorkStep::analysis:
        // With this preference analysis counts students instead of questions: 25 workflow students
        // of whom 4 need review give 21 of 25. Without it the case falls through on purpose and
        // shows the marking counts.
        if (state.preferences.separateAnalysisProgress) {
            const QList<Student> students = project.workflowStudents();
            const auto reviewed = std::count_if(students.cbegin(), students.cend(), [](const Student& s) {
                return !AnalysisFeedbackSidebar::needsReview(s);
            });
            return {qint64(reviewed), qint64(students.size())};
        }
        [[fallthrough]];
    case WorkStep::marking: return {readiness.assessedQuestionCount, readiness.assessmentCount};
    case WorkStep::discussion:
        // Progress is measured over the questions left by the search and in the chosen sort order,
        // so changing either can change the counts.
        return DiscussionQuestionOrder::progress(
            DiscussionQuestionOrder::visible(project.questions, state.discussionSearch, state.discussionSort),
            state.questionNumber, project.discussionCompleted.value_or(false));
    }
    return {};
}

InfoSnapshotRequest infoSnapshot(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    return infoSnapshot(LinkingValues(project), state, views);
}

InfoSnapshotRequest infoSnapshot(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const Project& project = linking.project();
    InfoSnapshotRequest r;
    switch (state.workStep) {
    case WorkStep::assignment:
    case WorkStep::linking: {
        r.kind = InfoSnapshotRequest::Kind::linking;
        const auto page = currentPage(linking, state, views);
        // The selected student takes precedence; the owner of the current page is used only when
        // no student is selected or found.
        if (const Student* s = student(project, state))
            r.student = s->id;
        else if (const Student* o = owner(project, page))
            r.student = o->id;
        if (const ScanFile* scan = currentScan(project, page))
            r.scan = scan->id;
        r.page = page;
        if (const auto kind = state.assignmentReference) {
            const qint64 pageCount = state.referencePageCounts->pageCount(referenceData(project, *kind));
            // Later assignments override earlier ones: first the page kept for the step, then the
            // browsed page while browsing, and finally the page actually visible. The result is
            // clamped because a remembered page can lie beyond a shorter document.
            qint64 shown = *kind == InputKind::solution ? state.solutionPage : state.exercisePage;
            if (browsingReferencePages(state))
                shown = state.referenceBrowsePages.value(*kind, 0);
            if (state.referenceVisiblePages.contains(*kind))
                shown = state.referenceVisiblePages.value(*kind);
            r.reference = InfoSnapshotRequest::Reference{inputKindTitle(*kind), clampedReferencePage(shown, pageCount), pageCount};
        }
        r.assigningNames = state.workStep == WorkStep::assignment;
        // The same snapshot kind serves two steps with different units: sets of pages in
        // assignment, and linked questions plus reference placements in linking.
        if (state.workStep == WorkStep::assignment) {
            const Project::Counts sets = assignmentSetCounts(linking);
            r.progress = {sets.completed, sets.total};
        } else {
            r.progress = linkingProgress(linking, state);
        }
        break;
    }
    case WorkStep::marking:
        // Marking fills in student and question but leaves the progress at its default, so a
        // reader of the snapshot must not take it as a count.
        r.kind = InfoSnapshotRequest::Kind::marking;
        if (const Student* s = student(project, state))
            r.student = s->id;
        if (const Question* q = question(project, state))
            r.question = q->number;
        break;
    case WorkStep::analysis:
    case WorkStep::discussion: {
        r.kind = InfoSnapshotRequest::Kind::analysis;
        const Project::Counts assessed = project.assessmentCounts();
        r.progress = {assessed.completed, assessed.total};
        break;
    }
    }
    return r;
}

} // namespace zv::WindowLookups
