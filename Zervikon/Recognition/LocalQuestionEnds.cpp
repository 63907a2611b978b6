// Where each located answer ends: the writing below its label in its own column, from the work
// rows of the page's text and from rows of ink, up to the next label of that column; an answer
// that still runs at the foot of the page and goes on at the top of the next gets no end.
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"

#include <algorithm>
#include <vector>

namespace zv::LocalQuestionRecognition {

namespace {

// Row 402 is the last one measured, so ink below it does not count. The limits that follow are
// fractions of the page, not grid cells.
constexpr int inkColumns = 210, inkRows = 420, lastInkRow = 402, inkDark = 150;
constexpr double plainLeftEdge = 0.07;
constexpr double bottomLimit = 0.96;
constexpr double labelGap = 0.005;
constexpr double minimumRoom = 0.015;
constexpr double firstRowReach = 0.085;
constexpr double rowGap = 0.1;
constexpr double minimumExtent = 0.006;
constexpr double pageFootLimit = 0.82;
constexpr double nextPageHead = 0.32;
constexpr double nextPageStartOffset = 0.014;
constexpr double nextPageDefault = 0.336;
constexpr double endAllowance = 0.01;
constexpr double labelClearance = 0.004;

} // namespace

// Returns the lower edges of the inked rows between `start` and `end`, in rising order and as
// fractions of the page height. An image that cannot be read or an empty range gives no rows.
QList<double> answerInkRows(const Page& page, double start, double end)
{
    const auto grid = grayscale(page.image, inkColumns, inkRows);
    if (!grid)
        return {};
    // Skips the cells right at the boundary, so that a line drawn there is less likely to count as
    // ink: a start of 0.07 gives 14 + 2 = 16.
    const int first = std::max(0, int(start * inkColumns) + 2);
    const int last = std::min(int(end * inkColumns), inkColumns);
    if (first >= last)
        return {};
    const int top = int(page.bodyTop * inkRows);
    if (top > lastInkRow)
        return {};
    const auto dark = [&](int x, int y) { return (*grid)[size_t(y) * inkColumns + size_t(x)] < inkDark; };
    std::vector<bool> rule(size_t(last - first));
    for (int x = first; x < last; ++x) {
        int count = 0;
        for (int y = top; y <= lastInkRow; ++y)
            count += dark(x, y);
        // Columns dark in more than a third of the rows are vertical rules. They are excluded
        // first, because otherwise they would add ink to each row they cross.
        rule[size_t(x - first)] = count > (lastInkRow + 1 - top) / 3;
    }
    std::vector<bool> ink(size_t(lastInkRow + 1), false);
    for (int y = top; y <= lastInkRow; ++y) {
        int count = 0;
        for (int x = first; x < last; ++x)
            count += !rule[size_t(x - first)] && dark(x, y);
        // At least four dark cells are needed, and a row dark over half the range or more is
        // rejected, as a horizontal line would be.
        ink[size_t(y)] = count > 3 && count < (last - first) / 2;
    }
    QList<double> rows;
    // A row without an inked neighbour directly above or below is dropped as a speck.
    for (int y = top; y <= lastInkRow; ++y)
        if (ink[size_t(y)] && ((y > top && ink[size_t(y - 1)]) || (y < lastInkRow && ink[size_t(y + 1)])))
            rows.append(double(y + 1) / inkRows);
    return rows;
}

// `pages` must be in reading order, as the entry after a page is taken for its continuation. A
// question missing from the result has no known end.
QMap<QString, double> answerEnds(const QList<Page>& pages, const QMap<QString, QuestionCandidate>& starts)
{
    struct Start {
        QString number;
        QRectF bounds;
    };
    QHash<PageRef, QList<Start>> byPage;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
        byPage[it->page].append(Start{it.key(), it->bounds});

    QMap<QString, double> ends;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        QList<Start> own = byPage.value(page.ref);
        if (own.isEmpty())
            continue;
        // Sorted by height, the next label of a lane can be searched from s + 1 onwards.
        std::stable_sort(own.begin(), own.end(),
                         [](const Start& a, const Start& b) { return a.bounds.center().y() < b.bounds.center().y(); });
        std::optional<double> split = page.columnSplit;
        if (!split) {
            QList<QRectF> bounds;
            for (const Start& s : own)
                bounds.append(s.bounds);
            split = QuestionColumnLayout::split(bounds);
        }
        const QList<PDFTextBox> rows = workRows(page);
        // Indexed by lane. Without a split the first list spans the whole page and the second
        // stays empty.
        const QList<double> ink[2] = {answerInkRows(page, page.margin.value_or(plainLeftEdge), split.value_or(bottomLimit)),
                                      split ? answerInkRows(page, *split, bottomLimit) : QList<double>()};
        for (qsizetype s = 0; s < own.size(); ++s) {
            const Start& start = own[s];
            const int lane = QuestionColumnLayout::lane(start.bounds, split);
            const double m = start.bounds.center().y();
            double stop = bottomLimit;
            bool lastOfLane = true;
            for (qsizetype t = s + 1; t < own.size(); ++t)
                if (QuestionColumnLayout::lane(own[t].bounds, split) == lane) {
                    stop = own[t].bounds.top() - labelGap;
                    lastOfLane = false;
                    break;
                }
            // With the next label this close there is no room for an answer between the two.
            if (stop <= m + minimumRoom)
                continue;
            QList<double> bottoms;
            for (const PDFTextBox& row : rows) {
                const double mid = row.bounds.center().y();
                if (QuestionColumnLayout::lane(row.bounds, split) == lane && mid >= m - labelGap && mid < stop)
                    bottoms.append(row.bounds.bottom());
            }
            for (const double y : ink[lane])
                if (y >= m - labelGap && y < stop)
                    bottoms.append(y);
            // Text rows and ink rows are appended separately, but the walk below needs one rising
            // sequence.
            std::sort(bottoms.begin(), bottoms.end());
            // Writing that starts too far below the label is not taken as its answer.
            if (bottoms.isEmpty() || bottoms.front() >= m + firstRowReach)
                continue;
            // Follows the writing down until a gap exceeds 0.1. Bottoms at 0.30, 0.36, 0.45 and
            // 0.60 end at 0.45, because the last step is 0.15.
            double k = bottoms.front();
            for (qsizetype b = 1; b < bottoms.size() && bottoms[b] - k <= rowGap; ++b)
                k = bottoms[b];
            if (k < m + minimumExtent)
                continue;
            // Only the last answer of a lane can run on to the next page. On the final page this
            // test does not apply.
            if (lastOfLane && i + 1 < pages.size()) {
                if (k > pageFootLimit)
                    continue;
                const Page& next = pages[i + 1];
                double head = nextPageDefault;
                const QList<Start> nextStarts = byPage.value(next.ref);
                if (!nextStarts.isEmpty()) {
                    // The highest label of the next page counts, whichever lane it is in, so the
                    // minimum is taken over the unsorted list.
                    head = nextStarts.front().bounds.top();
                    for (const Start& n : nextStarts)
                        head = std::min(head, n.bounds.top());
                    head -= nextPageStartOffset;
                }
                const double limit = std::min(head, nextPageHead);
                const QList<PDFTextBox> nextRows = workRows(next);
                // Text above the first label of the next page may belong to this answer, so no end
                // is set.
                if (std::any_of(nextRows.cbegin(), nextRows.cend(), [&](const PDFTextBox& r) {
                        const double mid = r.bounds.center().y();
                        return mid > next.bodyTop && mid < limit;
                    }))
                    continue;
            }
            // The end lies a little below the last writing and below the label itself, but `stop`
            // has the last word, so an answer does not reach into the next label.
            ends.insert(start.number, std::min(std::max(start.bounds.bottom() + labelClearance, k + endAllowance), stop));
        }
    }
    return ends;
}

} // namespace zv::LocalQuestionRecognition
