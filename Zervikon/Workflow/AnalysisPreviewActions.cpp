// The analysis step's A4 preview of one student and the edit callbacks of both previews.
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

namespace zv {

using namespace WorkflowInternal;

// A resumed page counts only while it is a valid position in correctionPages; otherwise index
// decides. With four pages, a resumedPage of 3 is returned, while 4 or -1 falls back to index.
qint64 AnalysisDocumentPreview::targetPageIndex() const
{
    if (resumedPage && *resumedPage >= 0 && *resumedPage < correctionPages.size())
        return *resumedPage;
    return index;
}

// The order comes from the project and not from student.pages, so the preview follows the scans
// even when pages were assigned out of order. A page the student holds but the project does not
// list is left out.
QList<PageRef> analysisStudentPages(const Project& project, const Student& student)
{
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> pages;
    for (const PageRef& page : project.allPages())
        if (own.contains(page))
            pages.append(page);
    return pages;
}

// Fills in the pages, corrections and callbacks first, then looks for the place to show for the
// question. The first linked fragment is tried first, then the page of a correction without a
// frame. Without a question, or when neither search finds a listed page, the preview goes back
// without a focus.
AnalysisDocumentPreview WorkflowActions::analysisDocumentPreview(const Student& student,
                                                                 const std::optional<Question>& question) const
{
    const Project& current = project();
    const QList<PageRef> pages = analysisStudentPages(current, student);
    QHash<QUuid, QByteArray> data;
    for (const ScanFile& scan : current.scans)
        if (!data.contains(scan.id))
            data.insert(scan.id, scan.data());
    // Limits the corrections to the pages shown, and serves again below when a page is sought for
    // a correction without a frame.
    const QSet<PageRef> listed(pages.cbegin(), pages.cend());

    // The pages go to the renderer bare: the corrections lie over them, editable.
    AnalysisDocumentPreview preview;
    preview.pageCorrections = ProjectCorrectionLayers::pageCorrections(linking(), listed, false, true,
                                                                       WindowLookups::projectReferenceName(state_));
    QList<PDFExportPage> sourcePages;
    // One entry is added per page, even when its scan has no data, so positions in sourcePages and
    // pages stay equal. The index and focus set below are positions in pages and rely on that.
    for (const PageRef& page : pages) {
        PDFExportPage p;
        p.pdfData = data.value(page.scanID);
        p.pageIndex = page.pageIndex;
        sourcePages.append(p);
    }
    preview.source = AnalysisPreviewSource::a4(std::move(sourcePages));
    preview.correctionPages = pages;
    preview.correctionInk = current.resolvedExportOptions().correctionInk();
    // The owner is fixed here, so these callbacks act for this student without searching for the
    // holder of a page or mark.
    preview.correctionActions = analysisCorrectionActions(student.id);
    if (!question)
        return preview;
    const QString number = question->number;
    preview.questionNumber = number;

    const QList<PageRef> scorePages = ProjectCorrectionLayers::scorePages(linking(), student);
    const auto range = studentQuestionPlacement(current, student, scorePages).linkedRange(number);
    if (range && !range->parts.isEmpty()) {
        // Only the first part is used: a question that runs over several pages opens where it
        // begins.
        const ScanFragment& first = range->parts.first();
        const qsizetype p = pages.indexOf(first.page);
        // The fragment may lie on a page outside the list. indexOf then gives -1 and the search
        // goes on with the unframed correction.
        if (p >= 0) {
            preview.index = p;
            preview.focus = ReferenceLocation{p, first.bounds};
            return preview;
        }
    }
    const auto unframed = ProjectCorrectionLayers::unframedCorrectionPage(current, student, number, listed);
    const qsizetype p = unframed ? pages.indexOf(*unframed) : -1;
    // questionNumber is already set at this point, so the caller still learns which question was
    // asked for, though no page was found for it.
    if (p < 0)
        return preview;
    // The page is settled before the point is known. If no usable point follows, the preview still
    // opens on the right page, just without a focus.
    preview.index = p;
    std::optional<QPointF> point;
    if (student.scorePlacements && student.scorePlacements->contains(number))
        point = student.scorePlacements->value(number).origin;
    // The marks are consulted only if the question has no score placement. The first mark of this
    // question on the page that was found gives the point.
    if (!point)
        for (const ErrorMark& m : student.marks)
            if (m.questionID == number && m.page == *unframed) {
                point = QPointF(m.x, m.y);
                break;
            }
    // Coordinates are fractions of the page. The focus is a band over the full width, a tenth of
    // the page high, that starts 0.05 above the point: y 0.5 gives a band from 0.45 to 0.55, and y
    // 0.02 starts at 0 instead of -0.03. A point outside 0 to 1 sets no focus.
    if (point && point->x() >= 0 && point->x() <= 1 && point->y() >= 0 && point->y() <= 1)
        preview.focus = ReferenceLocation{p, QRectF(0, std::max(0.0, point->y() - 0.05), 1, 0.1)};
    return preview;
}

// With an owner, the callbacks that need a student use that one. Without an owner they search at
// the moment of the edit, by page or by mark, so a page that changed hands after the preview was
// built goes to its present holder.
AnalysisCorrectionActions WorkflowActions::analysisCorrectionActions(const std::optional<QUuid>& owner) const
{
    // The callbacks read the project when they run; `self` outlives the previews it serves.
    auto* self = const_cast<WorkflowActions*>(this);
    const auto byPage = [self, owner](const PageRef& page) -> std::optional<QUuid> {
        if (owner)
            return owner;
        // The first student who holds the page is taken. Without a holder the result is empty, and
        // each callback below decides what that means for it.
        for (const Student& s : self->project().students)
            if (s.pages.contains(page))
                return s.id;
        return std::nullopt;
    };
    AnalysisCorrectionActions actions;
    actions.saveComment = [self](const QUuid& mark, const QString& text) { self->saveComment(text, mark); };
    actions.moveComment = [self, owner](const QUuid& mark, const PageRef& page, QPointF point) {
        std::optional<QUuid> who = owner;
        // Searches by mark and not by page, because the comment may be dropped on another page
        // than its mark's. The search covers paperMarks, whereas moveStroke looks only in marks.
        if (!who)
            for (const Student& s : self->project().students) {
                const QList<ErrorMark> marks = s.paperMarks();
                if (std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return m.id == mark; })) {
                    who = s.id;
                    break;
                }
            }
        // The owner may still be empty here. actingStudent then accepts the move only in the
        // marking step.
        self->moveComment(mark, point, page, who);
    };
    actions.moveStroke = [self, owner](const QUuid& mark, QPointF point) {
        std::optional<QUuid> who = owner;
        if (!who)
            for (const Student& s : self->project().students)
                if (std::any_of(s.marks.cbegin(), s.marks.cend(), [&](const ErrorMark& m) { return m.id == mark; })) {
                    who = s.id;
                    break;
                }
        self->moveStroke(mark, point, who);
    };
    actions.moveScore = [self, byPage](const QString& question, const PageRef& page, QPointF point,
                                       std::optional<double> snapped) {
        // Passes on the result of byPage even when it is empty, since moveScore takes an optional
        // owner and leaves the decision to actingStudent.
        self->moveScore(question, page, point, snapped, byPage(page));
    };
    actions.movePaperAnnotation = [self, byPage](ExamPaperAnnotationKind kind, const PageRef& page,
                                                 std::optional<QPointF> point) {
        self->movePaperAnnotation(kind, page, point, byPage(page));
    };
    actions.saveScoreComment = [self, byPage](const QString& question, const PageRef& page, const QString& text) {
        // saveScoreComment needs a definite student, so on a page without a holder the text is
        // dropped and nothing is written. The next two callbacks follow the same rule.
        if (const auto who = byPage(page))
            self->saveScoreComment(text, question, *who);
    };
    actions.addQuestionComment = [self, byPage](const QString& question, const PageRef& page, QPointF near, QPointF at,
                                                const QString& text) {
        if (const auto who = byPage(page))
            self->addQuestionComment(text, question, page, near, at, *who);
    };
    actions.moveScoreComment = [self, byPage](const QString& question, const PageRef& page, QPointF point) {
        if (const auto who = byPage(page))
            self->moveScoreComment(question, page, point, *who);
    };
    actions.alignScores = [self, byPage](const QString& question, const PageRef& page) {
        self->alignScores(question, page, byPage(page));
    };
    return actions;
}

} // namespace zv
