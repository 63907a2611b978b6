#include "Zervikon/Canvas/PaperViewPainting.h"

#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/PageCorrections.h"

#include <QPainter>

namespace zv::PaperViewPainting {

namespace {

std::optional<qint64> curlNumber(const PaperViewState& state, const ErrorMark& mark)
{
    const auto it = state.curlNumbers.constFind(mark.id);
    return it == state.curlNumbers.constEnd() ? std::nullopt : std::optional(*it);
}

bool isEdited(const PaperViewState& state, const CommentTarget& target)
{
    return state.editedComment && *state.editedComment == target;
}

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
        if (state.boundaryPress && state.boundaryPress->headerField == field && state.boundaryPress->previewRegion)
            region = state.boundaryPress->previewRegion;
        if (!region)
            continue;
        const auto frame = QuestionGuideAppearance::frame(*region, state.bounds(), state.guideScale);
        if (!frame)
            continue;
        const auto title = QuestionGuideAppearance::label(examPaperFieldTitle(field), std::nullopt, *frame,
                                                          state.bounds(), state.guideScale, state.guideInk);
        QuestionGuideAppearance::drawGuide(painter, *frame, title, state.guideScale, false,
                                           bool(callbacks.onExamHeaderDrag), state.guideInk, paper);
    }
}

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
    const qreal x = b.left() + *state.press->snappedCenterX * b.width();
    const auto& guide = state.press->snapGuide;
    const bool hasGuide = guide && !guide->isEmpty();
    const QPointF from = hasGuide ? guide->front() : QPointF(x, b.top());
    const QPointF to = hasGuide ? guide->back() : QPointF(x, b.bottom());
    QColor color = state.guideInk;
    color.setAlphaF(0.6);
    const qreal width = 1 / state.guideScale;
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({4 / state.guideScale / width, 4 / state.guideScale / width});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.drawLine(from, to);
    painter.restore();
}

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

qreal markAlpha(const PaperViewState& state, const ErrorMark& mark)
{
    return state.activeQuestion && *state.activeQuestion == mark.questionID ? 1.0 : 0.65;
}

QList<PDFExportMark> drawnMarks(const PaperViewState& state)
{
    QList<PDFExportMark> marks;
    marks.reserve(state.marks.size());
    for (const ErrorMark& mark : state.marks) {
        PDFExportMark m = exportMark(mark, curlNumber(state, mark));
        m.point = state.unitPoint(PaperView::location(state, mark));
        if (isEdited(state, CommentTarget::forMark(mark.id)) || !mark.comment) {
            m.comment.reset();
        } else {
            m.comment = mark.comment->trimmed();
            if (state.press && state.press->origin && state.press->annotation &&
                *state.press->annotation == PaperAnnotation::forComment(CommentTarget::forMark(mark.id)))
                m.commentOrigin = state.press->origin;
        }
        marks.append(std::move(m));
    }
    return marks;
}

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
        if (!state.hasImage)
            return;
        if (drawImage)
            drawImage(painter, bounds);
        paintHeaderBoxes(painter, state, callbacks);
        paintPlacement(painter, state);
    }
    paintSnapLine(painter, state);

    const QList<PDFExportMark> marks = drawnMarks(state);
    if (mode == PaperViewState::Mode::correctionOverlay) {
        PDFSupport::CorrectionDrawingStyle style;
        style.backing = *state.previewCommentBacking;
        style.backingColor = paper;
        style.viewCurlNumbers = true;
        PDFSupport::drawCorrections(marks, drawnScores(state), drawnAnnotations(state), bounds, painter, state.guideInk,
                                    style);
        paintGuides(painter, state, callbacks);
        return;
    }

    PDFSupport::CorrectionDrawingStyle style = PDFSupport::CorrectionDrawingStyle::screen(paper);
    style.markAlpha.reserve(state.marks.size());
    for (const ErrorMark& mark : state.marks)
        style.markAlpha.append(markAlpha(state, mark));
    PDFSupport::drawCorrections(marks, drawnScores(state), drawnAnnotations(state), bounds, painter, state.guideInk,
                                style);
    if (callbacks.onMarkDisplayed)
        for (const ErrorMark& mark : state.marks)
            if (mark.drawsCorrectionGlyph())
                callbacks.onMarkDisplayed(mark.id);
    paintReviewMarks(painter, state);
    paintGuides(painter, state, callbacks);
}

} // namespace zv::PaperViewPainting
