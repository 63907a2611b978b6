/*
 * Turns the current state of a page view into geometry: where each tick, score, paper annotation
 * and comment sits now, which of them or which question guide lies under a point, and where a
 * comment editor opens. The functions change nothing; they read PaperViewState and test which
 * callbacks are set, without calling one. A press with a live origin overrides stored positions in
 * location, positionedScore and positionedPaperAnnotation, and the layouts and hit tests build on
 * these, so a dragged element is found where it is now. Results that get stored or passed to an
 * editor go back to unit coordinates through unitPoint.
 */
#include "Zervikon/Canvas/PaperView.h"

#include "Zervikon/PDF/PDFInkInversion.h"

#include <QPainterPathStroker>

#include <cmath>

namespace zv {

PaperViewState::Mode PaperViewState::mode() const
{
    // Tests whether the optional is set, not the bool in it: a backing of false also selects the
    // overlay. The overlay wins over showsOnlyQuestionGuide when both are set.
    if (previewCommentBacking)
        return Mode::correctionOverlay;
    return showsOnlyQuestionGuide ? Mode::guideOnly : Mode::canvas;
}

QColor PaperViewState::paperColor() const
{
    return usesDarkPaper ? QColor::fromRgbF(PDFInkInversion::paperShade, PDFInkInversion::paperShade,
                                            PDFInkInversion::paperShade)
                         : QColor(Qt::white);
}

QPointF PaperViewState::viewPoint(QPointF unit) const
{
    // Nothing is clamped, so a unit coordinate outside 0 to 1 lands off the page. On a 600 by 849
    // page, unit x 0.25 becomes 150.
    const QRectF b = bounds();
    return {b.left() + unit.x() * b.width(), b.top() + unit.y() * b.height()};
}

QPointF PaperViewState::unitPoint(QPointF view) const
{
    // The inverse of viewPoint. It divides by the page size, so pageSize must have a width and
    // height other than zero.
    const QRectF b = bounds();
    return {(view.x() - b.left()) / b.width(), (view.y() - b.top()) / b.height()};
}

namespace PaperView {

namespace {

// Compares by value, so the press still finds its element after the host has replaced the lists in
// the state. A press on empty paper has no annotation and matches nothing.
bool pressHits(const PaperViewState& state, const PaperAnnotation& annotation)
{
    return state.press && state.press->annotation && *state.press->annotation == annotation;
}

QRectF grown(const QRectF& r, qreal dx, qreal dy) { return r.adjusted(-dx, -dy, dx, dy); }

std::optional<QString> guideTitleText(const PaperViewState& state)
{
    // A guide title that is set wins even when it is an empty string; the active question is used
    // only when the optional is empty.
    if (state.guideTitle)
        return state.guideTitle;
    if (state.activeQuestion)
        return Question::displayLabel(*state.activeQuestion);
    return std::nullopt;
}

} // namespace

QPointF location(const PaperViewState& state, const ErrorMark& mark)
{
    // Until the press has an origin the stored position holds, so pressing a tick without moving
    // it does not shift it.
    if (pressHits(state, PaperAnnotation::stroke(mark.id)) && state.press->origin)
        return state.viewPoint(*state.press->origin);
    return state.viewPoint(QPointF(mark.x, mark.y));
}

PDFExportScore positionedScore(const PaperViewState& state, const ScanScoreLabel& label)
{
    // Works on a copy; the label in the state keeps its stored position while a drag runs.
    PDFExportScore score = label.score;
    if (!state.press || !state.press->origin)
        return score;
    if (pressHits(state, PaperAnnotation::score(label.questionID))) {
        score.origin = state.press->origin;
        // Copied even when empty, so a stored snap does not outlive a drag that has left the snap
        // line.
        score.snappedCenterX = state.press->snappedCenterX;
    } else if (pressHits(state, PaperAnnotation::forComment(CommentTarget::forScore(label.questionID))) && score.comment) {
        // Dragging the comment moves only the comment; the score keeps its own origin and snap.
        score.comment->origin = state.press->origin;
    }
    return score;
}

ExamPaperAnnotation positionedPaperAnnotation(const PaperViewState& state, const ExamPaperAnnotation& annotation)
{
    ExamPaperAnnotation a = annotation;
    // The kind is the whole identity here: every annotation of the pressed kind gets the live
    // centre.
    if (pressHits(state, PaperAnnotation::paper(annotation.kind)) && state.press->origin)
        a.center = state.press->origin;
    return a;
}

std::optional<PDFSupport::TextLayout> note(const PaperViewState& state, const ErrorMark& mark)
{
    if (!mark.comment)
        return std::nullopt;
    const QString text = mark.comment->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // An empty origin leaves the placement beside the tick to commentLayout. Since the tick's
    // position comes from location, such a comment follows its tick during a drag.
    std::optional<QPointF> origin = mark.commentOrigin;
    if (pressHits(state, PaperAnnotation::forComment(CommentTarget::forMark(mark.id))) && state.press->origin)
        origin = state.press->origin;
    return PDFSupport::commentLayout(text, location(state, mark), origin, state.bounds(), state.guideInk, 0);
}

std::optional<PDFSupport::TextLayout> note(const PaperViewState& state, const ScanScoreLabel& label)
{
    // Starts from the positioned score, so the layout sees a drag of the score as well as one of
    // the comment. Unlike a mark's comment, the text is not trimmed before the empty test.
    const PDFExportScore score = positionedScore(state, label);
    if (!score.comment || score.comment->text.isEmpty())
        return std::nullopt;
    return PDFSupport::scoreCommentLayout(*score.comment, score, state.bounds(), state.guideInk);
}

std::optional<CommentTarget> commentAt(const PaperViewState& state, QPointF point)
{
    // Walks backwards so that the later of two overlapping comments wins. Each box is enlarged by
    // 2 view points on all sides; comments without a layout cannot be hit.
    for (auto it = state.scores.crbegin(); it != state.scores.crend(); ++it)
        if (const auto layout = note(state, *it); layout && grown(layout->frame, 2, 2).contains(point))
            return CommentTarget::forScore(it->questionID);
    for (auto it = state.marks.crbegin(); it != state.marks.crend(); ++it)
        if (const auto layout = note(state, *it); layout && grown(layout->frame, 2, 2).contains(point))
            return CommentTarget::forMark(it->id);
    return std::nullopt;
}

std::optional<QUuid> existingStroke(const PaperViewState& state, QPointF point)
{
    // The full width of the band around the glyph's line, so the reach is half of it to either
    // side. At guideScale 2 the width is 10 view points, 5 on each side, which keeps the tolerance
    // constant on screen. guideScale must not be zero.
    const qreal w = 20 / state.guideScale;
    const QRectF bounds = state.bounds();
    std::optional<QUuid> best;
    qreal bestDistance = 0;
    for (auto it = state.marks.crbegin(); it != state.marks.crend(); ++it) {
        if (!it->drawsCorrectionGlyph())
            continue;
        const QRectF frame = PDFSupport::correctionGlyphFrame(location(state, *it), bounds);
        // A cheap rejection before the outline is built. The margin equals half the stroke width,
        // the distance the band can extend beyond the glyph.
        if (!grown(frame, w / 2, w / 2).contains(point))
            continue;
        QPainterPathStroker stroker;
        stroker.setWidth(w);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(1);
        QPainterPath area = stroker.createStroke(PDFSupport::correctionGlyphPath(it->kindOnPaper(), frame));
        // The outline from createStroke can overlap itself; with the default odd-even rule the
        // overlaps would count as holes and miss the point.
        area.setFillRule(Qt::WindingFill);
        if (!area.contains(point))
            continue;
        const qreal distance = std::hypot(frame.center().x() - point.x(), frame.center().y() - point.y());
        // Strictly less, so at equal distances the mark met first stays, which is the later one in
        // the list.
        if (!best || distance < bestDistance) {
            best = it->id;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<PaperAnnotation> annotationAt(const PaperViewState& state, QPointF point)
{
    // The order of the tests is the priority: a comment lying over a score or a tick takes the
    // point, and ticks, with their wide tolerance, come last so they do not cover the rest.
    if (const auto comment = commentAt(state, point))
        return PaperAnnotation::forComment(*comment);
    const QRectF bounds = state.bounds();
    for (auto it = state.paperAnnotations.crbegin(); it != state.paperAnnotations.crend(); ++it) {
        const QRectF frame =
            PDFSupport::paperAnnotationLayout(positionedPaperAnnotation(state, *it), bounds, state.guideInk).frame;
        if (grown(frame, 3, 2).contains(point))
            return PaperAnnotation::paper(it->kind);
    }
    for (auto it = state.scores.crbegin(); it != state.scores.crend(); ++it) {
        // A label that does not draw its score has no score to hit, though its comment can still
        // be found by commentAt above.
        if (!it->score.drawsScore)
            continue;
        const QRectF frame = PDFSupport::scoreLayout(positionedScore(state, *it), bounds, state.guideInk).frame;
        if (grown(frame, 3, 2).contains(point))
            return PaperAnnotation::score(it->questionID);
    }
    if (const auto stroke = existingStroke(state, point))
        return PaperAnnotation::stroke(*stroke);
    return std::nullopt;
}

std::optional<QRectF> draggableFrame(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                     const PaperAnnotation& annotation)
{
    const QRectF bounds = state.bounds();
    // Each kind has its own move callback, and an unset one makes the element fixed. The frame
    // comes from the same layouts as the hit tests, without their margins, and includes the live
    // position of a running press.
    switch (annotation.kind) {
    case PaperAnnotation::Kind::paper:
        if (!callbacks.onMovePaperAnnotation)
            return std::nullopt;
        for (const ExamPaperAnnotation& a : state.paperAnnotations)
            if (a.kind == annotation.paperKind)
                return PDFSupport::paperAnnotationLayout(positionedPaperAnnotation(state, a), bounds, state.guideInk).frame;
        return std::nullopt;
    case PaperAnnotation::Kind::score:
        if (!callbacks.onMoveScore)
            return std::nullopt;
        for (const ScanScoreLabel& label : state.scores)
            if (label.questionID == annotation.question)
                return PDFSupport::scoreLayout(positionedScore(state, label), bounds, state.guideInk).frame;
        return std::nullopt;
    case PaperAnnotation::Kind::stroke:
        if (!callbacks.onMoveStroke)
            return std::nullopt;
        for (const ErrorMark& mark : state.marks)
            if (mark.id == annotation.mark)
                return PDFSupport::correctionGlyphFrame(location(state, mark), bounds);
        return std::nullopt;
    case PaperAnnotation::Kind::comment:
        switch (annotation.comment.kind) {
        case CommentTarget::Kind::mark:
            if (!callbacks.onMoveComment)
                return std::nullopt;
            for (const ErrorMark& mark : state.marks)
                if (mark.id == annotation.comment.mark) {
                    // A comment whose text has become blank has no layout and therefore nothing to
                    // drag.
                    const auto layout = note(state, mark);
                    return layout ? std::optional(layout->frame) : std::nullopt;
                }
            return std::nullopt;
        case CommentTarget::Kind::score:
            if (!callbacks.onMoveScoreComment)
                return std::nullopt;
            for (const ScanScoreLabel& label : state.scores)
                if (label.questionID == annotation.comment.question) {
                    const auto layout = note(state, label);
                    return layout ? std::optional(layout->frame) : std::nullopt;
                }
            return std::nullopt;
        // A new question comment exists only in its editor, so there is no element on the page to
        // move.
        case CommentTarget::Kind::newQuestion:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QuestionGuideTitle> questionGuideTitle(const PaperViewState& state, const QRectF& frame,
                                                     const QuestionGuidePart& part)
{
    // The part label is left out for a single part and whenever a guide title is set; the title
    // then stands alone.
    const std::optional<QString> detail =
        !state.guideTitle && part.count >= 2 ? std::optional(part.label()) : std::nullopt;
    return QuestionGuideAppearance::label(guideTitleText(state), detail, frame, state.bounds(), state.guideScale,
                                          state.guideInk);
}

bool hasGuideHandles(const PaperViewState& state, const PaperViewCallbacks& callbacks)
{
    // Both are needed: without a drag callback a grip would take the pointer and have no effect.
    return state.allowsQuestionGuideEditing && bool(callbacks.onQuestionGuideDrag);
}

std::optional<qint64> questionGuideIndex(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                         QPointF point, bool includesInterior)
{
    const qreal scale = state.guideScale;
    const QRectF bounds = state.bounds();
    if (hasGuideHandles(state, callbacks)) {
        // A full pass over the handles comes before any outline, so a handle of an earlier guide
        // beats the outline of a later one that crosses it.
        for (auto it = state.questionGuides.crbegin(); it != state.questionGuides.crend(); ++it) {
            const auto frame = QuestionGuideAppearance::frame(it->region, bounds, scale);
            if (frame && QuestionGuideAppearance::handle(point, *frame, questionGuideTitle(state, *frame, it->part), scale))
                return it->part.index;
        }
    }
    for (auto it = state.questionGuides.crbegin(); it != state.questionGuides.crend(); ++it) {
        const auto frame = QuestionGuideAppearance::frame(it->region, bounds, scale);
        // The outline band reaches 4 screen points to each side of the frame's edge: at scale 2
        // that is 2 view points outward and 2 inward.
        if (!frame || !grown(*frame, 4 / scale, 4 / scale).contains(point))
            continue;
        // Without includesInterior, a point deep inside this guide does not end the search; an
        // earlier guide whose edge runs through it can still be found.
        if (includesInterior || !grown(*frame, -4 / scale, -4 / scale).contains(point))
            return it->part.index;
    }
    return std::nullopt;
}

bool hasGuideHandleAt(const PaperViewState& state, const PaperViewCallbacks& callbacks, QPointF point)
{
    if (!hasGuideHandles(state, callbacks))
        return false;
    // Must use the same frame, title and scale as the handle pass of questionGuideIndex, or a
    // point could be accepted here and then resolve to no handle there.
    for (auto it = state.questionGuides.crbegin(); it != state.questionGuides.crend(); ++it) {
        const auto frame = QuestionGuideAppearance::frame(it->region, state.bounds(), state.guideScale);
        if (frame &&
            QuestionGuideAppearance::handle(point, *frame, questionGuideTitle(state, *frame, it->part), state.guideScale))
            return true;
    }
    return false;
}

bool takesPointer(const PaperViewState& state, const PaperViewCallbacks& callbacks, PaperPointerEvent event,
                  bool controlHeld, QPointF point)
{
    const PaperViewState::Mode mode = state.mode();
    if (mode == PaperViewState::Mode::canvas)
        return true;
    // These events are refused wherever the pointer is. Control matters only for the button press
    // itself; a drag or release with Control held still goes on to the hit test below.
    if ((event == PaperPointerEvent::leftDown && controlHeld) || event == PaperPointerEvent::otherButton ||
        event == PaperPointerEvent::scroll || event == PaperPointerEvent::gesture)
        return false;
    if (mode == PaperViewState::Mode::correctionOverlay)
        return annotationAt(state, point).has_value();
    return hasGuideHandleAt(state, callbacks, point);
}

QPointF nextQuestionCommentFrame(const PaperViewState& state, const QRectF& frame)
{
    const QRectF bounds = state.bounds();
    // The existing comments at their live places, each with a margin of 3 by 2 view points so that
    // a new box does not touch them. Comments without visible layout take no room.
    QList<QRectF> obstacles;
    for (const ErrorMark& mark : state.marks)
        if (const auto layout = note(state, mark))
            obstacles.append(grown(layout->frame, 3, 2));
    for (const ScanScoreLabel& label : state.scores)
        if (const auto layout = note(state, label))
            obstacles.append(grown(layout->frame, 3, 2));

    // Steps are tried nearest first, below before above: with three obstacles the order is 1, -1,
    // 2, -2, 3, -3, 0. The frame's own place comes last, so even on a page without comments the
    // new one starts one step lower.
    QList<qsizetype> offsets{1, -1};
    if (obstacles.size() >= 2)
        for (qsizetype k = 2; k <= obstacles.size(); ++k)
            offsets << k << -k;
    offsets << 0;

    // A frame 20 high counts as 26, which makes a step of 30: from top 100 the first candidate is
    // asked for at 130.
    const qreal h = std::max(frame.height(), qreal(26));
    const qreal step = h + 4;
    // Leaves 12 view points of the page free and never falls below 1: a page 600 wide gives 145,
    // one 100 wide gives 88.
    const qreal w = std::max(std::min(bounds.width() - 12, qreal(145)), qreal(1));
    for (qsizetype k : offsets) {
        // annotationFrame takes a unit position and returns the frame in view points. The overlap
        // test uses that returned frame, not the requested spot.
        const QPointF unit = state.unitPoint(QPointF(frame.left(), frame.top() + k * step));
        const QRectF candidate = PDFSupport::annotationFrame(unit, QSizeF(w, h), bounds);
        if (std::none_of(obstacles.begin(), obstacles.end(), [&](const QRectF& o) { return o.intersects(candidate); }))
            return candidate.topLeft();
    }
    return frame.topLeft();
}

std::optional<CommentEditPlace> commentEditPlace(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                                 const CommentTarget& target, std::optional<QPointF> guidePoint)
{
    const QRectF bounds = state.bounds();
    // A single space stands in for empty text, so that the layout has something to measure and the
    // empty editor gets a place.
    const auto measured = [](const QString& text) { return text.isEmpty() ? QStringLiteral(" ") : text; };
    switch (target.kind) {
    case CommentTarget::Kind::mark: {
        if (!callbacks.onSaveComment)
            return std::nullopt;
        const auto mark = std::find_if(state.marks.begin(), state.marks.end(),
                                       [&](const ErrorMark& m) { return m.id == target.mark; });
        if (mark == state.marks.end())
            return std::nullopt;
        const QString text = mark->comment.value_or(QString());
        const QRectF frame = PDFSupport::commentLayout(measured(text), location(state, *mark), mark->commentOrigin,
                                                       bounds, state.guideInk, 0)
                                 .frame;
        return CommentEditPlace{text, state.unitPoint(frame.topLeft()), std::nullopt};
    }
    case CommentTarget::Kind::score: {
        if (!callbacks.onSaveScoreComment)
            return std::nullopt;
        const auto label = std::find_if(state.scores.begin(), state.scores.end(),
                                        [&](const ScanScoreLabel& l) { return l.questionID == target.question; });
        if (label == state.scores.end())
            return std::nullopt;
        ScoreComment comment = label->score.comment.value_or(ScoreComment{});
        const QString text = comment.text;
        comment.text = measured(text);
        const QRectF frame =
            PDFSupport::scoreCommentLayout(comment, positionedScore(state, *label), bounds, state.guideInk).frame;
        return CommentEditPlace{text, state.unitPoint(frame.topLeft()), std::nullopt};
    }
    case CommentTarget::Kind::newQuestion: {
        if (!callbacks.onAddQuestionComment)
            return std::nullopt;
        QPointF anchor;
        QRectF first;
        if (guidePoint) {
            const QPointF p = *guidePoint;
            std::optional<QPointF> topLeft;
            qreal nearest = 0;
            // Picks the guide whose top edge is vertically nearest to the point; the first wins a
            // tie. With the point at y 200 and tops at 180 and 230 the distances are 20 and 30, so
            // the first is taken, and at scale 2 the corner lies at y 188. topLeft also tells
            // whether nearest holds a value yet.
            for (const QuestionPageGuide& guide : state.questionGuides) {
                const auto frame = QuestionGuideAppearance::frame(guide.region, bounds, state.guideScale);
                if (!frame)
                    continue;
                const qreal distance = std::abs(frame->top() - p.y());
                if (topLeft && !(distance < nearest))
                    continue;
                const auto title = questionGuideTitle(state, *frame, guide.part);
                topLeft = QPointF(title ? title->left : p.x(), frame->top() + 16 / state.guideScale);
                nearest = distance;
            }
            // Without a usable guide the comment starts just below the point itself. This route
            // needs no score label for the question.
            const QPointF corner = topLeft.value_or(QPointF(p.x(), p.y() + 16 / state.guideScale));
            anchor = p;
            first = PDFSupport::commentLayout(QStringLiteral(" "), p, state.unitPoint(corner), bounds,
                                              PDFSupport::correctionInk(), 0)
                        .frame;
        } else {
            // Without a point the score label is the only anchor, at the middle of its right edge,
            // so a question without a label cannot be edited this way.
            const auto label = std::find_if(state.scores.begin(), state.scores.end(),
                                            [&](const ScanScoreLabel& l) { return l.questionID == target.question; });
            if (label == state.scores.end())
                return std::nullopt;
            const PDFExportScore score = positionedScore(state, *label);
            const QRectF labelFrame = PDFSupport::scoreLayout(score, bounds, state.guideInk).frame;
            anchor = QPointF(labelFrame.right(), labelFrame.center().y());
            first = PDFSupport::scoreCommentLayout(ScoreComment{QStringLiteral(" "), {}, {}, {}}, score, bounds,
                                                   PDFSupport::correctionInk())
                        .frame;
        }
        // The laid-out frame is only a starting point; the search moves it clear of existing
        // comments. The anchor stays where it was.
        const QPointF place = nextQuestionCommentFrame(state, first);
        return CommentEditPlace{QString(), state.unitPoint(place), state.unitPoint(anchor)};
    }
    }
    return std::nullopt;
}

bool commentTargetVanished(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                           const CommentTarget& target)
{
    const auto hasLabel = [&] {
        return std::any_of(state.scores.begin(), state.scores.end(),
                           [&](const ScanScoreLabel& l) { return l.questionID == target.question; });
    };
    switch (target.kind) {
    case CommentTarget::Kind::mark:
        return std::none_of(state.marks.begin(), state.marks.end(), [&](const ErrorMark& m) { return m.id == target.mark; });
    case CommentTarget::Kind::score:
        return !hasLabel();
    case CommentTarget::Kind::newQuestion:
        if (!callbacks.onAddQuestionComment)
            return true;
        // The active question may have no score label yet, as when its comment was opened from a
        // guide point, so it counts as present. An unset activeQuestion equals no string, and the
        // label then decides.
        if (state.activeQuestion == target.question)
            return false;
        return !hasLabel();
    }
    return true;
}

} // namespace PaperView
} // namespace zv
