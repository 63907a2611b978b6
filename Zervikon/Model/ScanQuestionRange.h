#pragma once
// A question's region on one student's scan pages, derived on demand and never stored.
#include "Zervikon/Model/QuestionRegions.h"
#include "Zervikon/Model/Records.h"

#include <QList>
#include <QMap>
#include <optional>

namespace zv {

struct ScanQuestionRange {
    QList<ScanFragment> parts;      // usable fragments in the given order, clipped to their page
    QMap<PageRef, QRectF> regions;  // per page, the union of its parts
    QList<PageRef> fragmentPages;   // the page of each part, in the order of parts
    QuestionBoundaryPosition start; // first page (in page order) with a region, at its top
    QuestionBoundaryPosition end;   // last page with a region, at its bottom
    bool proposed = false;          // built from recognised markers rather than the teacher's links

    // The parts on `pages` that survive clipping; none when nothing is left.
    static std::optional<ScanQuestionRange> fromParts(const QList<ScanFragment>& parts, const QList<PageRef>& pages,
                                                      bool proposed = false);
    // Whether fromParts gives a range: a part on `pages` survives clipping.
    static bool keepsAPart(const QList<ScanFragment>& parts, const QList<PageRef>& pages);
    // One fragment per page of `pages` that has a rectangle.
    static std::optional<ScanQuestionRange> fromRegions(const QMap<PageRef, QRectF>& regions,
                                                        const QList<PageRef>& pages, bool proposed = false);
    // Full-width rectangles between a legacy override's start and end, then adjusted by it.
    static std::optional<ScanQuestionRange> fromSavedBoundaries(const QuestionBoundaryOverride& override,
                                                                const QList<PageRef>& pages);

    // This range changed by a stored override.
    std::optional<ScanQuestionRange> adjusting(const QuestionBoundaryOverride& override,
                                               const QList<PageRef>& pages) const;
    // This range after a guide edit.
    std::optional<ScanQuestionRange> applying(const QuestionFragmentEdit& edit, const QList<PageRef>& pages) const;
    // The regions a legacy override's boundaries and side limits give this range.
    std::optional<QMap<PageRef, QRectF>> legacyRegions(const QuestionBoundaryOverride& override,
                                                       const QList<PageRef>& pages) const;

    friend bool operator==(const ScanQuestionRange& a, const ScanQuestionRange& b)
    {
        return a.parts == b.parts && exactlyEqual(a.regions, b.regions) && a.fragmentPages == b.fragmentPages &&
               a.start == b.start && a.end == b.end && a.proposed == b.proposed;
    }
};

} // namespace zv
