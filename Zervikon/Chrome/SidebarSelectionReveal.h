#pragma once
// Keeps a sidebar's selected row in view: when the selection changes, a row whose centre is not in
// the viewport is scrolled to the middle, or just below its header row (a scan set above its
// pages) where both fit; the scroll takes a quarter of a second unless motion is reduced, and
// stops where the teacher scrolls meanwhile. A row already in view never moves the list.
#include "Platform/Timing/Scheduler.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractItemView;
class QTimer;

namespace zv {
class Preferences;

class SidebarSelectionReveal : public QObject {
    Q_OBJECT
public:
    // Follows the view's current index; scrolls the view by pixels and in place of the view's own
    // scrolling to its current index.
    SidebarSelectionReveal(QAbstractItemView* view, Preferences& preferences, Scheduler& clock = Scheduler::main());
    ~SidebarSelectionReveal() override;

    // For a row that belongs to a header row above it: how many rows below that header it lies
    // (1 = directly below); none for ordinary rows.
    void setRowsFromHeader(std::function<std::optional<int>(const QModelIndex&)> rowsFromHeader);
    // The selection changed (also called for the view's current index); an invalid index does
    // nothing. Cancels a reveal still running.
    void reveal(const QModelIndex& selection);

    // The row's centre lies inside the viewport.
    bool isVisible(const QModelIndex& index) const;
    // The scroll position that reveals the row.
    int target(const QModelIndex& index) const;
    bool isRunning() const;

private:
    void start();
    void frame();
    void stop();

    QPointer<QAbstractItemView> view_;
    Preferences& preferences_;
    Scheduler& clock_;
    std::function<std::optional<int>(const QModelIndex&)> rowsFromHeader_;
    QPersistentModelIndex selection_;
    ScheduledCall pending_;
    QTimer* frames_;
    int from_ = 0;
    int to_ = 0;
    int last_ = 0;
    std::chrono::milliseconds start_{0};
};

} // namespace zv
