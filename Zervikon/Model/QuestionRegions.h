#pragma once
// Question regions as lists of fragments, and how a drag on a fragment's guide edits them.
#include "Platform/Json/FunctionRef.h"
#include "Zervikon/Model/Records.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <variant>

namespace zv {

// The edges of a fragment: start (top, where the answer begins), end (bottom), left, right.
enum class QuestionBoundaryEdge { start, end, left, right };

// Side edges are dragged sideways.
inline bool isHorizontal(QuestionBoundaryEdge edge)
{
    return edge == QuestionBoundaryEdge::left || edge == QuestionBoundaryEdge::right;
}

// The bounding box of two rectangles, both taken standardized.
inline QRectF unitedRect(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized(), q = b.normalized();
    const double left = std::min(p.left(), q.left()), top = std::min(p.top(), q.top());
    const double right = std::max(p.right(), q.right()), bottom = std::max(p.bottom(), q.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

// One rectangle per page: the union of that page's fragments.
template <class Page> QMap<Page, QRectF> questionRegions(const QList<QuestionFragment<Page>>& fragments)
{
    QMap<Page, QRectF> regions;
    for (const auto& f : fragments) {
        auto it = regions.find(f.page);
        if (it == regions.end())
            regions.insert(f.page, f.bounds.normalized());
        else
            *it = unitedRect(*it, f.bounds);
    }
    return regions;
}

// --- Edits of one fragment --------------------------------------------------------------------

// Drag one edge of the fragment to `position` (which may lie on another page for start and end).
struct FragmentResize {
    QuestionBoundaryEdge edge = QuestionBoundaryEdge::start;
    PageRef source;
    QuestionBoundaryPosition position;
    std::optional<qint64> partIndex;
    friend bool operator==(const FragmentResize&, const FragmentResize&) = default;
};

// Move the fragment to a new top-left corner, on `destination` (absent: its own page).
struct FragmentMove {
    PageRef page;
    QPointF origin;
    std::optional<qint64> partIndex;
    std::optional<PageRef> destination;
    friend bool operator==(const FragmentMove& a, const FragmentMove& b)
    {
        return a.page == b.page && exactlyEqual(a.origin, b.origin) && a.partIndex == b.partIndex &&
               a.destination == b.destination;
    }
};

// Make the fragment span the whole page width.
struct FragmentResetWidth {
    PageRef page;
    std::optional<qint64> partIndex;
    friend bool operator==(const FragmentResetWidth&, const FragmentResetWidth&) = default;
};

using QuestionFragmentEdit = std::variant<FragmentResize, FragmentMove, FragmentResetWidth>;

// What the pointer grabbed on a guide: one of the four edges, or the whole fragment.
struct QuestionGuideHandle {
    enum class Kind { resize, move };
    Kind kind = Kind::move;
    QuestionBoundaryEdge edge = QuestionBoundaryEdge::start; // for resize

    static QuestionGuideHandle resize(QuestionBoundaryEdge e) { return {Kind::resize, e}; }
    static QuestionGuideHandle move() { return {Kind::move, QuestionBoundaryEdge::start}; }

    // Turns a drag into an edit. `at`: where the grabbed edge (or, for a move, the top-left
    // corner) should be, in view coordinates; `pointer`: the raw pointer, whose y picks the page of
    // a move; `from`: the grabbed fragment's page; `through`: the pages on show, in display order;
    // `frameForPage`: a page's frame in view coordinates, none when not laid out.
    std::optional<QuestionFragmentEdit> edit(QPointF at, std::optional<QPointF> pointer, const PageRef& from,
                                             const QList<PageRef>& through,
                                             FunctionRef<std::optional<QRectF>(const PageRef&)> frameForPage,
                                             std::optional<qint64> partIndex) const;

    friend bool operator==(const QuestionGuideHandle& a, const QuestionGuideHandle& b)
    {
        return a.kind == b.kind && (a.kind == Kind::move || a.edge == b.edge);
    }
};

// The part an edit addresses: the first part on `page` without `selected`, else `selected` when it
// is a valid index of a part on `page`.
std::optional<qsizetype> fragmentIndex(const QList<ScanFragment>& parts, const PageRef& page,
                                       std::optional<qint64> selected);

// The edit rules: `parts` of a question on a student's `pages` after `edit`; none when the edit
// does not apply.
std::optional<QList<ScanFragment>> applyFragmentEdit(const QuestionFragmentEdit& edit, const QList<ScanFragment>& parts,
                                                     const QList<PageRef>& pages);

} // namespace zv
