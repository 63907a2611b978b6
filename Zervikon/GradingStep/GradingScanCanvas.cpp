/*
 * Fills one ScanCanvas value from the linking values and the window state. The pages come first,
 * because the scan sources, the shown page, the printed labels, the recognised text and the
 * question's range are all derived from them. Student-bound layers stay empty without a student,
 * while footers and review marks are added separately. The focus regions come last, since they
 * need both the range and the shown page.
 */
#include "Zervikon/GradingStep/GradingScanCanvas.h"

#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <algorithm>

namespace zv::GradingScanCanvas {

std::optional<ScanQuestionRange> questionRange(const LinkingValues& linking, const WindowState& state,
                                               const QList<PageRef>& pages)
{
    const Student* student = WindowLookups::student(linking.project(), state);
    if (!student || !state.questionNumber || pages.isEmpty())
        return std::nullopt;
    return linking.ranges(*student, pages).linkedRange(*state.questionNumber);
}

QHash<PageRef, QList<QRectF>> focusRegions(const std::optional<ScanQuestionRange>& range, const WindowState& state,
                                           const PageRef& target)
{
    QHash<PageRef, QList<QRectF>> regions;
    // While page 3 is being restored and the range starts on page 1, nothing is focused, so the
    // view stays on page 3. If the range starts on page 3 itself, its regions are returned.
    if (!range || (state.restoredScanPage == target && range->start.page != target))
        return regions;
    for (auto it = range->regions.cbegin(); it != range->regions.cend(); ++it)
        regions.insert(it.key(), {it.value()});
    return regions;
}

ScanCanvas make(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views)
{
    const Project& project = linking.project();
    ScanCanvas c;
    c.pages = WindowLookups::gradingPages(linking, state);
    // Only scans with at least one page on the canvas hand over their data.
    for (const ScanFile& scan : project.scans)
        if (std::any_of(c.pages.cbegin(), c.pages.cend(), [&](const PageRef& p) { return p.scanID == scan.id; }))
            c.sources.insert(scan.id, scan.data());
    const std::optional<PageRef> target = WindowLookups::scanTargetPage(linking, state, views);
    // Without a target the first page is shown; without pages the index keeps its default and no
    // focus is computed below.
    if (target)
        c.index = *target;
    else if (!c.pages.isEmpty())
        c.index = c.pages.first();
    c.navigationID = state.scanNavigationID;
    c.activeQuestion = state.questionNumber;
    c.invertsPDFColors = WindowLookups::invertsPDFColors(state);
    c.guideInk = accentInk(WorkStep::marking);
    c.guidePulse = state.questionGuidePulse;
    const QSet<PageRef> shown(c.pages.cbegin(), c.pages.cend());
    if (const Student* student = WindowLookups::student(project, state)) {
        c.marks = student->paperMarks();
        c.scores = ProjectCorrectionLayers::scanScoreLabels(linking, *student, shown, false);
        c.paperAnnotations = ExamPaperAnnotations::labels(*student, project, shown, true);
        if (state.preferences.numberGradingCurls) {
            QHash<QString, qint64> maximums;
            // When question numbers repeat, the first one's maximum counts; a plain insert would
            // let the last one win.
            for (const Question& q : project.questions)
                if (!maximums.contains(q.number))
                    maximums.insert(q.number, q.maxPoints);
            c.curlNumbers = student->curlNumbers(maximums);
        }
    }
    // Must follow the student block, which assigns this list and would discard footers added
    // earlier.
    c.paperAnnotations.append(WindowLookups::paperFooters(project, state, shown));
    // The machine's results pending on the answer: the proposal's marks, then the second
    // correction's.
    if (const AutomaticGradingProposal* proposal = GradingStep::activeAutomaticProposal(project, state))
        c.reviewMarks = proposal->previewMarks();
    // Appends, so the proposal's marks assigned above are kept.
    if (const std::optional<SecondCorrection> review = GradingStep::activeSecondCorrection(linking, state))
        c.reviewMarks.append(review->previewMarks());
    c.knownOCR = WindowLookups::knownText(project, c.pages);
    c.questionRange = questionRange(linking, state, c.pages);
    // Uses c.index as the target, so the page has to be chosen by now.
    if (!c.pages.isEmpty())
        c.focusRegions = focusRegions(c.questionRange, state, c.index);
    return c;
}

ScanCanvas make(const Project& project, const WindowState& state, const PDFViewMap& views)
{
    const LinkingValues linking(project);
    return make(linking, state, views);
}

} // namespace zv::GradingScanCanvas
