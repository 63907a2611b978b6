// Tick numbering: creation orders of ticks (glyph marks that add a point) and the numbers
// derived from them.
#include "Zervikon/Model/Student.h"

#include <algorithm>
#include <limits>

namespace zv {

namespace {

constexpr quint64 maxOrder = std::numeric_limits<quint64>::max();

bool isTick(const ErrorMark& mark)
{
    return mark.drawsCorrectionGlyph() && mark.kindOnPaper() == CorrectionMarkKind::addition;
}

bool hasTick(const QList<ErrorMark>& marks, const QString& question)
{
    return std::any_of(marks.cbegin(), marks.cend(),
                       [&](const ErrorMark& m) { return m.questionID == question && isTick(m); });
}

// Orders that cannot be numbered: a missing order, order 0, or an order used twice.
bool hasUnusableOrder(const QList<const ErrorMark*>& ticks)
{
    QSet<quint64> seen;
    seen.reserve(ticks.size());
    for (const ErrorMark* tick : ticks) {
        if (!tick->creationOrder || *tick->creationOrder == 0)
            return true;
        // Two ticks with the same order have no defined sequence, so the sort in curlNumbers()
        // could number them either way.
        if (seen.contains(*tick->creationOrder))
            return true;
        seen.insert(*tick->creationOrder);
    }
    return false;
}

} // namespace

// Can be run repeatedly: without new ticks a second run leaves the same state. It can set the
// legacy block but never lifts it; that is left to recordCurlRemoval(). A question without ticks
// returns early and gets no state.
void Student::migrateCurlOrdering(const QString& question)
{
    QList<const ErrorMark*> ticks;
    for (const ErrorMark& mark : marks)
        if (mark.questionID == question && isTick(mark))
            ticks.append(&mark);
    if (ticks.isEmpty())
        return;

    CurlOrderState state = curlOrderStates ? curlOrderStates->value(question) : CurlOrderState{};
    if (hasUnusableOrder(ticks))
        state.legacyBlocked = true;

    // Usable orders count even when the question is blocked. Orders 4, none and 7 set the block
    // and raise nextOrdinal to at least 8. A stored 12 stays 12, since the value is never lowered
    // here, not even after the tick with the highest order is gone.
    std::optional<quint64> highest;
    for (const ErrorMark* tick : ticks)
        if (tick->creationOrder)
            highest = std::max(highest.value_or(0), *tick->creationOrder);
    if (highest) {
        // Adding 1 to the largest value would wrap round to 0, which hasUnusableOrder() rejects,
        // so the counter stays at the maximum.
        if (*highest == maxOrder)
            state.nextOrdinal = maxOrder;
        else
            state.nextOrdinal = std::max(state.nextOrdinal, *highest + 1);
    }

    if (!curlOrderStates)
        curlOrderStates.emplace();
    curlOrderStates->insert(question, state);
}

void Student::migrateCurlOrdering()
{
    QSet<QString> questions;
    for (const ErrorMark& mark : marks)
        if (isTick(mark))
            questions.insert(mark.questionID);
    for (const QString& question : questions)
        migrateCurlOrdering(question);
}

// Has to run after the marks are removed, because a tick still in the list keeps the block. Only
// the block is lifted; nextOrdinal stays, so the count of creation orders does not start again.
void Student::recordCurlRemoval(const QString& question)
{
    if (hasTick(marks, question) || !curlOrderStates)
        return;
    const auto it = curlOrderStates->find(question);
    if (it != curlOrderStates->end() && it->legacyBlocked)
        it->legacyBlocked = false;
}

// Works in two passes: the first groups the ticks by question and notes where each id first
// occurs, the second sorts each group and hands out numbers. The pointers refer to elements of
// marks, which this method does not change.
QHash<QUuid, qint64> Student::curlNumbers(const QHash<QString, qint64>& maximumsByQuestion) const
{
    struct FirstOccurrence {
        QString question;
        bool tick = false;
    };
    QHash<QUuid, FirstOccurrence> first;
    QList<QString> questionOrder;
    QHash<QString, QList<const ErrorMark*>> ticksByQuestion;
    for (const ErrorMark& mark : marks) {
        const bool tick = isTick(mark);
        // Marks that are not ticks are recorded too, so a tick that shares its id with an earlier
        // mark of another kind gets no number.
        if (!first.contains(mark.id))
            first.insert(mark.id, {mark.questionID, tick});
        if (!tick)
            continue;
        auto it = ticksByQuestion.find(mark.questionID);
        if (it == ticksByQuestion.end()) {
            questionOrder.append(mark.questionID);
            it = ticksByQuestion.insert(mark.questionID, {});
        }
        it->append(&mark);
    }

    QHash<QUuid, qint64> numbers;
    for (const QString& question : questionOrder) {
        if (curlOrderStates) {
            const auto state = curlOrderStates->constFind(question);
            if (state != curlOrderStates->constEnd() && state->legacyBlocked)
                continue;
        }
        QList<const ErrorMark*> ticks = ticksByQuestion.value(question);
        // Tested again here because the stored state may not have been brought up to date. It also
        // guarantees that each tick has an order, which the comparison below reads without a
        // check.
        if (hasUnusableOrder(ticks))
            continue;
        std::sort(ticks.begin(), ticks.end(),
                  [](const ErrorMark* a, const ErrorMark* b) { return *a->creationOrder < *b->creationOrder; });
        // With a maximum of 3, ticks with orders 10, 20, 35 and 40 get 1, 2 and 3, and the fourth
        // ends the loop. A question without an entry has no limit.
        const auto limit = maximumsByQuestion.constFind(question);
        qint64 number = 0;
        for (const ErrorMark* tick : ticks) {
            ++number;
            if (limit != maximumsByQuestion.constEnd() && number > *limit)
                break;
            const FirstOccurrence& origin = first[tick->id];
            // A tick whose id belongs elsewhere, or was numbered already, keeps its rank but no number.
            if (origin.question != question || !origin.tick || numbers.contains(tick->id))
                continue;
            numbers.insert(tick->id, number);
        }
    }
    return numbers;
}

} // namespace zv
