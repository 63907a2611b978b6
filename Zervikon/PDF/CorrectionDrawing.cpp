/*
 * Draws a page's corrections in two passes: marks are first resolved to painter coordinates and
 * comment layouts, then everything is painted in a fixed stacking order. The resolved list runs
 * parallel to `marks`, so connectors, glyphs and comments share one index and one ink per mark.
 * Frames and fonts come from the layout functions, which place each text; the code here decides
 * the order, the backing boxes and the opacity. Both overloads end in the one that takes a style,
 * and that one saves and restores the painter around its work.
 */
#include "Zervikon/PDF/CorrectionDrawing.h"

#include "Zervikon/PDF/CorrectionLayout.h"

#include <QPainter>

#include <cmath>
#include <optional>

namespace zv::PDFSupport {

namespace {

// NaN is tested first because comparisons with it are false and would let it through
// unpredictably; it becomes 0. A coordinate of 1.3 becomes 1, which puts the mark on the image's
// edge.
double unitClamped(double v) { return std::isnan(v) ? 0 : std::max(0.0, std::min(v, 1.0)); }

bool hasVisibleText(const QString& s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return true;
    return false;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace

CorrectionDrawingStyle CorrectionDrawingStyle::screen(const QColor& paper)
{
    CorrectionDrawingStyle style;
    style.backing = true;
    style.backingColor = paper;
    style.backingGrowth = QMarginsF(2, 1, 2, 1);
    style.commentBackingAlpha = 0.92;
    style.labelBackingAlpha = 0.94;
    style.glyphsUnderTexts = true;
    style.viewCurlNumbers = true;
    return style;
}

void drawCorrections(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores,
                     const QList<ExamPaperAnnotation>& paperAnnotations, const QRectF& imageRect, QPainter& painter,
                     const QColor& ink, bool backing, const QColor& backingColor)
{
    // The fields not set here keep the struct's defaults, so labels get no backing and each mark
    // is drawn at full ink opacity.
    CorrectionDrawingStyle style;
    style.backing = backing;
    style.backingColor = backingColor;
    drawCorrections(marks, scores, paperAnnotations, imageRect, painter, ink, style);
}

void drawCorrections(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores,
                     const QList<ExamPaperAnnotation>& paperAnnotations, const QRectF& imageRect, QPainter& painter,
                     const QColor& ink, const CorrectionDrawingStyle& style)
{
    if (marks.isEmpty() && scores.isEmpty() && paperAnnotations.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Used both for filling a backing and for ending a connector, so the line meets the edge of
    // the box and does not run in under the text.
    const auto box = [&](const QRectF& frame) { return frame.marginsAdded(style.backingGrowth); };
    const auto fillBacking = [&](const QRectF& frame, qreal alpha) {
        painter.fillRect(box(frame), withAlpha(style.backingColor, alpha));
    };
    const auto markInk = [&](qsizetype i) { return i < style.markAlpha.size() ? withAlpha(ink, style.markAlpha[i]) : ink; };

    // Mark positions and comment layouts.
    struct Placed {
        QPointF point;
        QColor ink;
        std::optional<TextLayout> comment;
    };
    QList<Placed> placed;
    placed.reserve(marks.size());
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const PDFExportMark& mark = marks[i];
        Placed p;
        // Unit position to painter position: x 0.25 on an image starting at 10 and 600 wide gives
        // 160.
        p.point = QPointF(imageRect.left() + imageRect.width() * unitClamped(mark.point.x()),
                          imageRect.top() + imageRect.height() * unitClamped(mark.point.y()));
        p.ink = markInk(i);
        // A comment of nothing but whitespace gets no layout, and so neither a connector nor a
        // backing box.
        if (mark.comment && hasVisibleText(*mark.comment))
            p.comment = commentLayout(*mark.comment, p.point, mark.commentOrigin, imageRect, p.ink, 0);
        placed.append(std::move(p));
    }

    // Connectors beneath everything else, ending at the comment's backing box.
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].drawsStroke && placed[i].comment)
            drawCommentConnector(placed[i].point, box(placed[i].comment->frame), painter, placed[i].ink);

    const auto drawGlyph = [&](qsizetype i) {
        const PDFExportMark& mark = marks[i];
        if (mark.drawsStroke)
            drawCorrectionGlyph(mark.kind, placed[i].point, imageRect, painter, placed[i].ink, style.viewCurlNumbers,
                                mark.curlNumber);
    };
    const auto drawComment = [&](qsizetype i) {
        if (const auto& comment = placed[i].comment) {
            if (style.backing)
                fillBacking(comment->frame, style.commentBackingAlpha);
            comment->text.draw(painter, comment->frame);
        }
    };
    if (style.glyphsUnderTexts)
        for (qsizetype i = 0; i < marks.size(); ++i)
            drawGlyph(i);

    for (const PDFExportScore& score : scores) {
        if (!score.drawsScore)
            continue;
        const TextLayout label = scoreLayout(score, imageRect, ink);
        // Depends on `labelBackingAlpha` alone; `backing` governs the comments' boxes.
        if (style.labelBackingAlpha)
            fillBacking(label.frame, *style.labelBackingAlpha);
        label.text.draw(painter, label.frame.topLeft());
    }

    for (const ExamPaperAnnotation& annotation : paperAnnotations) {
        const TextLayout layout = paperAnnotationLayout(annotation, imageRect, ink);
        if (style.labelBackingAlpha)
            fillBacking(layout.frame, *style.labelBackingAlpha);
        // A footer may wrap and is centred, so it needs the frame's width. The other kinds were
        // measured unwrapped and are drawn from their corner.
        if (annotation.kind == ExamPaperAnnotationKind::footer)
            layout.text.draw(painter, layout.frame);
        else
            layout.text.draw(painter, layout.frame.topLeft());
    }

    for (qsizetype i = 0; i < marks.size(); ++i) {
        // In this stacking a mark's glyph and comment go down together, so a later mark's glyph
        // can cover an earlier mark's comment.
        if (!style.glyphsUnderTexts)
            drawGlyph(i);
        drawComment(i);
    }

    // Does not look at `drawsScore`: a comment is drawn even where its score label is not.
    for (const PDFExportScore& score : scores) {
        if (!score.comment || score.comment->text.isEmpty())
            continue;
        const TextLayout layout = scoreCommentLayout(*score.comment, score, imageRect, ink);
        if (style.backing)
            fillBacking(layout.frame, style.commentBackingAlpha);
        layout.text.draw(painter, layout.frame);
    }
    painter.restore();
}

} // namespace zv::PDFSupport
