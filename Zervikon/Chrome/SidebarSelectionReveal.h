#pragma once
// Keeps a sidebar's selected row in view: when the selection changes, a row whose centre is not in
// the viewport is scrolled to the middle, or just below its header row (a scan set above its
// pages) where both fit; the scroll takes a quarter of a second unless motion is reduced, and
// stops where the teacher scrolls meanwhile. A row already in view never moves the list. A reveal
// asked for before the list is shown with its size waits for it. The list is an item view, or a
// scroll area whose rows are widgets.
#include "Platform/Timing/Scheduler.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

class QAbstractItemView;
class QAbstractScrollArea;
class QScrollArea;
class QTimer;

namespace zv {
class Preferences;

class SidebarSelectionReveal : public QObject {
    Q_OBJECT
public:
    // Follows the view's current index; scrolls the view by pixels and in place of the view's own
    // scrolling to its current index. Without preferences, the standard ones say whether motion
    // is reduced.
    SidebarSelectionReveal(QAbstractItemView* view, Preferences& preferences, Scheduler& clock = Scheduler::main());
    explicit SidebarSelectionReveal(QAbstractItemView* view, Scheduler& clock = Scheduler::main());
    // Rows that are widgets of the scroll area's widget, revealed with reveal(QWidget*).
    explicit SidebarSelectionReveal(QScrollArea* area, Scheduler& clock = Scheduler::main());
    ~SidebarSelectionReveal() override;

    // For a row that belongs to a header row above it: how many rows below that header it lies
    // (1 = directly below); none for ordinary rows.
    void setRowsFromHeader(std::function<std::optional<int>(const QModelIndex&)> rowsFromHeader);
    // The selection changed (also called for the view's current index); an invalid index does
    // nothing. Cancels a reveal of another row still running; one of the same row goes on.
    void reveal(const QModelIndex& selection);
    // The same for a row widget of a scroll area; none does nothing.
    void reveal(QWidget* row);

    // The row's centre lies inside the viewport.
    bool isVisible(const QModelIndex& index) const;
    // The scroll position that reveals the row.
    int target(const QModelIndex& index) const;
    // A reveal is due, waits for the list's size or is scrolling.
    bool isRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare();
    void request();
    void start();
    void frame();
    void stop();
    // The selected row and its header row in viewport coordinates; none without a selection.
    std::optional<QRect> selectedRect() const;
    std::optional<QRect> headerRect() const;
    bool isVisible(const QRect& row) const;
    int target(const QRect& row, const std::optional<QRect>& header) const;

    QPointer<QAbstractScrollArea> area_;
    QPointer<QAbstractItemView> view_; // none for a scroll area of row widgets
    // The objects the filter watches, by address only: they send their last events from
    // ~QWidget, when they are no longer what the pointers above say.
    const QObject* watchedArea_ = nullptr;
    const QObject* watchedViewport_ = nullptr;
    bool watchesItemView_ = false;
    Preferences* preferences_;
    Scheduler& clock_;
    std::function<std::optional<int>(const QModelIndex&)> rowsFromHeader_;
    QPersistentModelIndex selection_;
    QPointer<QWidget> selectedRow_;
    ScheduledCall pending_;
    QTimer* frames_;
    int from_ = 0;
    int to_ = 0;
    int last_ = 0;
    // The reveal waits for the list to be shown with its size.
    bool waitsForLayout_ = false;
    // The view is taking the focus and may make its first row current.
    bool focusPick_ = false;
    std::chrono::milliseconds start_{0};
};

} // namespace zv
