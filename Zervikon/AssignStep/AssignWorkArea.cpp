/*
 * Derives from the linking values and the window state what the work area shows, and stores
 * nothing between calls. The canvas starts from the scan target page, while the two header lines
 * start from the current page or from the reference document shown. pageHeading() takes its
 * reference page from shownReferencePage(), so the number in the header follows the same rules as
 * the page on display.
 */
#include "Zervikon/AssignStep/AssignWorkArea.h"

#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Workflow/AssignmentHeading.h"

#include <algorithm>

namespace zv::AssignWorkArea {

std::optional<ScanCanvas> scanCanvas(const LinkingValues& linking, const WindowState& state)
{
    const std::optional<PageRef> target = WindowLookups::scanTargetPage(linking, state, {});
    if (!target)
        return std::nullopt;
    const Project& project = linking.project();
    ScanCanvas canvas;
    canvas.pages = LinkStepNavigation::scanNavigationPages(linking, state, *target);
    // Only files with at least one page on the canvas hand over their data; with three scans and
    // pages from two of them, sources gets two entries.
    for (const ScanFile& scan : project.scans)
        if (std::any_of(canvas.pages.cbegin(), canvas.pages.cend(), [&](const PageRef& p) { return p.scanID == scan.id; }))
            canvas.sources.insert(scan.id, scan.data());
    canvas.index = *target;
    canvas.navigationID = state.scanNavigationID;
    canvas.activeQuestion = state.questionNumber;
    canvas.guideInk = accentInk(WorkStep::assignment);
    canvas.invertsPDFColors = WindowLookups::invertsPDFColors(state);
    // The frames of the exam paper's header are the assign step's own.
    const bool assigning = state.workStep == WorkStep::assignment;
    // Worked out once for the whole project and reused for each page below. Outside the assignment
    // step the set stays empty and no header is added.
    const QSet<PageRef> fronts = assigning ? ExamPaperAnnotations::looseSetFronts(project) : QSet<PageRef>();
    for (const PageRef& page : canvas.pages)
        if (assigning)
            if (const std::optional<ExamPaperHeader> header = ExamPaperAnnotations::header(page, project, fronts))
                canvas.examHeaders.insert(page, *header);
    canvas.knownOCR = WindowLookups::knownText(project, canvas.pages);
    return canvas;
}

GradingHeadingValue shownThing(const LinkingValues& linking, const WindowState& state, std::optional<InputKind> shown)
{
    if (shown)
        return AssignmentHeading::shownThing(shown, nullptr);
    const Project& project = linking.project();
    const Student* owner = WindowLookups::owner(project, WindowLookups::currentPage(linking, state, {}));
    // Only the linking step falls back on the selected student, and only when that student is
    // marked as missing. In other cases a page without an owner gives a heading without a student.
    if (!owner && state.workStep == WorkStep::linking)
        if (const Student* selected = WindowLookups::student(project, state);
            selected && selected->assignmentDisposition() == StudentAssignmentStatus::missing)
            owner = selected;
    return AssignmentHeading::shownThing(std::nullopt, owner);
}

qint64 shownReferencePage(const WindowState& state, InputKind kind, qint64 pageCount)
{
    // Each later rule replaces the earlier one: with 4 for the question, 2 browsed and 7 in view,
    // page goes from 4 to 2 to 7. The limit comes last so that it holds for whichever won. Any
    // kind but solution starts from the exercise page.
    qint64 page = kind == InputKind::solution ? state.solutionPage : state.exercisePage;
    if (WindowLookups::browsingReferencePages(state))
        page = state.referenceBrowsePages.value(kind, 0);
    if (state.referenceVisiblePages.contains(kind))
        page = state.referenceVisiblePages.value(kind);
    return WindowLookups::clampedReferencePage(page, pageCount);
}

std::optional<GradingHeadingValue> pageHeading(const LinkingValues& linking, const WindowState& state,
                                       std::optional<InputKind> shown)
{
    const Project& project = linking.project();
    if (shown) {
        const bool linkingWorkspace = state.workStep == WorkStep::assignment || state.workStep == WorkStep::linking;
        const std::optional<QByteArray> data = WindowLookups::referenceData(project, *shown);
        if (!linkingWorkspace || !state.assignmentReference || !data)
            return std::nullopt;
        const qint64 count = state.referencePageCounts->pageCount(data);
        const qint64 page = shownReferencePage(state, *shown, count);
        // Page indexes start at 0 and titles at 1: index 2 of the solution gives section 1, row 2
        // and "Pagina 3". Other kinds get a heading without a position.
        std::optional<GradingHeadingPosition> position;
        if (*shown == InputKind::exercise || *shown == InputKind::solution)
            position = GradingHeadingPosition{*shown == InputKind::exercise ? 0 : 1, page};
        return GradingHeadingValue{QStringLiteral("reference-%1-%2").arg(rawValueString(*shown)).arg(page),
                                   QStringLiteral("Pagina %1").arg(page + 1), position, {}};
    }
    const std::optional<PageRef> page = WindowLookups::currentPage(linking, state, {});
    if (!page)
        return std::nullopt;
    QList<QList<PageRef>> sets;
    // The sets have to come in the sidebar's order, since the section number below is taken from
    // their place in this list.
    if (state.assignmentStudentSort != StudentSort::workbook)
        for (const AssignmentScanSet& set : AssignScanSets::scanSets(linking, state.assignmentStudentSort))
            sets.append(set.pages);
    else
        sets = linking.groups();
    // The second page of the third set has section 2 and row 1, which gives "Pagina 2" at position
    // 4, 1; sections 0 and 1 belong to the reference documents. The identifier uses the page's
    // index in its scan file, not its row, so it stays the same when the sets are sorted
    // differently. A page in none of the sets has no heading.
    for (qsizetype section = 0; section < sets.size(); ++section)
        if (const qsizetype row = sets[section].indexOf(*page); row >= 0)
            return GradingHeadingValue{
                QStringLiteral("%1-%2").arg(page->scanID.toString(QUuid::WithoutBraces)).arg(page->pageIndex),
                QStringLiteral("Pagina %1").arg(row + 1), GradingHeadingPosition{section + 2, row}, {}};
    return std::nullopt;
}

} // namespace zv::AssignWorkArea
