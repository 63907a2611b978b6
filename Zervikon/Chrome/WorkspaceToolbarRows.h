#pragma once
// The rows of a toolbar's step controls: a step change appends a row for the new step and retires
// the old one, which keeps its width as clear space until it is released 0.3 s after the last
// change, so the neighbouring toolbar items do not move while the controls are exchanged.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Model/WorkStep.h"

#include <QList>
#include <QUuid>
#include <chrono>
#include <functional>

namespace zv {

struct WorkspaceToolbarRow {
    QUuid id;
    WorkStep step;
    // The last width above 0 the row's controls had while visible.
    double retainedWidth = 0;
};

class WorkspaceToolbarRows {
public:
    static constexpr std::chrono::milliseconds releaseDelay{300};

    // `changed` is called after every change of the rows.
    WorkspaceToolbarRows(WorkStep step, Scheduler& scheduler, std::function<void()> changed = {});
    ~WorkspaceToolbarRows();
    WorkspaceToolbarRows(const WorkspaceToolbarRows&) = delete;
    WorkspaceToolbarRows& operator=(const WorkspaceToolbarRows&) = delete;

    // Oldest first; the last row is the visible one.
    const QList<WorkspaceToolbarRow>& rows() const { return rows_; }
    const WorkspaceToolbarRow& visibleRow() const { return rows_.last(); }
    bool hasPendingRelease() const { return release_.isPending(); }

    // The step shown by the toolbar changed.
    void stepChanged(WorkStep step, bool reduceMotion);
    // Reduce motion was turned on: retired rows go at once.
    void reduceMotionTurnedOn();
    // Comes on screen showing `step` (a fresh row when the last row shows another step).
    void shown(WorkStep step);
    void hidden();
    // The visible row's controls measured this width.
    void measuredVisibleWidth(double width);
    // The width the group takes: the widest of its rows.
    double width(double visibleWidth) const;

private:
    void replaceRow(WorkStep step, bool reduceMotion);
    void discardRetired(const WorkspaceToolbarRow& keep);

    Scheduler& scheduler_;
    std::function<void()> changed_;
    QList<WorkspaceToolbarRow> rows_;
    ScheduledCall release_;
};

} // namespace zv
