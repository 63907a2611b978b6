#pragma once
// The one drawing routine of a page's correction overlay, used by the exports, previews, printing
// and the scan canvas alike.
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/PDFExportRecords.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <optional>

class QPainter;

namespace zv::PDFSupport {

// Draws the marks (glyphs, curl numbers, comments and connectors), the score labels with their
// comments and the paper annotations of one page onto a y-down painter. `imageRect` is where the
// page image lies in the painter's coordinates; all unit coordinates refer to it. With `backing`,
// comments get a box of `backingColor` behind their text. Stacking, bottom to top: connectors, score
// labels, paper annotations, each mark's glyph and then its comment, and last the score comments.
// Leaves the painter's state as it found it, and does not touch it at all when there is nothing
// to draw.
void drawCorrections(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores,
                     const QList<ExamPaperAnnotation>& paperAnnotations, const QRectF& imageRect, QPainter& painter,
                     const QColor& ink, bool backing, const QColor& backingColor);

// How the corrections of a page are drawn. The defaults are the look of the exports; the scan
// canvas asks for `screen()`.
struct CorrectionDrawingStyle {
    bool backing = false;            // comments get a box of `backingColor` behind their text
    QColor backingColor = Qt::white;
    // Backing box around a text's frame; the connector ends at this box too.
    QMarginsF backingGrowth{3, 2, 3, 2};
    qreal commentBackingAlpha = 0.94;
    // Score labels and paper annotations get a backing too, at this alpha.
    std::optional<qreal> labelBackingAlpha;
    // Stacking, bottom to top: connectors, every glyph, score labels, paper annotations, mark
    // comments, score comments. Otherwise the exports' stacking above.
    bool glyphsUnderTexts = false;
    // Curl numbers placed as in a view.
    bool viewCurlNumbers = false;
    // Opacity per mark (glyph, connector and comment), by position in `marks`; 1 where missing.
    QList<qreal> markAlpha;

    // The canvas: labels and comments backed in the paper colour, boxes 2 points wider and 1 higher.
    static CorrectionDrawingStyle screen(const QColor& paper);
};

void drawCorrections(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores,
                     const QList<ExamPaperAnnotation>& paperAnnotations, const QRectF& imageRect, QPainter& painter,
                     const QColor& ink, const CorrectionDrawingStyle& style);

} // namespace zv::PDFSupport
