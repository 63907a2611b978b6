#pragma once
// Where a dragged student or question lands on a page, from the page's text boxes. All points
// and rectangles are unit page coordinates (origin top-left, y downwards).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <functional>
#include <optional>

namespace zv {

enum class AssignmentDropKind { name, question };

// Where a drop lands, possibly over several pages. Key: PageRef on scans, a page index on the
// exercise and solution PDFs.
template <class Key> struct AssignmentDropPlacement {
    Key start{};
    QMap<Key, QRectF> fragments;
    QList<Key> orderedPages; // the fragments' pages in the order they connect

    AssignmentDropPlacement() = default;
    // Without ordered pages the placement orders the start page alone.
    AssignmentDropPlacement(Key s, QMap<Key, QRectF> f, std::optional<QList<Key>> ordered = std::nullopt)
        : start(std::move(s)), fragments(std::move(f)), orderedPages(ordered ? std::move(*ordered) : QList<Key>{start})
    {
    }
    friend bool operator==(const AssignmentDropPlacement&, const AssignmentDropPlacement&) = default;
};

namespace AssignmentDropGeometry {

// One row of the exam grid: 1 cm of a 29.7 cm page.
inline constexpr double examGridRowHeight = 1 / 29.7;

// The region at a drop point: the header's name box, the (grown) nearest text box or block, or
// a default box around the point. Always inside the unit square.
QRectF region(QPointF point, const QList<QRectF>& boxes, AssignmentDropKind kind, std::optional<QRectF> header = std::nullopt);

// Phrases of a page's words (unit rectangles in text order), line by line from left to right.
QList<QRectF> textBoxes(const QList<QRectF>& words);

// The phrases of one PDF page's text layer; empty when it has none.
QList<QRectF> textBoxes(const QByteArray& pdf, int pageIndex);

// A question one grid row high and 0.16 wide around the point, kept on the page.
QRectF oneRowQuestion(QPointF point);

} // namespace AssignmentDropGeometry

// The anchor of a question drag, and the stretch of it over following or preceding pages while
// Shift is held.
template <class Key> struct AssignmentQuestionDropSizing {
    struct Anchor {
        Key page;
        QRectF region;
        double pointerY = 0;
    };
    std::optional<Anchor> previous;

    bool hasPreview() const { return previous.has_value(); }

    std::optional<AssignmentDropPlacement<Key>> update(const Key& on, double pointerY, bool shift, std::optional<QRectF> proposal,
                                                       const QList<Key>& pages, bool fullWidth,
                                                       const std::function<bool(const Key&)>& allows)
    {
        if (shift && previous) {
            const Anchor a = *previous;
            const qsizetype t = pages.indexOf(a.page);
            const qsizetype u = pages.indexOf(on);
            if (t < 0 || u < 0)
                return std::nullopt;
            const bool upwards = u < t || (u == t && pointerY < a.pointerY);
            const double e0 = upwards ? a.region.top() : a.region.bottom();
            double e = std::max(pointerY + (e0 - a.pointerY), 0.0);
            const qsizetype step = upwards ? -1 : 1;
            for (qsizetype j = t;; j += step) {
                if (!allows(pages[j]))
                    return std::nullopt;
                if (j == u)
                    break;
            }
            e = std::min(e, 1.0);
            QMap<Key, QRectF> fragments;
            QList<Key> ordered;
            for (qsizetype j = t;; j += step) {
                double top = 0, bottom = 1;
                if (upwards) {
                    top = j == u ? e : 0;
                    bottom = j == t ? a.region.bottom() : 1;
                } else if (j == t) {
                    top = a.region.top();
                    bottom = t == u ? e : 1;
                } else {
                    bottom = j == u ? e : 1;
                }
                if (bottom > top) {
                    ordered.append(pages[j]);
                    fragments.insert(pages[j], QRectF(a.region.left(), top, a.region.width(), bottom - top));
                }
                if (j == u)
                    break;
            }
            return AssignmentDropPlacement<Key>(a.page, fragments, ordered);
        }
        if (!proposal)
            return std::nullopt;
        QRectF region = *proposal;
        if (fullWidth)
            region = QRectF(0, proposal->top(), 1, proposal->height());
        previous = Anchor{on, region, pointerY};
        return AssignmentDropPlacement<Key>(on, {{on, region}}, QList<Key>{on});
    }
};

} // namespace zv
