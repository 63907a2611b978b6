#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"

#include <algorithm>

namespace zv::DiscussionQuestionOrder {

// Stand-in until the discussion step is built: the label contains the search text; most points
// first for mostPoints.
QList<Question> visible(const QList<Question>& questions, const QString& search, DiscussionSort sort)
{
    QList<Question> out;
    const QString needle = search.trimmed();
    for (const Question& q : questions)
        if (needle.isEmpty() || q.displayLabel().contains(needle, Qt::CaseInsensitive))
            out.append(q);
    if (sort == DiscussionSort::mostPoints)
        std::stable_sort(out.begin(), out.end(), [](const Question& a, const Question& b) { return a.maxPoints > b.maxPoints; });
    return out;
}

} // namespace zv::DiscussionQuestionOrder
