/*
 * Turns a drop point and a page's text boxes into the rectangle a student or question gets. Words
 * are first merged into lines and then phrases; region filters such boxes, finds the one nearest
 * to the point and, for questions, grows it into a block of neighbouring lines. When nothing is
 * close enough, a default box around the point is used instead. Nothing is kept between calls, and
 * results stay in unit page coordinates because rectangles are cut to the unit square and points
 * are clamped into it.
 */
#include "Zervikon/Linking/AssignmentDropGeometry.h"

#include "Platform/Pdf/PdfPageWords.h"

#include <cmath>

namespace zv::AssignmentDropGeometry {

namespace {

const QRectF unitSquare(0, 0, 1, 1);

// A usable rectangle cut to the unit square; none when it is not finite, not positive or off the page.
std::optional<QRectF> clean(const QRectF& r)
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()) ||
        !(r.width() > 0) || !(r.height() > 0))
        return std::nullopt;
    // A box that hangs over the edge keeps its visible part: x -0.1 with width 0.3 becomes 0 to
    // 0.2.
    const QRectF cut = r.intersected(unitSquare);
    if (cut.isNull() || cut.isEmpty())
        return std::nullopt;
    return cut;
}

QRectF grown(const QRectF& r, double dx, double dy) { return r.adjusted(-dx, -dy, dx, dy); }

// NaN and infinity fall back to the middle of the page, so the geometry that follows works with
// finite numbers.
double clampUnit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; }

// Zero inside the box. Vertical distance counts one and a half times, so a box beside the point
// beats one equally far above or below: 0.03 sideways and 0.04 down give hypot(0.03, 0.06), about
// 0.067.
double distance(const QRectF& box, double px, double py)
{
    const double dx = std::max({0.0, box.left() - px, px - box.right()});
    const double dy = std::max({0.0, box.top() - py, py - box.bottom()});
    return std::hypot(dx, 1.5 * dy);
}

// Starts from the nearest box and joins at most five more, one per pass, choosing the smallest
// vertical gap. Each pass tests against the enlarged block, so a line out of reach at first can
// join later.
QRectF growBlock(const QList<QRectF>& candidates, qsizetype nearest)
{
    QRectF block = candidates[nearest];
    QList<bool> used(candidates.size(), false);
    used[candidates.indexOf(block)] = true;
    for (int pass = 0; pass < 5; ++pass) {
        qsizetype best = -1;
        double bestGap = 0;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (used[i])
                continue;
            const QRectF& box = candidates[i];
            // The shared width must be at least a quarter of the narrower box, which keeps
            // neighbouring columns out; the 0.001 floor avoids dividing by almost nothing.
            const double overlap = std::max(0.0, std::min(block.right(), box.right()) - std::max(block.left(), box.left()));
            if (overlap / std::max(std::min(block.width(), box.width()), 0.001) < 0.25)
                continue;
            if (std::abs(block.left() - box.left()) > 0.18)
                continue;
            const double gap = std::max(0.0, std::max(block.top(), box.top()) - std::min(block.bottom(), box.bottom()));
            const double limit = std::clamp(0.8 * std::min(block.height(), box.height()), 0.007, 0.022);
            if (gap > limit)
                continue;
            const QRectF joined = block.united(box);
            // Limits the union, not the single box, so that a chain of close lines cannot swallow
            // the page.
            if (joined.height() > 0.17 || joined.width() > 0.62)
                continue;
            if (best < 0 || gap < bestGap) {
                best = i;
                bestGap = gap;
            }
        }
        if (best < 0)
            break;
        block = block.united(candidates[best]);
        used[best] = true;
    }
    return block;
}

} // namespace

QRectF region(QPointF point, const QList<QRectF>& boxes, AssignmentDropKind kind, std::optional<QRectF> header)
{
    const double px = clampUnit(point.x());
    const double py = clampUnit(point.y());

    // The header box catches points slightly outside it too, but is returned without that margin.
    // An unusable header falls through to the text boxes.
    if (kind == AssignmentDropKind::name && header)
        if (const auto h = clean(*header); h && grown(*h, 0.045, 0.025).contains(QPointF(px, py)))
            return *h;

    QList<QRectF> candidates;
    // Boxes nearly as wide as the page or higher than 0.18 are left out, since they would be
    // nearest to almost every point.
    for (const QRectF& box : boxes)
        if (const auto c = clean(box); c && c->width() <= 0.96 && c->height() <= 0.18)
            candidates.append(*c);

    qsizetype nearest = -1;
    double nearestDistance = 0;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const double d = distance(candidates[i], px, py);
        if (nearest < 0 || d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    if (nearest >= 0 && kind == AssignmentDropKind::name && nearestDistance <= 0.085)
        return grown(candidates[nearest], 0.008, 0.006).intersected(unitSquare);
    if (nearest >= 0 && kind == AssignmentDropKind::question && nearestDistance <= 0.095)
        return grown(growBlock(candidates, nearest), 0.008, 0.006).intersected(unitSquare);

    // No box was near enough. The default box is centred on the point and shifted, not shrunk, at
    // an edge: a question at x 0.05 starts at 0 instead of -0.03 and keeps its width of 0.16.
    const double w = kind == AssignmentDropKind::question ? 0.16 : 0.18;
    const double h = kind == AssignmentDropKind::question ? 0.065 : 0.045;
    return QRectF(std::min(std::max(px - w / 2, 0.0), 1 - w), std::min(std::max(py - h / 2, 0.0), 1 - h), w, h);
}

QList<QRectF> textBoxes(const QList<QRectF>& words)
{
    QList<QRectF> sorted;
    for (const QRectF& w : words)
        if (const auto c = clean(w))
            sorted.append(*c);
    std::stable_sort(sorted.begin(), sorted.end(), [](const QRectF& a, const QRectF& b) {
        if (a.center().y() != b.center().y())
            return a.center().y() < b.center().y();
        return a.left() < b.left();
    });

    QList<QList<QRectF>> lines;
    for (const QRectF& word : sorted) {
        if (!lines.isEmpty()) {
            const QRectF& first = lines.last().first();
            // Words are compared with the first word of the line, not the last, so a slanting row
            // cannot drift into the next line. Two words 0.02 high share a line when their centres
            // are at most 0.011 apart.
            if (std::abs(word.center().y() - first.center().y()) <= std::max(0.55 * std::min(first.height(), word.height()), 0.003)) {
                lines.last().append(word);
                continue;
            }
        }
        lines.append({word});
    }

    QList<QRectF> phrases;
    for (QList<QRectF>& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        QRectF current = line.first();
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QRectF& word = line[i];
            const double gap = word.left() - current.right();
            // A gap wider than about 0.8 of the height starts a new phrase, 0.016 for words 0.02
            // high. So does an overlap of more than 0.006, which also happens when a word lies
            // inside the phrase built so far.
            if (gap >= -0.006 && gap <= std::max(0.012, 0.8 * std::max(current.height(), word.height()))) {
                current = current.united(word);
            } else {
                phrases.append(current);
                current = word;
            }
        }
        phrases.append(current);
    }
    return phrases;
}

QList<QRectF> textBoxes(const QByteArray& pdf, int pageIndex)
{
    return textBoxes(pdf::pageWordBoxes(pdf, pageIndex, 20000));
}

QRectF oneRowQuestion(QPointF point)
{
    const double h = examGridRowHeight;
    const double px = clampUnit(point.x());
    const double py = clampUnit(point.y());
    // The upper bounds are 1 minus the size, so a point at the right or bottom edge still gets a
    // full-sized box.
    return QRectF(std::clamp(px - 0.08, 0.0, 0.84), std::clamp(py - h / 2, 0.0, 1 - h), 0.16, h);
}

} // namespace zv::AssignmentDropGeometry
