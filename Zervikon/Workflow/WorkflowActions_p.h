#pragma once
// Internal helpers of the workflow actions.
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QMetaObject>
#include <QThreadPool>
#include <cmath>
#include <memory>
#include <stop_token>

namespace zv {

struct WorkflowActions::Pending {
    QThreadPool pool;
    // The stops of running imports, requested when the window goes.
    QList<std::shared_ptr<std::stop_source>> stops;
    Pending() { pool.setMaxThreadCount(2); }
};

namespace WorkflowInternal {

// Runs `f` on the UI thread by the receiver's event loop; dropped when the receiver is gone.
template <class F> void onUIThread(QObject* receiver, F f)
{
    QMetaObject::invokeMethod(receiver, std::move(f), Qt::QueuedConnection);
}

inline qsizetype indexOfStudent(const Project& project, const QUuid& id)
{
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == id)
            return i;
    return -1;
}

} // namespace WorkflowInternal
} // namespace zv
