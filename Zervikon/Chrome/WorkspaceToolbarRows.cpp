/*
 * Keeps a list that is never empty and whose last row is the visible one. Changes append or
 * replace rows, and one delayed call, restarted by each step change, drops the retired ones.
 */
#include "Zervikon/Chrome/WorkspaceToolbarRows.h"

#include <algorithm>

namespace zv {

WorkspaceToolbarRows::WorkspaceToolbarRows(WorkStep step, Scheduler& scheduler, std::function<void()> changed)
    : scheduler_(scheduler), changed_(std::move(changed))
{
    rows_.append({QUuid::createUuid(), step, 0});
}

WorkspaceToolbarRows::~WorkspaceToolbarRows() { release_.cancel(); }

void WorkspaceToolbarRows::discardRetired(const WorkspaceToolbarRow& keep)
{
    // `keep` may refer to a row inside rows_; the braces copy it before the old list goes.
    rows_ = {keep};
    if (changed_)
        changed_();
}

void WorkspaceToolbarRows::replaceRow(WorkStep step, bool reduceMotion)
{
    // Restarts the delay: changes at 0 and 200 ms release at 500 ms.
    release_.cancel();
    release_ = {};
    const WorkspaceToolbarRow row{QUuid::createUuid(), step, 0};
    if (reduceMotion) {
        discardRetired(row);
        return;
    }
    rows_.append(row);
    if (changed_)
        changed_();
    const QUuid id = row.id;
    release_ = scheduler_.after(releaseDelay, [this, id] {
        release_ = {};
        if (rows_.last().id == id)
            discardRetired(rows_.last());
    });
}

void WorkspaceToolbarRows::stepChanged(WorkStep step, bool reduceMotion) { replaceRow(step, reduceMotion); }

void WorkspaceToolbarRows::reduceMotionTurnedOn() { replaceRow(rows_.last().step, true); }

void WorkspaceToolbarRows::shown(WorkStep step)
{
    if (rows_.last().step == step)
        return;
    release_.cancel();
    release_ = {};
    discardRetired({QUuid::createUuid(), step, 0});
}

void WorkspaceToolbarRows::hidden()
{
    release_.cancel();
    release_ = {};
    if (rows_.size() > 1)
        discardRetired(rows_.last());
}

void WorkspaceToolbarRows::measuredVisibleWidth(double width)
{
    // Ignoring 0 preserves the last real width for when the row retires.
    if (width > 0)
        rows_.last().retainedWidth = width;
}

double WorkspaceToolbarRows::width(double visibleWidth) const
{
    double w = std::max(visibleWidth, 0.0);
    // Leaves out the visible row, whose live width is passed in: retired 180 and visible 120 give
    // 180.
    for (qsizetype i = 0; i + 1 < rows_.size(); ++i)
        w = std::max(w, rows_.at(i).retainedWidth);
    return w;
}

} // namespace zv
