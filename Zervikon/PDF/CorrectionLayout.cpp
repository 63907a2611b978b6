/*
 * Turns marks, scores and annotations into glyph shapes and text frames on a page. Each text
 * function builds a text, measures it, picks a position from a stored one or from its neighbours,
 * and then pushes the frame inside the page margin. Comments follow their mark or their score
 * label, so a score comment first lays out the label it belongs to. Alignment and snapping work
 * the other way round: they turn label positions in points back into unit coordinates that can be
 * stored. Fonts and glyph outlines are built on first use and kept for the life of the program.
 */
#include "Zervikon/PDF/CorrectionLayout.h"

#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/PDF/InlineCommentMath.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace zv::PDFSupport {

namespace {

// One row of the exam grid: 1/29.7 of an A4-proportioned page height (the drop geometry's
// `AssignmentDropGeometry::examGridRowHeight`).
constexpr double examGridRowHeight = 1.0 / 29.7;
// Points kept free on each side; the widths below subtract 12, which is this margin twice.
constexpr qreal pageMargin = 6;

// The centre of the score column when no margin line is known (`ScoreMargin::centerX` of no line).
double fallbackScoreColumnCenter() { return 0.17 / 2; }

// Hinting is turned off so that glyph widths are not rounded to the pixel grid and measured widths
// hold at other resolutions. The first call needs a running QGuiApplication, since it asks the
// font database.
QFont lightFont(qreal size)
{
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Helvetica Neue"))) {
        font = QFont(QStringLiteral("Helvetica Neue"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setWeight(QFont::Light);
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont systemFont(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Normal);
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

struct Glyph {
    QPainterPath centreLine;
    QPainterPath outline;
    QRectF box; // of the outline
};

// The stroke's outline can overlap itself where the line bends or crosses; the winding fill keeps
// those overlaps filled, where an odd-even fill would leave holes. The box is taken from the
// outline and so includes the pen's width.
Glyph makeGlyph(QPainterPath centreLine, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(1);
    QPainterPath outline = stroker.createStroke(centreLine);
    outline.setFillRule(Qt::WindingFill);
    const QRectF box = outline.boundingRect();
    return {std::move(centreLine), std::move(outline), box};
}

// Both glyphs are drawn in a 100 x 100 design box with y downwards, stroked once and kept.
const Glyph& glyph(CorrectionMarkKind kind)
{
    static const Glyph cross = [] {
        QPainterPath p;
        p.moveTo(23, 20);
        p.cubicTo(39, 35, 55, 57, 77, 78);
        p.moveTo(77, 23);
        p.cubicTo(61, 37, 41, 62, 20, 77);
        return makeGlyph(p, 7.5);
    }();
    static const Glyph curl = [] {
        QPainterPath p;
        p.moveTo(10, 77);
        p.cubicTo(31, 60, 59, 38, 77, 24);
        p.cubicTo(94, 9, 77, 4, 62, 5);
        p.cubicTo(44, 6, 29, 14, 32, 27);
        p.cubicTo(34, 38, 56, 47, 69, 60);
        p.cubicTo(86, 80, 67, 86, 51, 96);
        return makeGlyph(p, 8.4);
    }();
    // Every kind other than an addition gets the cross.
    return kind == CorrectionMarkKind::addition ? curl : cross;
}

// The lower bound is applied last and therefore wins when the bounds cross: 50 between 6 and 2
// gives 6. `std::clamp` is undefined for such bounds.
qreal clampTo(qreal v, qreal low, qreal high) { return std::max(std::min(v, high), low); }

// Keeps a frame of the given size 6 points inside the page; the top/left bound wins on a page too
// small for the frame.
QPointF clampedOrigin(qreal x, qreal y, QSizeF size, const QRectF& page)
{
    return {clampTo(x, page.left() + pageMargin, page.right() - pageMargin - size.width()),
            clampTo(y, page.top() + pageMargin, page.bottom() - pageMargin - size.height())};
}

// A page 595 wide gives 145, one 100 wide gives 88, and one of 13 or less gives 1, so the width
// stays positive.
qreal maximumCommentWidth(const QRectF& page) { return std::max(std::min(page.width() - 12, qreal(145)), qreal(1)); }

// The comment text and its frame size for a page.
std::pair<CorrectionText, QSizeF> commentText(const QString& comment, const QRectF& page, const QColor& ink)
{
    const qreal maxWidth = maximumCommentWidth(page);
    CorrectionText text =
        InlineCommentMath::attributedText(comment, commentFont(), ink, ParagraphStyle{true, false}, maxWidth);
    const QSizeF measured = text.boundingSize(maxWidth);
    // Drawing lays the text out again at the frame's width. Rounding up and adding 2 keeps that
    // second pass from breaking a line that fitted here: 81.3 measured becomes 84. The cap at the
    // maximum does no harm, as that is the width the text was measured with.
    return {std::move(text), QSizeF(std::min(std::ceil(measured.width()) + 2, maxWidth), std::ceil(measured.height()) + 2)};
}

CorrectionText scoreTextLayout(const PDFExportScore& score, const QColor& ink)
{
    return CorrectionText(scoreText(score), scoreFont(), ink);
}

} // namespace

QColor correctionInk() { return CollegeColors::magentaInk(); }

// The references returned here and by the next two functions stay valid, because the font is a
// static made on the first call.
const QFont& commentFont()
{
    static const QFont font = lightFont(10);
    return font;
}

const QFont& scoreFont()
{
    static const QFont font = lightFont(11);
    return font;
}

const QFont& gradeFont()
{
    static const QFont font = lightFont(23);
    return font;
}

QFont footerFont()
{
    static const QFont font = lightFont(7);
    return font;
}

// The height counts for no more than an A4 page of this width, so marks do not grow on a long
// scan. On a page of 595 x 842 the A4 height is 841.5, a row is 28.33, and the glyph is 22.67 high
// and 19.95 wide.
QRectF correctionGlyphFrame(QPointF point, const QRectF& page)
{
    const qreal a4Height = std::min(page.width() * 297.0 / 210.0, page.height());
    const qreal height = examGridRowHeight * a4Height * 0.8;
    const qreal width = 0.88 * height;
    return QRectF(point.x() - width / 2, point.y() - height / 2, width, height);
}

// Walks to the right along the row of `after`, jumping past whatever is in the way, until a free
// place is found or the page ends. On a 595 x 842 page the step is 24.93, so from x 100 the first
// try is centred at 124.93.
std::optional<QPointF> adjacentCorrectionGlyph(QPointF after, const QList<QPointF>& occupied, const QRectF& page)
{
    const QRectF first = correctionGlyphFrame(after, page);
    const qreal gap = 0.22 * first.height();
    // An empty page gives glyphs without size, and the loop below would then make no progress.
    // Written as a negation so that NaN leaves here as well.
    if (!(first.width() + gap > 0))
        return std::nullopt;
    QList<QRectF> taken;
    for (const QPointF& p : occupied)
        taken.append(correctionGlyphFrame(p, page));
    QRectF candidate = first.translated(first.width() + gap, 0);
    while (candidate.right() <= page.right() - gap) {
        // Half a gap on either side counts as part of the candidate, so a neighbour closer than
        // that blocks it.
        const QRectF widened = candidate.adjusted(-gap / 2, 0, gap / 2, 0);
        qreal blockedTo = -std::numeric_limits<qreal>::infinity();
        bool blocked = false;
        for (const QRectF& r : taken)
            if (r.intersects(widened)) {
                blocked = true;
                // Several frames may block at once; the rightmost edge among them lets one jump
                // clear them all.
                blockedTo = std::max(blockedTo, r.right());
            }
        if (!blocked)
            return QPointF(candidate.center().x(), after.y());
        // `moveLeft` sets the left edge and keeps the width. A blocking frame ends to the right of
        // the widened left edge, so each jump advances by more than half a gap and the loop ends.
        candidate.moveLeft(blockedTo + gap);
    }
    return std::nullopt;
}

QPainterPath correctionGlyphPath(CorrectionMarkKind kind, const QRectF& rect)
{
    const Glyph& g = glyph(kind);
    // Scaled by the outline's box although the centre line is returned, which leaves room inside
    // the rectangle for the pen's width. The smaller of the two ratios keeps the proportions.
    const qreal s = std::min(rect.height() / g.box.height(), rect.width() / g.box.width());
    const QTransform t(s, 0, 0, s, rect.center().x() - s * g.box.center().x(), rect.center().y() - s * g.box.center().y());
    return t.map(g.centreLine);
}

QPainterPath correctionToolbarGlyph(CorrectionMarkKind kind, const QRectF& rect)
{
    const Glyph& g = glyph(kind);
    // Scaled by the whole design box, not by the glyph's own, so cross and curl keep their
    // relative size and position among the icons.
    const qreal s = std::min(rect.height() / 100, rect.width() / 100);
    const QTransform t(s, 0, 0, s, rect.center().x() - s * 50, rect.center().y() - s * 50);
    return t.map(g.outline);
}

void drawCorrectionGlyph(CorrectionMarkKind kind, QPointF point, const QRectF& page, QPainter& painter,
                         const QColor& ink, bool flipped, std::optional<qint64> curlNumber)
{
    const QRectF frame = correctionGlyphFrame(point, page);
    const Glyph& g = glyph(kind);
    const qreal s = std::min(frame.height() / g.box.height(), frame.width() / g.box.width());
    const QTransform t(s, 0, 0, s, frame.center().x() - g.box.center().x() * s, frame.center().y() - g.box.center().y() * s);
    painter.save();
    // The outline already contains the stroke's width; a pen on top would make the glyph heavier.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(t.map(g.outline));
    painter.restore();

    if (kind != CorrectionMarkKind::addition || !curlNumber || *curlNumber < 1)
        return;
    // On a 595 x 842 page this is 0.4 of 22.67, about 9 points; on small pages it stops shrinking
    // at 5.
    const qreal size = std::max(0.4 * frame.height(), qreal(5));
    const CorrectionText number(QString::number(*curlNumber), systemFont(size), ink);
    const qreal x = frame.right() - 0.08 * frame.width();
    // In a view the number's top sits 0.6 of its size above the glyph's foot; on an exported page
    // its line ends 0.35 of its size below the foot.
    const qreal top = flipped ? frame.bottom() - 0.6 * size : frame.bottom() + 0.35 * size - number.naturalSize().height();
    number.draw(painter, QPointF(x, top));
}

// A stored origin decides the place by itself. Otherwise the comment stands 10 points right of the
// mark, vertically centred on it, or on the left where the right side has no room. On a page from
// 0 to 595, a mark at 500 with a 120-wide comment would reach 630, past 589, so it starts at 370
// with an `anchorWidth` of 0.
TextLayout commentLayout(const QString& comment, QPointF nextTo, std::optional<QPointF> origin, const QRectF& page,
                         const QColor& ink, qreal anchorWidth)
{
    auto [text, size] = commentText(comment, page, ink);
    if (origin)
        return {std::move(text), annotationFrame(*origin, size, page)};
    const qreal y = nextTo.y() - size.height() / 2;
    qreal x = nextTo.x() + 10;
    if (!(x + size.width() <= page.right() - pageMargin))
        x = nextTo.x() - anchorWidth - 10 - size.width();
    // The left side may lack room too; the clamp then moves the frame back onto the page, even if
    // it comes to lie over the mark.
    return {std::move(text), QRectF(clampedOrigin(x, y, size, page), size)};
}

// The point is the text's top-left corner in unit coordinates, not its centre. Since the frame is
// clamped, it can differ from the stored position near the page's edges.
QRectF annotationFrame(QPointF point, QSizeF textSize, const QRectF& page)
{
    const qreal x = page.left() + point.x() * page.width();
    const qreal y = page.top() + point.y() * page.height();
    return QRectF(clampedOrigin(x, y, textSize, page), textSize);
}

// Picks the side facing the mark and a height near the middle of the first line, so that a long
// comment is not joined at its centre. With an ascent of 10 that is 7 below the top; a frame lower
// than 14 is met halfway.
QPointF commentConnectorEnd(QPointF from, const QRectF& frame)
{
    const qreal x = from.x() < frame.center().x() ? frame.left() : frame.right();
    const qreal inset = std::min(frame.height() * 0.25, qreal(2));
    const qreal ascender = CorrectionText::metrics(commentFont()).ascent();
    qreal y = frame.top() + std::min(ascender / 2 + 2, frame.height() / 2);
    y = std::min(std::max(y, frame.top() + inset), frame.bottom() - inset);
    return {x, y};
}

void drawCommentConnector(QPointF from, const QRectF& to, QPainter& painter, const QColor& ink)
{
    const QPointF end = commentConnectorEnd(from, to);
    const QPointF d = end - from;
    const qreal length = std::hypot(d.x(), d.y());
    // Nothing worth drawing at this length, and the division by `length` below must not meet zero.
    if (length < 1)
        return;
    painter.save();
    QColor stroke = ink;
    stroke.setAlphaF(ink.alphaF() * 0.62);
    QPen pen(stroke, 0.55);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The control points lie at a third and two thirds of the way, moved to opposite sides of the
    // straight line, which gives an S-shaped curve. For a vector of (60, 0) the bend is 26.4 and
    // they sit at (20, 26.4) and (40, -26.4). From a length of about 109 on, the bend stays at 48.
    const qreal bend = std::min(0.44 * length, qreal(48));
    const qreal u = d.x() / 3 - (d.y() / length) * bend;
    const qreal v = d.y() / 3 + (d.x() / length) * bend;
    QPainterPath curve(from);
    curve.cubicTo(from + QPointF(u, v), end - QPointF(u, v), end);
    painter.drawPath(curve);
    painter.restore();
}

QString scoreText(const PDFExportScore& score)
{
    // The maximum is applied before the zero, so 7 of 5 shows as "5/5" and negative points show as
    // 0.
    const QString earned = score.notAttempted ? QStringLiteral("N")
                                              : QString::number(std::max(std::min(score.earned, score.maximum), qint64(0)));
    return earned + u'/' + QString::number(score.maximum);
}

// Chooses the place in this order: a stored origin, the top of the question's frame, then the
// anchor. Without an origin the label is centred on the score column.
TextLayout scoreLayout(const PDFExportScore& score, const QRectF& page, const QColor& ink)
{
    CorrectionText text = scoreTextLayout(score, ink);
    const QSizeF size = text.naturalSize();
    const qreal tw = size.width(), th = size.height();
    qreal x = 0, y = 0;
    if (score.origin) {
        // A column outside 0 to 1 is ignored, and the label is placed by its stored corner.
        const bool snapped = score.snappedCenterX && *score.snappedCenterX >= 0 && *score.snappedCenterX <= 1;
        if (!snapped)
            return {std::move(text), annotationFrame(*score.origin, size, page)};
        // A snapped label takes just its height from the origin and is centred anew, so it stays
        // on the column when its text grows from "9/10" to "10/10".
        x = page.left() + *score.snappedCenterX * page.width() - tw / 2;
        y = page.top() + score.origin->y() * page.height();
    } else {
        const double column = score.marginCenterX.value_or(fallbackScoreColumnCenter());
        x = page.left() + column * page.width() - tw / 2;
        if (score.questionFrame) {
            const QRectF& q = *score.questionFrame;
            // Half the height the label leaves free, held between 5.5 and 11 points. A label 14
            // high in a question 20 high would get 3 and is given 5.5; in one 84 high it would get
            // 35 and is given 11.
            const qreal leftover = clampTo((q.height() * page.height() - th) / 2, 5.5, 11);
            y = page.top() + q.top() * page.height() + leftover;
        } else {
            const QRectF a = score.anchor.value_or(QRectF(0.025, 0.03, 0, 0));
            // With 4 points to spare on both sides: a label that would run into the anchor goes
            // below it, otherwise it is centred on the anchor's height. An anchor without width,
            // such as the default one, never counts as overlapping.
            const bool overlaps = a.width() > 0 && x < page.left() + a.right() * page.width() + 4 &&
                                  page.left() + a.left() * page.width() - 4 < x + tw;
            y = overlaps ? page.top() + a.bottom() * page.height() + 4
                         : page.top() + a.center().y() * page.height() - th / 2;
        }
    }
    return {std::move(text), QRectF(clampedOrigin(x, y, size, page), size)};
}

TextLayout scoreCommentLayout(const ScoreComment& comment, const PDFExportScore& score, const QRectF& page,
                              const QColor& ink)
{
    auto [text, size] = commentText(comment.text, page, ink);
    if (comment.origin)
        return {std::move(text), annotationFrame(*comment.origin, size, page)};
    // Starts from where the label really ends up, clamping included, so the comment moves along
    // with it.
    const QRectF label = scoreLayout(score, page, ink).frame;
    qreal x = label.right() + 10;
    if (!(x + size.width() <= page.right() - pageMargin))
        x = label.left() - 10 - size.width();
    const qreal y = label.center().y() - size.height() / 2;
    return {std::move(text), QRectF(clampedOrigin(x, y, size, page), size)};
}

// Positions name the centre of the text, unlike the corner that `annotationFrame` takes. Footers
// are limited to the page's width less its margins and wrap there; grades and other texts keep
// their natural size.
TextLayout paperAnnotationLayout(const ExamPaperAnnotation& annotation, const QRectF& page, const QColor& ink)
{
    const bool footer = annotation.kind == ExamPaperAnnotationKind::footer;
    const QFont font = footer ? footerFont() : annotation.kind == ExamPaperAnnotationKind::grade ? gradeFont() : scoreFont();
    CorrectionText text = footer ? CorrectionText(annotation.text, font, ink, ParagraphStyle{true, true})
                                 : CorrectionText(annotation.text, font, ink);
    QSizeF size;
    if (footer) {
        const qreal width = std::max(std::min(std::ceil(text.naturalSize().width()) + 2, std::max(page.width() - 12, qreal(1))),
                                     qreal(1));
        size = QSizeF(width, std::ceil(text.boundingSize(width).height()) + 2);
    } else {
        size = text.naturalSize();
    }
    // An explicit centre wins over the middle of the box.
    const QPointF centre = annotation.center.value_or(annotation.box.center());
    const qreal x = page.left() + centre.x() * page.width() - size.width() / 2;
    const qreal y = page.top() + centre.y() * page.height() - size.height() / 2;
    return {std::move(text), QRectF(clampedOrigin(x, y, size, page), size)};
}

// Moves the other drawn labels onto the anchor label's column and leaves their heights alone. The
// anchor itself is not in the result; if it is missing or not drawn, the result is empty.
QList<ScoreAlignmentPlacement> alignedScorePlacements(const QList<ScanScoreLabel>& labels, const QString& anchor,
                                                      const QRectF& page)
{
    if (!(page.width() > 0) || !(page.height() > 0) || labels.isEmpty())
        return {};
    const auto anchorLabel = std::find_if(labels.begin(), labels.end(), [&](const ScanScoreLabel& l) {
        return l.questionID == anchor && l.score.drawsScore;
    });
    if (anchorLabel == labels.end())
        return {};
    // Read from the laid-out frame, so the column is the one seen on the page, even if clamping
    // moved the label.
    const double column = (scoreLayout(anchorLabel->score, page, correctionInk()).frame.center().x() - page.left()) / page.width();
    QList<ScoreAlignmentPlacement> result;
    for (const ScanScoreLabel& label : labels) {
        if (!label.score.drawsScore || label.questionID == anchor)
            continue;
        const QRectF r = scoreLayout(label.score, page, correctionInk()).frame;
        // Stored as a corner, so half of each label's own width is taken off: a column at 0.085
        // and a label 30 wide on a 600-wide page give 0.06.
        result.append({label.questionID,
                       QPointF(column - (r.width() / page.width()) / 2, (r.top() - page.top()) / page.height()), column});
    }
    return result;
}

// Returns the origin unchanged and no column when the label does not snap. Without a tolerance, a
// valid origin snaps from any distance.
std::pair<QPointF, std::optional<double>> snapScoreToMargin(const PDFExportScore& score, QPointF origin,
                                                            const QRectF& page, std::optional<qreal> tolerance)
{
    if (!(page.width() > 0) || !std::isfinite(origin.x()) || !std::isfinite(origin.y()))
        return {origin, std::nullopt};
    const qreal tw = scoreTextLayout(score, correctionInk()).naturalSize().width();
    const double column = score.marginCenterX.value_or(fallbackScoreColumnCenter());
    // In points, between the label's centre and the column. On a 600-wide page with the column at
    // 0.085, a label 30 wide at x 0.05 has its centre at 45 and the column is at 51, so a
    // tolerance of 8 snaps it and gives x 0.06.
    const qreal distance = std::abs(tw / 2 + origin.x() * page.width() - column * page.width());
    if (tolerance && distance > *tolerance)
        return {origin, std::nullopt};
    return {QPointF((column * page.width() - tw / 2) / page.width(), origin.y()), column};
}

} // namespace zv::PDFSupport
