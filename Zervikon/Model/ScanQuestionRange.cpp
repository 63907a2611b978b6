/*
 * Turns a question's frame on a pupil's pages, given as rectangles, saved boundaries or an edit,
 * into a range with parts, a region per page, a start and an end. The ways of building a range all
 * finish in fromParts, which drops what does not lie on the given pages and derives the other
 * fields from what is left. A saved override either replaces the parts outright or goes through
 * legacyRegions, after which its replacement rectangles are laid on top. The order of `pages`
 * decides what is first, last and in between, and a range without parts is reported as nullopt.
 */
#include "Zervikon/Model/ScanQuestionRange.h"

#include <QSet>

namespace zv {

namespace {

// On one page the end must lie at least this far below the start.
constexpr double minimumBoundaryGap = 0.012;
// Side limits closer together than this are ignored.
constexpr double minimumSideGap = 0.04;

// NaN fails the comparison, so it is rejected as well.
bool inUnit(double v) { return v >= 0 && v <= 1; }

// Membership in a student's page list; a handful of pages as a rule, so a scan beats hashing.
class PageSet {
public:
    explicit PageSet(const QList<PageRef>& pages) : pages_(pages)
    {
        // Above 32 pages the set is filled and cannot be empty, which is how contains() knows to
        // use it; otherwise it stays empty and the list is searched.
        if (pages.size() > 32)
            set_ = QSet<PageRef>(pages.cbegin(), pages.cend());
    }
    bool contains(const PageRef& p) const { return set_.isEmpty() ? pages_.contains(p) : set_.contains(p); }

private:
    // Held by reference, so the list must outlive this object.
    const QList<PageRef>& pages_;
    QSet<PageRef> set_;
};

// One fragment per page of `pages` (in that order) that has a rectangle; a repeated page once.
QList<ScanFragment> fragmentsInPageOrder(const QMap<PageRef, QRectF>& rects, const QList<PageRef>& pages)
{
    QList<ScanFragment> fragments;
    if (rects.isEmpty())
        return fragments;
    fragments.reserve(rects.size());
    // Walking `pages` instead of the map gives the pupil's page order and leaves out rectangles on
    // pages that are not in the list.
    for (const PageRef& page : pages) {
        const auto it = rects.constFind(page);
        if (it == rects.cend())
            continue;
        const bool seen = std::any_of(fragments.cbegin(), fragments.cend(), [&](const auto& f) { return f.page == page; });
        if (!seen)
            fragments.append(ScanFragment{page, *it});
    }
    return fragments;
}

} // namespace

std::optional<ScanQuestionRange> ScanQuestionRange::fromParts(const QList<ScanFragment>& parts,
                                                              const QList<PageRef>& pages, bool proposed)
{
    const PageSet onPages(pages);
    ScanQuestionRange range;
    // Share the caller's list while every part is kept as it is.
    bool unchanged = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const ScanFragment& part = parts[i];
        std::optional<ScanFragment> kept;
        if (onPages.contains(part.page))
            kept = part.clippedToPage();
        // Exact comparison: even a tiny cut by clippedToPage makes the part count as changed.
        const bool same = kept && kept->bounds.x() == part.bounds.x() && kept->bounds.y() == part.bounds.y() &&
                          kept->bounds.width() == part.bounds.width() && kept->bounds.height() == part.bounds.height();
        if (unchanged && same)
            continue;
        // The first part that was cut or dropped ends the sharing. The parts before it were all
        // kept as they are, so they are copied in one go: if part 2 of 0 to 3 is dropped, 0 and 1
        // are copied here and 3 is appended in a later pass.
        if (unchanged) {
            unchanged = false;
            range.parts.reserve(parts.size());
            range.parts.append(parts.mid(0, i));
        }
        if (kept)
            range.parts.append(*kept);
    }
    if (unchanged)
        range.parts = parts;
    if (range.parts.isEmpty())
        return std::nullopt;

    // The pages with a region are the pages of the kept parts (few, as a rule).
    auto hasRegion = [&](const PageRef& page) {
        return std::any_of(range.parts.cbegin(), range.parts.cend(), [&](const ScanFragment& f) { return f.page == page; });
    };
    // The parts may come in any page order, so the first and last page are looked up by walking
    // `pages` from both ends.
    const PageRef* first = nullptr;
    const PageRef* last = nullptr;
    for (const PageRef& page : pages)
        if (hasRegion(page)) {
            first = &page;
            break;
        }
    if (!first)
        return std::nullopt;
    for (auto it = pages.crbegin(); it != pages.crend(); ++it)
        if (hasRegion(*it)) {
            last = &*it;
            break;
        }
    range.regions = questionRegions(range.parts);
    range.start = QuestionBoundaryPosition{*first, range.regions.value(*first).top(), std::nullopt};
    range.end = QuestionBoundaryPosition{*last, range.regions.value(*last).bottom(), std::nullopt};
    // Runs parallel to range.parts: entry i is the page of part i, and a page with two parts
    // occurs twice.
    range.fragmentPages.reserve(range.parts.size());
    for (const auto& part : range.parts)
        range.fragmentPages.append(part.page);
    range.proposed = proposed;
    return range;
}

bool ScanQuestionRange::keepsAPart(const QList<ScanFragment>& parts, const QList<PageRef>& pages)
{
    // The same test that fromParts applies to each part, but it stops at the first one that
    // survives and builds no range.
    const PageSet onPages(pages);
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&](const ScanFragment& part) { return onPages.contains(part.page) && part.clippedToPage(); });
}

std::optional<ScanQuestionRange> ScanQuestionRange::fromRegions(const QMap<PageRef, QRectF>& regions,
                                                                const QList<PageRef>& pages, bool proposed)
{
    return fromParts(fragmentsInPageOrder(regions, pages), pages, proposed);
}

std::optional<ScanQuestionRange> ScanQuestionRange::fromSavedBoundaries(const QuestionBoundaryOverride& override,
                                                                        const QList<PageRef>& pages)
{
    if (!override.start || !override.end)
        return std::nullopt;
    const double t = override.start->y, u = override.end->y;
    if (!inUnit(t) || !inUnit(u))
        return std::nullopt;
    const qsizetype S = pages.indexOf(override.start->page);
    const qsizetype E = pages.indexOf(override.end->page);
    if (S < 0 || E < 0 || E < S)
        return std::nullopt;
    // On one page, 0.50 to 0.51 is refused and 0.50 to 0.52 is accepted. Across pages the gap does
    // not matter.
    if (S == E && u - t < minimumBoundaryGap)
        return std::nullopt;

    // A start at 0.7 on the first page and an end at 0.2 on the third give 0.7 to 1, the full
    // second page and 0 to 0.2. A start at 1 or an end at 0 would leave a rectangle without
    // height, so that page gets none.
    QMap<PageRef, QRectF> rects;
    if (S == E) {
        rects.insert(pages[S], QRectF(0, t, 1, u - t));
    } else {
        // Later pages of the walk win when a page occurs twice between start and end.
        if (t != 1)
            rects.insert(pages[S], QRectF(0, t, 1, 1 - t));
        for (qsizetype i = S + 1; i < E; ++i)
            rects.insert(pages[i], QRectF(0, 0, 1, 1));
        if (u != 0)
            rects.insert(pages[E], QRectF(0, 0, 1, u));
    }
    const auto base = fromParts(fragmentsInPageOrder(rects, pages), pages, false);
    if (!base)
        return std::nullopt;
    // The base covers the full page width; this step brings in the override's sides, replacement
    // rectangles or parts.
    return base->adjusting(override, pages);
}

std::optional<ScanQuestionRange> ScanQuestionRange::adjusting(const QuestionBoundaryOverride& override,
                                                              const QList<PageRef>& pages) const
{
    if (override.parts)
        return fromParts(*override.parts, pages, proposed);

    // Boundaries that legacyRegions refuses leave the current regions in place, and the
    // replacement rectangles below still apply.
    QMap<PageRef, QRectF> merged = legacyRegions(override, pages).value_or(regions);
    if (override.fragments && !override.fragments->isEmpty()) {
        // Going through fromParts first clips the replacements and drops unusable ones, so these
        // cannot overwrite a good region. A replacement takes the place of its page's whole
        // region, or adds one where there was none.
        if (const auto replacements = fromParts(fragmentsInPageOrder(*override.fragments, pages), pages, false))
            for (auto it = replacements->regions.cbegin(); it != replacements->regions.cend(); ++it)
                merged.insert(it.key(), it.value());
    }
    return fromParts(fragmentsInPageOrder(merged, pages), pages, proposed);
}

std::optional<ScanQuestionRange> ScanQuestionRange::applying(const QuestionFragmentEdit& edit,
                                                             const QList<PageRef>& pages) const
{
    const auto changed = applyFragmentEdit(edit, parts, pages);
    if (!changed)
        return std::nullopt;
    // Rebuilding from the changed parts keeps regions, start and end in agreement with them.
    return fromParts(*changed, pages, proposed);
}

std::optional<QMap<PageRef, QRectF>> ScanQuestionRange::legacyRegions(const QuestionBoundaryOverride& override,
                                                                     const QList<PageRef>& pages) const
{
    const bool hasSides = override.sides && !override.sides->isEmpty();
    if (!override.start && !override.end && !hasSides)
        return regions;

    // A boundary missing from the override falls back to this range's own, so one end can be moved
    // alone.
    const QuestionBoundaryPosition startBoundary = override.start.value_or(start);
    const QuestionBoundaryPosition endBoundary = override.end.value_or(end);
    const double W = startBoundary.y, X = endBoundary.y;
    const qsizetype S = pages.indexOf(startBoundary.page);
    const qsizetype E = pages.indexOf(endBoundary.page);
    if (!inUnit(W) || !inUnit(X) || S < 0 || E < 0 || E < S || (S == E && X - W < minimumBoundaryGap))
        return std::nullopt;

    QMap<PageRef, QRectF> result;
    for (qsizetype i = S; i <= E; ++i) {
        const PageRef& page = pages[i];
        const auto regionIt = regions.constFind(page);
        const std::optional<QRectF> R = regionIt == regions.cend() ? std::nullopt : std::optional(*regionIt);

        // Top edge of the page's new rectangle. If the old range ran from 0.4 to 0.9 on page 1 and
        // only the start moves, to 0.8 on page 0, then page 0 gets 0.8 to 1 and page 1 gets 0 to
        // 0.9.
        double m;
        if (i == S)
            m = W;
        else if (!R || page == start.page)
            m = 0; // the old first page now continues from the top
        else
            m = R->top();

        // Bottom edge. A page whose span would have no height is skipped, and the walk goes on
        // with the other pages.
        double o;
        if (i == E) {
            if (!(X > m))
                continue;
            o = X;
        } else if (page == end.page || !R) {
            if (!(m < 1))
                continue;
            o = 1; // the old last page, or a page without a region, now runs to the bottom
        } else {
            o = R->bottom();
            if (!(m < o))
                continue;
        }

        double left = R ? R->left() : 0, right = R ? R->right() : 1;
        if (hasSides) {
            const QuestionSideBounds side = override.sides->value(page);
            const double l = side.left.value_or(left), r = side.right.value_or(right);
            // Both sides are taken or neither is. A left of 0.50 with a right of 0.52 is too
            // narrow, so the page keeps the edges it had.
            if (inUnit(l) && inUnit(r) && r - l >= minimumSideGap) {
                left = l;
                right = r;
            }
        }
        result.insert(page, QRectF(left, m, right - left, o - m));
    }
    return result;
}

std::optional<QuestionBoundaryOverride> QuestionBoundaryOverride::retainingPages(const QSet<PageRef>& pages) const
{
    // In the parts form the result carries only the parts; boundaries, sides and rectangles are
    // not copied.
    if (parts) {
        QList<ScanFragment> kept;
        for (const auto& part : *parts)
            if (pages.contains(part.page))
                kept.append(part);
        if (kept.isEmpty())
            return std::nullopt;
        QuestionBoundaryOverride result;
        result.parts = std::move(kept);
        return result;
    }
    QuestionBoundaryOverride result;
    if (start && pages.contains(start->page))
        result.start = start;
    if (end && pages.contains(end->page))
        result.end = end;
    if (sides) {
        // A map that was present stays present, even when none of its pages remain.
        result.sides.emplace();
        for (auto it = sides->cbegin(); it != sides->cend(); ++it)
            if (pages.contains(it.key()))
                result.sides->insert(it.key(), it.value());
    }
    if (fragments) {
        result.fragments.emplace();
        for (auto it = fragments->cbegin(); it != fragments->cend(); ++it)
            if (pages.contains(it.key()))
                result.fragments->insert(it.key(), it.value());
    }
    // Emptied maps count as nothing here, so an override that has only those left is dropped
    // altogether.
    const bool empty = !result.start && !result.end && (!result.sides || result.sides->isEmpty()) &&
                       (!result.fragments || result.fragments->isEmpty());
    if (empty)
        return std::nullopt;
    return result;
}

} // namespace zv
