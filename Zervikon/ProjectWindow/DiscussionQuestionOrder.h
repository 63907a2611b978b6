#pragma once
// The question order of the discussion step, its search, arrow-key stepping and progress. Pure
// functions of the questions they are given; nothing is kept between calls.
#include "Zervikon/Model/Records.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>
#include <QString>
#include <optional>

namespace zv::DiscussionQuestionOrder {

// The same questions in the order of the sort: unchanged for testOrder, a stable sort by maximum
// points (highest first) for mostPoints.
QList<Question> ordered(const QList<Question>& questions, DiscussionSort sort);
// The ordered questions whose display label holds every term of the search.
QList<Question> visible(const QList<Question>& questions, const QString& search, DiscussionSort sort);
// The number an arrow key goes to: the next (or previous) visible question in the sorted order,
// counted from the current one's place even when the search hides it; none at either end.
std::optional<QString> next(const std::optional<QString>& after, const QList<Question>& questions,
                            const QString& search, DiscussionSort sort, bool forward);
// (100, 100) once completed; else the selected question's place among the visible ones as a
// percentage below 100; (0, 100) when none is selected or it is hidden.
ProgressCounts progress(const QList<Question>& visible, const std::optional<QString>& selected, bool completed);

} // namespace zv::DiscussionQuestionOrder
