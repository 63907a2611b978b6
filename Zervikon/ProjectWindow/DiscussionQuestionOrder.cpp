/*
 * Sorts, filters and steps through questions by chaining its functions: visible filters what
 * ordered returns, and next takes the full row order from ordered and the reachable rows from
 * visible. Both get the same sort, so a row's place and its visibility match. progress expects a
 * list that is already filtered and sorted, because it reads the position straight from it.
 */
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"

#include "Zervikon/Chrome/SidebarRowOrder.h"
#include "Zervikon/Grading/SidebarSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zv::DiscussionQuestionOrder {

QList<Question> ordered(const QList<Question>& questions, DiscussionSort sort)
{
    if (sort == DiscussionSort::testOrder)
        return questions;
    QList<qsizetype> order(questions.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Ties fall back to the original index, which makes the result of std::sort stable: points 5,
    // 10, 5 give the indices 1, 0, 2.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto pa = questions.at(a).maxPoints;
        const auto pb = questions.at(b).maxPoints;
        return pa != pb ? pa > pb : a < b;
    });
    QList<Question> out;
    out.reserve(questions.size());
    for (const qsizetype i : order)
        out.append(questions.at(i));
    return out;
}

QList<Question> visible(const QList<Question>& questions, const QString& search, DiscussionSort sort)
{
    const SidebarSearch terms(search);
    QList<Question> out;
    for (const Question& q : ordered(questions, sort))
        if (terms.matches(q.displayLabel(), false))
            out.append(q);
    return out;
}

std::optional<QString> next(const std::optional<QString>& after, const QList<Question>& questions,
                            const QString& search, DiscussionSort sort, bool forward)
{
    // Hidden questions stay in this list, so a selected question that the search filters out still
    // has a place to step from.
    QList<QString> order;
    for (const Question& q : ordered(questions, sort))
        order.append(q.number);
    QSet<QString> shown;
    for (const Question& q : visible(questions, search, sort))
        shown.insert(q.number);
    return nextVisibleSidebarRow(after, order, shown, forward);
}

ProgressCounts progress(const QList<Question>& visible, const std::optional<QString>& selected, bool completed)
{
    if (completed)
        return {100, 100};
    if (!selected || visible.isEmpty())
        return {0, 100};
    const auto it = std::find_if(visible.cbegin(), visible.cend(), [&](const Question& q) { return q.number == *selected; });
    if (it == visible.cend())
        return {0, 100};
    // Place 2 of 3 gives floor(66.67) = 66. The last place would give 100 and is clamped to 99,
    // which leaves 100 for a completed discussion.
    const double position = double(it - visible.cbegin()) + 1;
    const double percent = std::floor(position / double(visible.size()) * 100.0);
    return {qint64(std::clamp(percent, 0.0, 99.0)), 100};
}

} // namespace zv::DiscussionQuestionOrder
