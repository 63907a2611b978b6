/*
 * Hands out orders per student and question from a mutex-guarded table that lives as long as the
 * process, so undoing a change to a record does not turn it back.
 */
#include "Zervikon/Grading/CurlOrderAllocator.h"

#include <limits>

namespace zv {

CurlOrderAllocator& CurlOrderAllocator::shared()
{
    static CurlOrderAllocator allocator;
    return allocator;
}

QString CurlOrderAllocator::key(const QUuid& student, const QString& question)
{
    return student.toString(QUuid::WithoutBraces).toUpper() + u':' + question;
}

std::optional<quint64> CurlOrderAllocator::allocate(const QUuid& student, const QString& question, quint64 floor)
{
    const QString k = key(student, question);
    const std::lock_guard guard(lock_);
    const quint64 current = next_.value(k, 1);
    // With floor 4 and a stored 7 the order is 7, and 8 is stored next.
    const quint64 order = std::max(floor, current);
    if (order == std::numeric_limits<quint64>::max())
        return std::nullopt;
    next_.insert(k, order + 1);
    return order;
}

} // namespace zv
