/*
 * Turns a unit region of a page into a guide frame in view coordinates, lays out its label, finds
 * the handle under a point and paints the result. The rectangle from `frame` is the common input
 * of the label, the hit test and the drawing, so what is seen and what takes the pointer share one
 * geometry. A label sitting in the top edge is recognised by `centerY` being exactly the frame's
 * top: the layout sets it, and the outline and the drawing test for it. Connections join finished
 * frames and use the same pen. Nothing is kept between calls.
 */
#include "Zervikon/Canvas/QuestionGuides.h"

#include "Zervikon/PDF/CorrectionText.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace zv {

namespace {

QFont labelFont(qreal size, bool bold)
{
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Helvetica Neue"))) {
        font = QFont(QStringLiteral("Helvetica Neue"));
        if (bold)
            font.setStretch(QFont::Condensed);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setWeight(bold ? QFont::Bold : QFont::Light);
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Distance from the title's origin to the detail's: the title's advance plus one space of the
// detail font. Measuring and drawing both use it, so the ink bounds match what is painted.
qreal detailOffset(const QuestionGuideTitle& t)
{
    return CorrectionText::metrics(t.titleFont).horizontalAdvance(t.title) +
           CorrectionText::metrics(t.detailFont).horizontalAdvance(QLatin1Char(' '));
}

} // namespace

QString QuestionGuidePart::label() const { return QStringLiteral("deel %1/%2").arg(index + 1).arg(count); }

// The ink box grown by 5 screen points sideways and 4 up and down. At scale 2, ink of 40 by 10
// gives an area of 45 by 14.
QRectF QuestionGuideTitle::area(qreal scale) const
{
    return QRectF(left, centerY - inkBounds.height() / 2, inkBounds.width(), inkBounds.height())
        .adjusted(-5 / scale, -4 / scale, 5 / scale, 4 / scale);
}

void QuestionGuideTitle::draw(QPainter& painter) const
{
    // `drawText` starts at the baseline, while `left` and `centerY` place the ink, so the ink's
    // own offset is taken out. With ink from -9 to 1 its centre is -4, and the baseline lands 4
    // below `centerY`.
    const QPointF origin(left - inkBounds.left(), centerY - inkBounds.center().y());
    painter.save();
    painter.setPen(ink);
    painter.setFont(CorrectionText::deviceFont(titleFont, painter));
    painter.drawText(origin, title);
    if (!detail.isEmpty()) {
        painter.setFont(CorrectionText::deviceFont(detailFont, painter));
        painter.drawText(origin + QPointF(detailOffset(*this), 0), detail);
    }
    painter.restore();
}

namespace QuestionGuideAppearance {

std::optional<QRectF> frame(const QRectF& region, const QRectF& bounds, qreal scale)
{
    // The quarter limits keep at least half of a tiny page usable: a page 12 wide gets a margin of
    // 3 at scale 1, not 6.
    const qreal inset = std::min({bounds.width() / 4, bounds.height() / 4, 6 / scale});
    const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
    const qreal w = std::min(region.width() * bounds.width(), inner.width());
    const qreal h = std::min(region.height() * bounds.height(), inner.height());
    // Downwards the frame is cut rather than moved, and its top stays at least one screen point,
    // or its own height if less, above the lower margin. On a 100 by 100 page at scale 1, a region
    // with top 0.9 and height 0.3 starts at 90 and is cut to 4 high.
    const qreal y = std::min(std::max(bounds.top() + region.top() * bounds.height(), inner.top()),
                             inner.bottom() - std::min(1 / scale, h));
    const qreal height = std::min(inner.bottom() - y, h);
    // The negated comparison also turns away a width that is not a number.
    if (!(w > 0) || !(height > 0))
        return std::nullopt;
    // Sideways the full width is kept and the frame slides: on that 100 wide page, left 0.9 and
    // width 0.3 give x 64, ending at 94.
    const qreal x = std::min(std::max(bounds.left() + region.left() * bounds.width(), inner.left()), inner.right() - w);
    return QRectF(x, y, w, height);
}

QPen stroke(qreal scale, bool dashed, const QColor& ink)
{
    QColor color = ink;
    color.setAlphaF(opacity);
    const qreal width = 1.15 / scale;
    QPen pen(color, width);
    // Caps that stick out would lengthen the dashes and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashed) // Qt measures dashes in pen widths
        pen.setDashPattern({5 / scale / width, 4 / scale / width});
    return pen;
}

std::array<QuestionGuideGrip, 4> grips(const QRectF& f, qreal scale)
{
    // These rectangles take the pointer and are larger than the painted grips. They straddle the
    // edge, so half lies outside the frame. Halving the frame for the side grips keeps left and
    // right apart: a frame of 30 by 16 at scale 1 gets bars of 30 by 16 and sides of 15 by 8.
    const QSizeF bar(std::min(f.width(), 50 / scale), std::min(f.height(), 20 / scale));
    const QSizeF side(std::min(f.width() / 2, 20 / scale), std::min(f.height() / 2, 50 / scale));
    const auto centred = [](QPointF c, QSizeF s) { return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()); };
    return {{{QuestionBoundaryEdge::start, centred({f.center().x(), f.top()}, bar)},
             {QuestionBoundaryEdge::end, centred({f.center().x(), f.bottom()}, bar)},
             {QuestionBoundaryEdge::left, centred({f.left(), f.center().y()}, side)},
             {QuestionBoundaryEdge::right, centred({f.right(), f.center().y()}, side)}}};
}

std::optional<QuestionGuideTitle> label(const std::optional<QString>& title, const std::optional<QString>& detail,
                                        const QRectF& f, const QRectF& view, qreal scale, const QColor& ink)
{
    if (!title || title->isEmpty())
        return std::nullopt;
    QuestionGuideTitle t;
    t.title = *title;
    t.detail = detail.value_or(QString());
    t.titleFont = labelFont(13 / scale, true);
    t.detailFont = labelFont(13 / scale, false);
    t.ink = ink;
    QRectF bounds = CorrectionText::metrics(t.titleFont).tightBoundingRect(t.title);
    if (!t.detail.isEmpty())
        bounds = bounds.united(CorrectionText::metrics(t.detailFont).tightBoundingRect(t.detail).translated(detailOffset(t), 0));
    if (bounds.isEmpty())
        return std::nullopt;
    t.inkBounds = bounds;

    t.left = f.left() + 13 / scale;
    // The label goes into the top edge only if it ends more than 29 points before the middle, past
    // the 25 that the top grip can reach. A frame 200 wide at scale 1 takes labels narrower than
    // 58, since they start 13 in.
    if (t.left + bounds.width() < f.center().x() - 29 / scale) {
        t.centerY = f.top();
        return t;
    }
    const qreal m = 5 / scale;
    // The left margin is applied last, so a label wider than the page starts at its left side and
    // runs over on the right.
    t.left = std::max(std::min(t.left, view.right() - m - bounds.width()), view.left() + m);
    const qreal offset = bounds.height() / 2 + 12 / scale;
    const qreal above = f.top() - offset;
    qreal below = f.top() + offset;
    // A label that would sit on or near the bottom edge goes under the frame instead. With ink 10
    // high at scale 1 the offset is 17; in a frame 30 high it would be 13 from the bottom edge, so
    // it moves 17 below it.
    if (std::abs(f.top() + offset - f.bottom()) < offset)
        below = f.bottom() + offset;
    below = std::min(below, view.bottom() - bounds.height() / 2 - m);
    // Above the frame is preferred, as long as the ink keeps 5 points from the top of the view.
    t.centerY = view.top() + bounds.height() / 2 + m <= above ? above : below;
    return t;
}

// Grips are tested before the label, so resizing wins where they overlap; between overlapping
// grips the order of `grips` decides, top and bottom first.
std::optional<QuestionGuideHandle> handle(QPointF point, const QRectF& frame,
                                          const std::optional<QuestionGuideTitle>& title, qreal scale)
{
    for (const QuestionGuideGrip& grip : grips(frame, scale))
        if (grip.rect.contains(point))
            return QuestionGuideHandle::resize(grip.edge);
    if (title && title->area(scale).contains(point))
        return QuestionGuideHandle::move();
    return std::nullopt;
}

QPainterPath outline(const QRectF& f, const std::optional<QuestionGuideTitle>& title, qreal scale)
{
    QPainterPath path;
    if (title && title->centerY == f.top()) {
        // The path runs from the left side of the gap round the frame to its right side and stays
        // open. The 5 points match the sideways margin of the label's area.
        path.moveTo(title->left - 5 / scale, f.top());
        path.lineTo(f.topLeft());
        path.lineTo(f.bottomLeft());
        path.lineTo(f.bottomRight());
        path.lineTo(f.topRight());
        path.lineTo(title->left + title->inkBounds.width() + 5 / scale, f.top());
    } else {
        path.addRect(f);
    }
    return path;
}

void drawGuide(QPainter& painter, const QRectF& f, const std::optional<QuestionGuideTitle>& title, qreal scale,
               bool dashed, bool hasHandles, const QColor& ink, const QColor& paper)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // `drawPath` also fills, so a brush set by the caller would cover the page inside the frame.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(scale, dashed, ink));
    painter.drawPath(outline(f, title, scale));

    if (title) {
        if (title->centerY != f.top()) {
            QColor plate = paper;
            plate.setAlphaF(0.94);
            QPainterPath backing;
            backing.addRoundedRect(title->area(scale), 3 / scale, 3 / scale);
            painter.fillPath(backing, plate);
        }
        title->draw(painter);
    }

    if (hasHandles) {
        QColor fill = ink;
        fill.setAlphaF(0.9);
        const qreal cap = 9 / scale;
        for (const QuestionGuideGrip& grip : grips(f, scale)) {
            // The painted grip is a pill 5 points thick in the middle of its pointer area,
            // shortened by at most 9 at both ends: a 50 by 20 bar is drawn as 32 by 5. The zero
            // floor keeps a grip thinner than 5 from growing.
            const qreal gx = std::max(qreal(0), (grip.rect.width() - 5 / scale) / 2);
            const qreal gy = std::max(qreal(0), (grip.rect.height() - 5 / scale) / 2);
            const bool bar = grip.edge == QuestionBoundaryEdge::start || grip.edge == QuestionBoundaryEdge::end;
            const qreal dx = bar ? std::min(gx, cap) : gx;
            const qreal dy = bar ? gy : std::min(gy, cap);
            const QRectF r = grip.rect.adjusted(dx, dy, -dx, -dy);
            const qreal radius = std::min(r.width(), r.height()) / 2;
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            painter.fillPath(path, fill);
        }
    }
    painter.restore();
}

} // namespace QuestionGuideAppearance

QuestionConnection QuestionConnection::between(const QRectF& a, const QRectF& b)
{
    const auto clamp = [](qreal v, qreal lo, qreal hi) { return std::max(lo, std::min(v, hi)); };
    // Middle of the shared x range, or of the gap when there is none. For 0 to 100 and 60 to 200
    // it is 80, a vertical line; for 0 to 100 and 140 to 200 it is 120, clamped to 100 and 140, a
    // slanted one.
    const qreal overlapX = (std::max(a.left(), b.left()) + std::min(a.right(), b.right())) / 2;
    if (a.bottom() <= b.top() || b.bottom() <= a.top()) {
        const qreal xa = clamp(overlapX, a.left(), a.right());
        const qreal xb = clamp(overlapX, b.left(), b.right());
        if (a.center().y() < b.center().y())
            return {{xa, a.bottom()}, {xb, b.top()}};
        return {{xa, a.top()}, {xb, b.bottom()}};
    }
    if (a.right() <= b.left() || b.right() <= a.left()) {
        // The vertical ranges surely overlap here, since the test above failed, so this y lies
        // within both frames without clamping.
        const qreal y = (std::max(a.top(), b.top()) + std::min(a.bottom(), b.bottom())) / 2;
        if (a.center().x() < b.center().x())
            return {{a.right(), y}, {b.left(), y}};
        return {{a.left(), y}, {b.right(), y}};
    }
    // Frames that overlap both ways: the line stays within the shared area, and equal centres
    // count as the first frame being above.
    if (a.center().y() <= b.center().y())
        return {{overlapX, a.bottom()}, {overlapX, b.top()}};
    return {{overlapX, a.top()}, {overlapX, b.bottom()}};
}

QList<QuestionConnection> questionConnections(const QList<QRectF>& frames)
{
    QList<QuestionConnection> result;
    for (qsizetype i = 1; i < frames.size(); ++i)
        result.append(QuestionConnection::between(frames[i - 1], frames[i]));
    return result;
}

void drawQuestionConnections(QPainter& painter, const QList<QuestionConnection>& connections, qreal scale,
                             const QColor& ink)
{
    if (connections.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (const QuestionConnection& c : connections) {
        path.moveTo(c.start);
        path.lineTo(c.end);
    }
    painter.strokePath(path, QuestionGuideAppearance::stroke(scale, true, ink));
    painter.restore();
}

} // namespace zv
