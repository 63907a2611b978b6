#include "Zervikon/PDF/CorrectionDrawing.h"

#include "Zervikon/PDF/CorrectionLayout.h"

#include <QPainter>

#include <cmath>
#include <optional>

namespace zv::PDFSupport {

namespace {

double unitClamped(double v) { return std::isnan(v) ? 0 : std::max(0.0, std::min(v, 1.0)); }

bool hasVisibleText(const QString& s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return true;
    return false;
}

// The box behind a comment's text: 3 points wider on each side, 2 points higher above and below.
QRectF backingBox(const QRectF& frame) { return frame.adjusted(-3, -2, 3, 2); }

void fillBacking(QPainter& painter, const QRectF& frame, const QColor& color)
{
    QColor fill = color;
    fill.setAlphaF(0.94);
    painter.fillRect(backingBox(frame), fill);
}

} // namespace

void drawCorrections(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores,
                     const QList<ExamPaperAnnotation>& paperAnnotations, const QRectF& imageRect, QPainter& painter,
                     const QColor& ink, bool backing, const QColor& backingColor)
{
    if (marks.isEmpty() && scores.isEmpty() && paperAnnotations.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Mark positions and comment layouts.
    struct Placed {
        QPointF point;
        std::optional<TextLayout> comment;
    };
    QList<Placed> placed;
    placed.reserve(marks.size());
    for (const PDFExportMark& mark : marks) {
        Placed p;
        p.point = QPointF(imageRect.left() + imageRect.width() * unitClamped(mark.point.x()),
                          imageRect.top() + imageRect.height() * unitClamped(mark.point.y()));
        if (mark.comment && hasVisibleText(*mark.comment))
            p.comment = commentLayout(*mark.comment, p.point, mark.commentOrigin, imageRect, ink, 0);
        placed.append(std::move(p));
    }

    // Connectors beneath everything else, ending at the comment's backing box.
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].drawsStroke && placed[i].comment)
            drawCommentConnector(placed[i].point, backingBox(placed[i].comment->frame), painter, ink);

    for (const PDFExportScore& score : scores) {
        if (!score.drawsScore)
            continue;
        const TextLayout label = scoreLayout(score, imageRect, ink);
        label.text.draw(painter, label.frame.topLeft());
    }

    for (const ExamPaperAnnotation& annotation : paperAnnotations) {
        const TextLayout layout = paperAnnotationLayout(annotation, imageRect, ink);
        if (annotation.kind == ExamPaperAnnotationKind::footer)
            layout.text.draw(painter, layout.frame);
        else
            layout.text.draw(painter, layout.frame.topLeft());
    }

    for (qsizetype i = 0; i < marks.size(); ++i) {
        const PDFExportMark& mark = marks[i];
        if (mark.drawsStroke)
            drawCorrectionGlyph(mark.kind, placed[i].point, imageRect, painter, ink, false, mark.curlNumber);
        if (const auto& comment = placed[i].comment) {
            if (backing)
                fillBacking(painter, comment->frame, backingColor);
            comment->text.draw(painter, comment->frame);
        }
    }

    for (const PDFExportScore& score : scores) {
        if (!score.comment || score.comment->text.isEmpty())
            continue;
        const TextLayout layout = scoreCommentLayout(*score.comment, score, imageRect, ink);
        if (backing)
            fillBacking(painter, layout.frame, backingColor);
        layout.text.draw(painter, layout.frame);
    }
    painter.restore();
}

} // namespace zv::PDFSupport
