/*
 * Builds one thread pool on first use and never deletes it.
 */
#include "Platform/Tasks/WorkPool.h"

#include <QThread>
#include <QThreadPool>

namespace zv::WorkPool {

QThreadPool& shared()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("zervikon-work"));
        // At least two threads, even where the ideal count is 1.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

} // namespace zv::WorkPool
