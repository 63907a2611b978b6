/*
 * Turns a drag on a fragment's guide into an edit and applies that edit to a question's list of
 * fragments. QuestionGuideHandle::edit takes view coordinates and divides by a page's frame, so
 * the edit it returns holds fractions of a page; applyFragmentEdit then works on fractions and
 * page order alone and needs no layout. No state is kept between the two steps. Both answer with
 * nullopt when the drag or edit does not apply, and the caller's list stays unchanged because the
 * helpers edit a copy.
 */
#include "Zervikon/Model/QuestionRegions.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// An edge drag keeps a fragment at least this high and wide.
constexpr double minimumFragmentHeight = 0.012;
constexpr double minimumFragmentWidth = 0.04;
// The highest a fragment dragged onto an earlier page may start.
constexpr double lowestTopOnPage = 0.988;

// The sizes are divisors later on, so an empty frame must be refused; a flipped one with negative
// size is refused as well.
bool isUsable(const std::optional<QRectF>& frame) { return frame && frame->width() > 0 && frame->height() > 0; }

double clampedUnit(double v) { return std::clamp(v, 0.0, 1.0); }

QRectF fromEdges(double left, double top, double right, double bottom)
{
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

std::optional<QuestionFragmentEdit> QuestionGuideHandle::edit(QPointF at, std::optional<QPointF> pointer,
                                                              const PageRef& from, const QList<PageRef>& through,
                                                              FunctionRef<std::optional<QRectF>(const PageRef&)> frameForPage,
                                                              std::optional<qint64> partIndex) const
{
    const double ax = at.x(), ay = at.y();
    if (!std::isfinite(ax) || !std::isfinite(ay))
        return std::nullopt;
    const std::optional<QRectF> sourceFrame = frameForPage(from);
    if (!isUsable(sourceFrame))
        return std::nullopt;
    const QRectF F = sourceFrame->normalized();

    if (kind == Kind::resize) {
        PageRef target = from;
        // Takes the topmost page whose bottom reaches the edge, so a gap counts for the page below
        // it. With pages at 0-100, 110-210 and 220-320 and a drag from the third up to 105, the
        // second is chosen and the position clamps to its top, 0.
        if (edge == QuestionBoundaryEdge::start && ay < F.top() && !through.isEmpty()) {
            for (const PageRef& page : through) {
                const auto frame = frameForPage(page);
                if (!isUsable(frame))
                    continue;
                if (frame->normalized().bottom() >= ay) {
                    target = page;
                    break;
                }
            }
        } else if (edge == QuestionBoundaryEdge::end && ay > F.bottom() && !through.isEmpty()) {
            // Searched from the last page backwards, so here a gap counts for the page above it.
            for (auto it = through.crbegin(); it != through.crend(); ++it) {
                const auto frame = frameForPage(*it);
                if (!isUsable(frame))
                    continue;
                if (frame->normalized().top() <= ay) {
                    target = *it;
                    break;
                }
            }
        }
        QRectF T = F;
        if (!(target == from)) {
            if (const auto frame = frameForPage(target))
                T = frame->normalized();
        }
        QuestionBoundaryPosition position{target, clampedUnit((ay - T.top()) / T.height()), std::nullopt};
        // applyResize refuses a side edge without x; for start and end it stays absent.
        if (isHorizontal(edge))
            position.x = clampedUnit((ax - T.left()) / T.width());
        return FragmentResize{edge, from, position, partIndex};
    }

    // Move: the page nearest to the pointer's height, searched outward from the grabbed page.
    const double p = pointer ? pointer->y() : ay;
    PageRef destination = from;
    QRectF frame = F;
    const qsizetype u = through.indexOf(from);
    if (u >= 0 && (p < F.top() || p > F.bottom())) {
        const qsizetype direction = p < F.top() ? -1 : 1;
        double best = std::max(F.top() - p, p - F.bottom());
        for (qsizetype i = u + direction; i >= 0 && i < through.size(); i += direction) {
            const auto candidate = frameForPage(through[i]);
            if (!isUsable(candidate))
                continue;
            const QRectF c = candidate->normalized();
            const double distance = std::max(0.0, std::max(c.top() - p, p - c.bottom()));
            // Stops at the first page that is no nearer, which relies on the pages lying in
            // vertical order. A tie keeps the earlier choice: from a page at 0-100 with the next
            // at 110-210, a pointer at 105 is 5 away from both and the fragment stays.
            if (!(distance < best))
                break;
            destination = through[i];
            frame = c;
            best = distance;
            if (best == 0)
                break;
        }
    }
    // Not clamped here, so the corner may fall outside 0 to 1; applyMove brings it back, using the
    // fragment's size.
    const QPointF origin((ax - frame.left()) / frame.width(), (ay - frame.top()) / frame.height());
    return FragmentMove{from, origin, partIndex, destination};
}

std::optional<qsizetype> fragmentIndex(const QList<ScanFragment>& parts, const PageRef& page,
                                       std::optional<qint64> selected)
{
    if (!selected) {
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts[i].page == page)
                return i;
        return std::nullopt;
    }
    // The range test must come before the lookup. An index whose part lies on another page finds
    // nothing rather than some other part.
    if (*selected >= 0 && *selected < parts.size() && parts[qsizetype(*selected)].page == page)
        return qsizetype(*selected);
    return std::nullopt;
}

namespace {

std::optional<QList<ScanFragment>> applyMove(const FragmentMove& e, QList<ScanFragment> parts, const QList<PageRef>& pages)
{
    const PageRef target = e.destination.value_or(e.page);
    if (!pages.contains(target))
        return std::nullopt;
    const auto index = fragmentIndex(parts, e.page, e.partIndex);
    if (!index || !std::isfinite(e.origin.x()) || !std::isfinite(e.origin.y()))
        return std::nullopt;
    const QRectF r = parts[*index].bounds.normalized();
    const double w = r.width(), h = r.height();
    // Keeps the size and shifts the fragment inside the page: at width 0.4 an x of 0.8 becomes
    // 0.6.
    const double x = std::min(std::max(e.origin.x(), 0.0), 1 - w);
    const double y = std::min(std::max(e.origin.y(), 0.0), 1 - h);
    parts[*index] = ScanFragment{target, QRectF(x, y, w, h)};
    return parts;
}

std::optional<QList<ScanFragment>> applyResetWidth(const FragmentResetWidth& e, QList<ScanFragment> parts)
{
    const auto index = fragmentIndex(parts, e.page, e.partIndex);
    if (!index)
        return std::nullopt;
    const QRectF r = parts[*index].bounds.normalized();
    // Bounds are fractions of the page, so 0 to 1 is its whole width.
    parts[*index].bounds = QRectF(0, r.top(), 1, r.height());
    return parts;
}

std::optional<QList<ScanFragment>> applyResize(const FragmentResize& e, QList<ScanFragment> parts,
                                               const QList<PageRef>& pages)
{
    const auto index = fragmentIndex(parts, e.source, e.partIndex);
    if (!index)
        return std::nullopt;
    const double y = e.position.y;
    if (!std::isfinite(y))
        return std::nullopt;
    const QRectF r = parts[*index].bounds.normalized();
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    const double w = r.width(), h = r.height();

    if (e.position.page == e.source) {
        switch (e.edge) {
        case QuestionBoundaryEdge::start:
            // A top edge dragged to or past the bottom deletes the fragment, unless it is the only
            // one; that one is squeezed instead.
            if (y >= maxY && parts.size() >= 2) {
                parts.removeAt(*index);
                return parts;
            }
            // A fragment from 0.2 to 0.5 stops at top 0.488. One already lower than the minimum
            // has its own height as the limit, so the drag does not force it larger.
            parts[*index].bounds = fromEdges(minX, std::min(std::max(y, 0.0), maxY - std::min(h, minimumFragmentHeight)),
                                             maxX, maxY);
            return parts;
        case QuestionBoundaryEdge::end:
            if (y <= minY && parts.size() >= 2) {
                parts.removeAt(*index);
                return parts;
            }
            parts[*index].bounds = fromEdges(minX, minY, maxX,
                                             std::max(std::min(y, 1.0), minY + std::min(h, minimumFragmentHeight)));
            return parts;
        case QuestionBoundaryEdge::left:
        case QuestionBoundaryEdge::right: {
            if (!e.position.x || !std::isfinite(*e.position.x))
                return std::nullopt;
            const double x = *e.position.x;
            // Side edges stop at the minimum width and never delete the fragment.
            if (e.edge == QuestionBoundaryEdge::left)
                parts[*index].bounds = fromEdges(std::min(std::max(x, 0.0), maxX - std::min(w, minimumFragmentWidth)),
                                                 minY, maxX, maxY);
            else
                parts[*index].bounds = fromEdges(minX, minY,
                                                 std::max(std::min(x, 1.0), minX + std::min(w, minimumFragmentWidth)), maxY);
            return parts;
        }
        }
        return std::nullopt;
    }

    // Dragged onto another page: only a top edge upward or a bottom edge downward extends the region.
    const qsizetype S = pages.indexOf(e.source);
    const qsizetype P = pages.indexOf(e.position.page);
    if (S < 0 || P < 0)
        return std::nullopt;
    qsizetype step = 0;
    if (e.edge == QuestionBoundaryEdge::start && P < S) {
        parts[*index].bounds = fromEdges(minX, 0, maxX, maxY);
        step = -1;
    } else if (e.edge == QuestionBoundaryEdge::end && S < P) {
        parts[*index].bounds = fromEdges(minX, minY, maxX, 1);
        step = 1;
    } else {
        return std::nullopt;
    }
    // Gives each page up to the target a strip as wide as the source. A bottom edge dragged from
    // the first page to 0.3 on the third adds 0-1 on the second and 0-0.3 on the third. Strips are
    // appended in walking order, so an upward drag lists the nearest page first. The step points
    // towards P, which ends the loop.
    for (qsizetype k = S + step;; k += step) {
        double top = 0, bottom = 1;
        if (k == P) {
            // Keeps the strip on the target page at least 0.012 high; for a top edge, 1 - 0.988
            // leaves the same amount.
            if (e.edge == QuestionBoundaryEdge::end)
                bottom = y < minimumFragmentHeight ? minimumFragmentHeight : std::min(y, 1.0);
            else
                top = y >= lowestTopOnPage ? lowestTopOnPage : std::max(y, 0.0);
        }
        parts.append(ScanFragment{pages[k], QRectF(minX, top, w, bottom - top)});
        if (k == P)
            break;
    }
    return parts;
}

} // namespace

std::optional<QList<ScanFragment>> applyFragmentEdit(const QuestionFragmentEdit& edit, const QList<ScanFragment>& parts,
                                                     const QList<PageRef>& pages)
{
    return std::visit(
        [&](const auto& e) -> std::optional<QList<ScanFragment>> {
            using E = std::decay_t<decltype(e)>;
            // The last branch stands for FragmentResize; a new alternative in the variant would
            // land there unless it gets its own branch.
            if constexpr (std::is_same_v<E, FragmentMove>)
                return applyMove(e, parts, pages);
            else if constexpr (std::is_same_v<E, FragmentResetWidth>)
                return applyResetWidth(e, parts);
            else
                return applyResize(e, parts, pages);
        },
        edit);
}

} // namespace zv
