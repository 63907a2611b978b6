#pragma once
// What a correction looks like and where its texts go on a page: the cross and curl glyphs, the
// frames of mark comments, score labels, score comments and paper annotations, the connector from a
// mark to its comment, the column alignment of score labels and the snapping to the score margin.
//
// Every function takes a page rectangle in points and answers in the same y-down point space, in
// which the rectangle's top edge is its smallest y. Stored positions are unit page coordinates.
#include "Zervikon/PDF/ScanScoreLabel.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/CorrectionText.h"
#include "Zervikon/PDF/PDFExportRecords.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>

class QPainter;

namespace zv::PDFSupport {

struct ScoreAlignmentPlacement {
    QString questionID;
    QPointF origin;  // unit page coordinates
    double centerX;  // unit page width
    friend bool operator==(const ScoreAlignmentPlacement&, const ScoreAlignmentPlacement&) = default;
};

// A laid-out text and its frame.
struct TextLayout {
    CorrectionText text;
    QRectF frame;
};

// The default ink of every correction: the palette's magenta.
QColor correctionInk();
// "HelveticaNeue-Light" at 10, 11 and 23 points, else the light system font of that size.
const QFont& commentFont();
const QFont& scoreFont();
const QFont& gradeFont();
// The same at 7 points, made on each call.
QFont footerFont();

// The glyph's frame centred on a point: 0.8 of an exam-grid row high, 0.88 as wide as high.
QRectF correctionGlyphFrame(QPointF point, const QRectF& page);
// Where the next glyph fits right of the one at `after` without touching the occupied ones.
std::optional<QPointF> adjacentCorrectionGlyph(QPointF after, const QList<QPointF>& occupied, const QRectF& page);
// The glyph's centre line fitted into the rectangle (design orientation, y down).
QPainterPath correctionGlyphPath(CorrectionMarkKind kind, const QRectF& rect);
// The glyph's filled outline fitted into the rectangle, for toolbar icons.
QPainterPath correctionToolbarGlyph(CorrectionMarkKind kind, const QRectF& rect);
// Draws one glyph in the ink on a y-down painter, with the curl number (additions only, from 1) at
// its lower right: placed as in a view when `flipped`, else as on an exported page.
void drawCorrectionGlyph(CorrectionMarkKind kind, QPointF point, const QRectF& page, QPainter& painter,
                         const QColor& ink, bool flipped, std::optional<qint64> curlNumber);

TextLayout commentLayout(const QString& comment, QPointF nextTo, std::optional<QPointF> origin, const QRectF& page,
                         const QColor& ink, qreal anchorWidth);
QPointF commentConnectorEnd(QPointF from, const QRectF& frame);
void drawCommentConnector(QPointF from, const QRectF& to, QPainter& painter, const QColor& ink);

// "3/4", or "N/4" for a question not attempted; earned points kept within 0 and the maximum.
QString scoreText(const PDFExportScore& score);
TextLayout scoreLayout(const PDFExportScore& score, const QRectF& page, const QColor& ink = correctionInk());
TextLayout scoreCommentLayout(const ScoreComment& comment, const PDFExportScore& score, const QRectF& page,
                              const QColor& ink);
TextLayout paperAnnotationLayout(const ExamPaperAnnotation& annotation, const QRectF& page, const QColor& ink);
QRectF annotationFrame(QPointF point, QSizeF textSize, const QRectF& page);

QList<ScoreAlignmentPlacement> alignedScorePlacements(const QList<ScanScoreLabel>& labels, const QString& anchor,
                                                      const QRectF& page);
std::pair<QPointF, std::optional<double>> snapScoreToMargin(const PDFExportScore& score, QPointF origin,
                                                            const QRectF& page,
                                                            std::optional<qreal> tolerance = std::nullopt);

} // namespace zv::PDFSupport
