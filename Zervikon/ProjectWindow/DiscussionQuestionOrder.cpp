#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"

#include <algorithm>

namespace zv::DiscussionQuestionOrder {

ProgressCounts progress(const QList<Question>& visible, const std::optional<QString>& selected, bool completed)
{
    if (completed)
        return {100, 100};
    if (!selected)
        return {0, 100};
    const auto it = std::find_if(visible.cbegin(), visible.cend(), [&](const Question& q) { return q.number == *selected; });
    if (it == visible.cend())
        return {0, 100};
    const qint64 position = qint64(it - visible.cbegin()) + 1;
    return {std::clamp<qint64>(position * 100 / visible.size(), 0, 99), 100};
}

} // namespace zv::DiscussionQuestionOrder
