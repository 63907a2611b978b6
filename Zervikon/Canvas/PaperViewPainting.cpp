/*
 * Paints the contents of a page view as vectors in page coordinates, with no cache of its own.
 * `paint` draws a whole view in one pass, while paintElements, paintGuides and paintSnapGuide draw
 * the same parts separately for a caller that keeps layers. Elements are first turned into
 * positioned export values, then filtered by a Selection, which splits the dragged element from
 * the rest, and handed to PDFSupport::drawCorrections. What is drawn depends on the mode: guides
 * alone, corrections without paper, or the full canvas.
 */
#include "Zervikon/Canvas/PaperViewPainting.h"

#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/PageCorrections.h"

#include <QPainter>

namespace zv::PaperViewPainting {

namespace {

std::optional<qint64> curlNumber(const PaperViewState& state, const ErrorMark& mark)
{
    const auto it = state.curlNumbers.constFind(mark.id);
    // An absent number stays distinct from a stored 0.
    return it == state.curlNumbers.constEnd() ? std::nullopt : std::optional(*it);
}

bool isEdited(const PaperViewState& state, const CommentTarget& target)
{
    return state.editedComment && *state.editedComment == target;
}

// Returns one entry per label in the order of `state.scores`; paintCorrections relies on equal
// indexes. A comment being edited is dropped, but its score is still drawn.
QList<PDFExportScore> drawnScores(const PaperViewState& state)
{
    QList<PDFExportScore> scores;
    scores.reserve(state.scores.size());
    for (const ScanScoreLabel& label : state.scores) {
        PDFExportScore score = PaperView::positionedScore(state, label);
        if (isEdited(state, CommentTarget::forScore(label.questionID)))
            score.comment.reset();
        scores.append(std::move(score));
    }
    return scores;
}

// Gives the annotations their current positions. Here paintCorrections filters the results by kind
// and not by index.
QList<ExamPaperAnnotation> drawnAnnotations(const PaperViewState& state)
{
    QList<ExamPaperAnnotation> annotations;
    annotations.reserve(state.paperAnnotations.size());
    for (const ExamPaperAnnotation& a : state.paperAnnotations)
        annotations.append(PaperView::positionedPaperAnnotation(state, a));
    return annotations;
}

void paintHeaderBoxes(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks)
{
    if (!state.examHeader)
        return;
    const QColor paper = state.paperColor();
    for (ExamPaperField field : allExamPaperFields) {
        std::optional<QRectF> region = (*state.examHeader)[field];
        // The preview of a dragged boundary takes the place of the stored region, and gives a box
        // even to a field that has none stored.
        if (state.boundaryPress && state.boundaryPress->headerField == field && state.boundaryPress->previewRegion)
            region = state.boundaryPress->previewRegion;
        if (!region)
            continue;
        const auto frame = QuestionGuideAppearance::frame(*region, state.bounds(), state.guideScale);
        // A region that yields no frame is skipped, and the other fields are still drawn.
        if (!frame)
            continue;
        const auto title = QuestionGuideAppearance::label(examPaperFieldTitle(field), std::nullopt, *frame,
                                                          state.bounds(), state.guideScale, state.guideInk);
        QuestionGuideAppearance::drawGuide(painter, *frame, title, state.guideScale, false,
                                           bool(callbacks.onExamHeaderDrag), state.guideInk, paper);
    }
}

// Strokes the outline only, with no fill, so the page beneath stays visible. The painter's state
// is restored because the corrections follow on the same painter.
void paintPlacement(QPainter& painter, const PaperViewState& state)
{
    if (!state.placementGuideRegion)
        return;
    const auto frame = QuestionGuideAppearance::frame(*state.placementGuideRegion, state.bounds(), state.guideScale);
    if (!frame)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QuestionGuideAppearance::stroke(state.guideScale, true, state.guideInk));
    painter.drawRect(*frame);
    painter.restore();
}

void paintSnapLine(QPainter& painter, const PaperViewState& state)
{
    if (!state.press || !state.press->snappedCenterX)
        return;
    const QRectF b = state.bounds();
    // The snapped centre is a fraction of the page width: 0.5 on a page 600 wide starting at 0
    // gives x = 300.
    const qreal x = b.left() + *state.press->snappedCenterX * b.width();
    const auto& guide = state.press->snapGuide;
    // With a guide the line runs from its first to its last point and the points between are
    // ignored. Otherwise it is a vertical line over the full page height.
    const bool hasGuide = guide && !guide->isEmpty();
    const QPointF from = hasGuide ? guide->front() : QPointF(x, b.top());
    const QPointF to = hasGuide ? guide->back() : QPointF(x, b.bottom());
    QColor color = state.guideInk;
    color.setAlphaF(0.6);
    // One unit at the guide scale, so the line thins in page units as the scale grows: at scale 2
    // it is 0.5 wide.
    const qreal width = 1 / state.guideScale;
    QPen pen(color, width);
    // Qt's default square caps would lengthen each dash by half a pen width at both ends, turning
    // 4 on and 4 off into 5 and 3.
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dashes in pen widths, hence the division by `width`. At scale 2 that is 4 / 2 /
    // 0.5 = 4 pen widths, or 2 page units.
    pen.setDashPattern({4 / state.guideScale / width, 4 / state.guideScale / width});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.drawLine(from, to);
    painter.restore();
}

// Review marks skip drawnMarks: they take no curl number, no dragged position and no hiding of an
// edited comment. They get a fixed orange instead of the guide ink.
void paintReviewMarks(QPainter& painter, const PaperViewState& state)
{
    if (state.reviewMarks.isEmpty())
        return;
    QList<PDFExportMark> marks;
    for (const ErrorMark& mark : state.reviewMarks)
        marks.append(exportMark(mark));
    PDFSupport::drawCorrections(marks, {}, {}, state.bounds(), painter, QColor(255, 149, 0), true, state.paperColor());
}

} // namespace

// Marks of the active question are opaque and the others faded. With no active question all of
// them are faded.
qreal markAlpha(const PaperViewState& state, const ErrorMark& mark)
{
    return state.activeQuestion && *state.activeQuestion == mark.questionID ? 1.0 : 0.65;
}

// Keeps the order and length of `state.marks`, since paintCorrections pairs the two lists by
// index.
QList<PDFExportMark> drawnMarks(const PaperViewState& state)
{
    QList<PDFExportMark> marks;
    marks.reserve(state.marks.size());
    for (const ErrorMark& mark : state.marks) {
        PDFExportMark m = exportMark(mark, curlNumber(state, mark));
        // Replaces the point from exportMark with the mark's current location as a page fraction,
        // so that a drag in progress shows.
        m.point = state.unitPoint(PaperView::location(state, mark));
        if (isEdited(state, CommentTarget::forMark(mark.id)) || !mark.comment) {
            m.comment.reset();
        } else {
            // A comment of blanks alone becomes an empty string here, not an absent comment.
            m.comment = mark.comment->trimmed();
            // Only a drag of the comment itself sets its origin. A drag of the mark is a different
            // annotation, and does not match here.
            if (state.press && state.press->origin && state.press->annotation &&
                *state.press->annotation == PaperAnnotation::forComment(CommentTarget::forMark(mark.id)))
                m.commentOrigin = state.press->origin;
        }
        marks.append(std::move(m));
    }
    return marks;
}

// Does not look at the mode or at whether there is an image; the callers decide when guides belong
// in the view.
void paintGuides(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks)
{
    const bool handles = PaperView::hasGuideHandles(state, callbacks);
    const QColor paper = state.paperColor();
    for (const QuestionPageGuide& guide : state.questionGuides) {
        const auto frame = QuestionGuideAppearance::frame(guide.region, state.bounds(), state.guideScale);
        if (!frame)
            continue;
        QuestionGuideAppearance::drawGuide(painter, *frame, PaperView::questionGuideTitle(state, *frame, guide.part),
                                           state.guideScale, state.isQuestionProposal, handles, state.guideInk, paper);
    }
}

namespace {

// Whether an element belongs to the drawn selection: every element, all but `live`, or `live` only.
struct Selection {
    PaintedElements which = PaintedElements::all;
    std::optional<PaperAnnotation> live;

    bool isLive(const PaperAnnotation& a) const { return live && *live == a; }
    // The parameter hides the member of the same name: here `live` says whether the element asked
    // about is the dragged one.
    bool takes(bool live) const
    {
        switch (which) {
        case PaintedElements::all: return true;
        case PaintedElements::allButLive: return !live;
        case PaintedElements::liveOnly: return live;
        }
        // Reached only by a value outside the enumeration. Without a default case, compilers can
        // warn when a new enumerator is not handled.
        return true;
    }
    // A mark and its comment go together. If only the comment is dragged, the mark leaves the
    // cached frame too and both are drawn in the live pass, so neither is missing or doubled.
    bool takesMark(const ErrorMark& m) const
    {
        return takes(isLive(PaperAnnotation::stroke(m.id)) ||
                     isLive(PaperAnnotation::forComment(CommentTarget::forMark(m.id))));
    }
    bool takesScore(const ScanScoreLabel& l) const
    {
        return takes(isLive(PaperAnnotation::score(l.questionID)) ||
                     isLive(PaperAnnotation::forComment(CommentTarget::forScore(l.questionID))));
    }
    bool takesAnnotation(const ExamPaperAnnotation& a) const { return takes(isLive(PaperAnnotation::paper(a.kind))); }
};

void paintCorrections(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                      const Selection& selection)
{
    const PaperViewState::Mode mode = state.mode();
    const QRectF bounds = state.bounds();
    const QColor paper = state.paperColor();
    QList<PDFExportMark> marks;
    // Runs parallel to `marks`: entry i is the opacity of mark i, so both are appended in the same
    // step.
    QList<qreal> alpha;
    {
        // Positions are worked out for the full list and filtered afterwards, because a filtered
        // list would no longer match the indexes of `state.marks`.
        const QList<PDFExportMark> all = drawnMarks(state);
        for (qsizetype i = 0; i < state.marks.size(); ++i) {
            if (!selection.takesMark(state.marks[i]))
                continue;
            marks.append(all[i]);
            alpha.append(markAlpha(state, state.marks[i]));
        }
    }
    QList<PDFExportScore> scores;
    {
        const QList<PDFExportScore> all = drawnScores(state);
        for (qsizetype i = 0; i < state.scores.size(); ++i)
            if (selection.takesScore(state.scores[i]))
                scores.append(all[i]);
    }
    QList<ExamPaperAnnotation> annotations;
    for (const ExamPaperAnnotation& a : drawnAnnotations(state))
        if (selection.takesAnnotation(a))
            annotations.append(a);
    if (marks.isEmpty() && scores.isEmpty() && annotations.isEmpty())
        return;

    // The overlay uses a style of its own. It returns before the opacities are set and before
    // marks are reported as displayed, so both apply to the canvas only.
    if (mode == PaperViewState::Mode::correctionOverlay) {
        PDFSupport::CorrectionDrawingStyle style;
        style.backing = state.previewCommentBacking.value_or(false);
        style.backingColor = paper;
        style.viewCurlNumbers = true;
        PDFSupport::drawCorrections(marks, scores, annotations, bounds, painter, state.guideInk, style);
        return;
    }
    PDFSupport::CorrectionDrawingStyle style = PDFSupport::CorrectionDrawingStyle::screen(paper);
    style.markAlpha = std::move(alpha);
    PDFSupport::drawCorrections(marks, scores, annotations, bounds, painter, state.guideInk, style);
    // Reports just the marks this pass has drawn, and of those only the ones with a glyph. A
    // repaint from a cached frame does not come through here for them.
    if (callbacks.onMarkDisplayed)
        for (const ErrorMark& mark : state.marks)
            if (mark.drawsCorrectionGlyph() && selection.takesMark(mark))
                callbacks.onMarkDisplayed(mark.id);
}

} // namespace

// Draws from the bottom up: header boxes, placement frame, corrections, review marks. Only
// corrections can be live, so the live pass leaves the others out; they are already in the frame,
// and a second stroke would darken their smoothed edges.
void paintElements(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                   PaintedElements which, const std::optional<PaperAnnotation>& live)
{
    const PaperViewState::Mode mode = state.mode();
    if (mode == PaperViewState::Mode::guideOnly)
        return;
    const Selection selection{which, live};
    if (mode == PaperViewState::Mode::canvas && which != PaintedElements::liveOnly) {
        if (!state.hasImage)
            return;
        paintHeaderBoxes(painter, state, callbacks);
        paintPlacement(painter, state);
    }
    if (mode == PaperViewState::Mode::canvas && !state.hasImage)
        return;
    paintCorrections(painter, state, callbacks, selection);
    if (mode == PaperViewState::Mode::canvas && which != PaintedElements::liveOnly)
        paintReviewMarks(painter, state);
}

// Repeats the conditions under which `paint` returns before its snap line, as this is called on
// its own over a cached frame.
void paintSnapGuide(QPainter& painter, const PaperViewState& state)
{
    if (state.mode() == PaperViewState::Mode::guideOnly || (state.mode() == PaperViewState::Mode::canvas && !state.hasImage))
        return;
    paintSnapLine(painter, state);
}

void paint(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks,
           const std::function<void(QPainter&, const QRectF&)>& drawImage)
{
    const PaperViewState::Mode mode = state.mode();
    if (mode == PaperViewState::Mode::guideOnly) {
        paintGuides(painter, state, callbacks);
        return;
    }
    const QRectF bounds = state.bounds();
    const QColor paper = state.paperColor();
    if (mode == PaperViewState::Mode::canvas) {
        painter.fillRect(bounds, paper);
        // Without an image the canvas is bare paper: no elements, no snap line and no guides.
        if (!state.hasImage)
            return;
        if (drawImage)
            drawImage(painter, bounds);
        paintHeaderBoxes(painter, state, callbacks);
        paintPlacement(painter, state);
    }
    paintSnapLine(painter, state);
    // The default selection takes every element, the dragged one included, since no separate live
    // pass follows.
    paintCorrections(painter, state, callbacks, Selection{});
    if (mode == PaperViewState::Mode::canvas)
        paintReviewMarks(painter, state);
    // Guides come last and lie over the corrections, the same order as in the cached frame.
    paintGuides(painter, state, callbacks);
}

} // namespace zv::PaperViewPainting
