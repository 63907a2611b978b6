/*
 * Converts between page fractions and overlay coordinates and applies drags to logical pages. A
 * press goes through hit, which names the grabbed part; dragged then turns that part and the
 * movement into a changed copy of the snapshot, and replacePage writes such a copy into a variant.
 * The functions share no state, so hit and dragged must get the size at which the page is drawn,
 * or presses and frames drift apart.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditing.h"

#include <algorithm>
#include <cmath>

namespace zv::ExamPaperTemplateEditing {

QRectF viewRect(const QRectF& unit, QSizeF size)
{
    return {unit.x() * size.width(), unit.y() * size.height(), unit.width() * size.width(), unit.height() * size.height()};
}

QLineF guideLine(double guideX, QSizeF size)
{
    const double x = guideX * size.width();
    return {x, size.height() * guideTop, x, size.height() * guideBottom};
}

QPointF titleOrigin(const QRectF& frame) { return {frame.left(), std::max(frame.top() - titleLift, 0.0)}; }

QRectF handleSquare(const QRectF& frame)
{
    return {frame.right() - handleReach, frame.bottom() - handleReach, 2 * handleReach, 2 * handleReach};
}

namespace {
// Closed containment: a point on the edge counts as inside.
bool holds(const QRectF& r, QPointF p) { return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom(); }
} // namespace

std::optional<Target> hit(const ExamPaperLogicalPage& page, QSizeF size, QPointF point)
{
    // The negated comparisons also turn away a NaN size, which a plain "<= 0" test would let
    // through.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    for (const ExamPaperField field : allExamPaperFields) {
        const std::optional<QRectF>& unit = page.fields[field];
        if (!unit)
            continue;
        const QRectF r = viewRect(*unit, size);
        // The handle square reaches 9 inside the corner and so overlaps the grown frame; tested
        // second, it would lose those presses to a move.
        if (holds(handleSquare(r), point))
            return Target::frame(field, true);
        if (holds(r.adjusted(-frameReach, -frameReach, frameReach, frameReach), point))
            return Target::frame(field, false);
    }
    // Tested after every frame, so a frame lying across the guide wins the press.
    if (std::abs(point.x() - page.scoreGuideX * size.width()) <= guideReach)
        return Target::guide();
    return std::nullopt;
}

ExamPaperLogicalPage dragged(const ExamPaperLogicalPage& snapshot, const Target& target, QPointF delta, QSizeF size)
{
    // The floor of 1 avoids division by zero; a movement of 30 on a page 600 wide gives 0.05.
    const double dx = delta.x() / std::max(size.width(), 1.0);
    const double dy = delta.y() / std::max(size.height(), 1.0);
    ExamPaperLogicalPage page = snapshot;
    if (target.kind == Target::Kind::guide) {
        page.scoreGuideX = std::min(std::max(snapshot.scoreGuideX + dx, minimumGuideX), maximumGuideX);
        return page;
    }
    const std::optional<QRectF>& from = snapshot.fields[target.field];
    if (!from)
        return page;
    const QRectF b = *from;
    QRectF r = b;
    if (target.resize) {
        // The page edge is applied last and beats the least size: with the left at 0.99 the width
        // becomes 0.01, not 0.02.
        r.setWidth(std::min(std::max(b.width() + dx, minimumWidth), 1 - b.left()));
        r.setHeight(std::min(std::max(b.height() + dy, minimumHeight), 1 - b.top()));
    } else {
        // Only the position is clamped, so the size survives: left 0.6, width 0.3 and dx 0.2 stop
        // at left 0.7.
        r.moveLeft(std::min(std::max(b.left() + dx, 0.0), 1 - b.width()));
        r.moveTop(std::min(std::max(b.top() + dy, 0.0), 1 - b.height()));
    }
    page.fields[target.field] = r;
    return page;
}

std::optional<ExamPaperLogicalPage> logicalPage(const ProjectExamPaper& paper, qint64 pageIndex)
{
    for (const ExamPaperLogicalPage& page : paper.manifest.logicalPages)
        if (page.pageIndex == pageIndex)
            return page;
    return std::nullopt;
}

bool replacePage(ProjectExamPaper& paper, qint64 pageIndex, const ExamPaperLogicalPage& page)
{
    for (ExamPaperLogicalPage& stored : paper.manifest.logicalPages)
        if (stored.pageIndex == pageIndex) {
            stored = page;
            return true;
        }
    return false;
}

} // namespace zv::ExamPaperTemplateEditing
