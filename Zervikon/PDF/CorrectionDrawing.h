#pragma once
// The one drawing routine of a page's correction overlay, used by the exports, previews, printing
// and the scan canvas alike.
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/PDFExportRecords.h"

#include <QColor>
#include <QList>
#include <QRectF>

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

} // namespace zv::PDFSupport
