#pragma once
// The question order of the discussion step and its progress.
#include "Zervikon/Model/Records.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>
#include <QString>
#include <optional>

namespace zv::DiscussionQuestionOrder {

// The questions the discussion sidebar shows, in its order.
QList<Question> visible(const QList<Question>& questions, const QString& search, DiscussionSort sort);
// (100, 100) once completed; else the selected question's place among the visible ones as a
// percentage below 100; (0, 100) when none is selected or it is hidden.
ProgressCounts progress(const QList<Question>& visible, const std::optional<QString>& selected, bool completed);

} // namespace zv::DiscussionQuestionOrder
