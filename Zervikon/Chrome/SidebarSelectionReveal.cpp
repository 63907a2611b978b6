#include "Zervikon/Chrome/SidebarSelectionReveal.h"

#include "Platform/Accessibility/Motion.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {

namespace {
constexpr double revealSeconds = 0.25;

// The row `steps` rows above `index` in display order.
QModelIndex rowsAbove(const QAbstractItemView* view, QModelIndex index, int steps)
{
    if (auto* tree = qobject_cast<const QTreeView*>(view)) {
        for (int i = 0; i < steps && index.isValid(); ++i)
            index = tree->indexAbove(index);
        return index;
    }
    return index.row() - steps >= 0 ? index.siblingAtRow(index.row() - steps) : QModelIndex();
}
} // namespace

SidebarSelectionReveal::SidebarSelectionReveal(QAbstractItemView* view, Scheduler& clock)
    : QObject(view), area_(view), view_(view), preferences_(nullptr), clock_(clock)
{
    prepare();
}

SidebarSelectionReveal::SidebarSelectionReveal(QAbstractItemView* view, Preferences& preferences, Scheduler& clock)
    : QObject(view), area_(view), view_(view), preferences_(&preferences), clock_(clock)
{
    prepare();
}

SidebarSelectionReveal::SidebarSelectionReveal(QScrollArea* area, Scheduler& clock)
    : QObject(area), area_(area), preferences_(nullptr), clock_(clock)
{
    prepare();
}

void SidebarSelectionReveal::prepare()
{
    frames_ = new QTimer(this);
    frames_->setInterval(8);
    frames_->setTimerType(Qt::PreciseTimer);
    connect(frames_, &QTimer::timeout, this, &SidebarSelectionReveal::frame);
    watchedArea_ = area_.data();
    watchedViewport_ = area_->viewport();
    watchesItemView_ = view_;
    area_->installEventFilter(this);
    area_->viewport()->installEventFilter(this);
    if (!view_)
        return;
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The reveal scrolls to the current row; the view's own jump to it would come first.
    view_->setAutoScroll(false);
    if (view_->selectionModel())
        connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current, const QModelIndex& previous) {
                    // The first row the view makes current as it takes the focus (back from a
                    // menu, say) is no selection: the view itself does not scroll to it either.
                    if (std::exchange(focusPick_, false) && !previous.isValid())
                        return;
                    reveal(current);
                });
}

bool SidebarSelectionReveal::eventFilter(QObject* watched, QEvent* event)
{
    // A view without a current row that takes the focus other than by a click makes its first row
    // current while it handles the focus event, right after this filter.
    focusPick_ = watchesItemView_ && watched == watchedArea_ && event->type() == QEvent::FocusIn && view_ &&
                 static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason && !view_->currentIndex().isValid();
    if (waitsForLayout_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize) &&
        (watched == watchedArea_ || watched == watchedViewport_)) {
        waitsForLayout_ = false;
        request();
    }
    return QObject::eventFilter(watched, event);
}

SidebarSelectionReveal::~SidebarSelectionReveal() { pending_.cancel(); }

void SidebarSelectionReveal::setRowsFromHeader(std::function<std::optional<int>(const QModelIndex&)> rowsFromHeader)
{
    rowsFromHeader_ = std::move(rowsFromHeader);
}

bool SidebarSelectionReveal::isRunning() const { return pending_.isPending() || frames_->isActive() || waitsForLayout_; }

void SidebarSelectionReveal::stop()
{
    pending_.cancel();
    frames_->stop();
    waitsForLayout_ = false;
}

void SidebarSelectionReveal::reveal(const QModelIndex& selection)
{
    // The same row again while its reveal is under way: that reveal goes on.
    if (selection.isValid() && selection_ == selection && isRunning())
        return;
    stop();
    selection_ = selection;
    if (selection.isValid() && view_)
        request();
}

void SidebarSelectionReveal::reveal(QWidget* row)
{
    if (row && selectedRow_ == row && isRunning())
        return;
    stop();
    selectedRow_ = row;
    if (row)
        request();
}

void SidebarSelectionReveal::request()
{
    // On the next turn, once the list has laid out its rows.
    QPointer<SidebarSelectionReveal> self(this);
    pending_ = clock_.after(std::chrono::milliseconds(0), [self] {
        if (self)
            self->start();
    });
}

std::optional<QRect> SidebarSelectionReveal::selectedRect() const
{
    if (!area_)
        return std::nullopt;
    if (view_)
        return selection_.isValid() ? std::optional(view_->visualRect(selection_)) : std::nullopt;
    if (!selectedRow_)
        return std::nullopt;
    return QRect(selectedRow_->mapTo(area_->viewport(), QPoint(0, 0)), selectedRow_->size());
}

std::optional<QRect> SidebarSelectionReveal::headerRect() const
{
    if (!view_ || !selection_.isValid() || !rowsFromHeader_)
        return std::nullopt;
    const std::optional<int> k = rowsFromHeader_(selection_);
    if (!k || *k < 1)
        return std::nullopt;
    const QModelIndex header = rowsAbove(view_, selection_, *k);
    return header.isValid() ? std::optional(view_->visualRect(header)) : std::nullopt;
}

bool SidebarSelectionReveal::isVisible(const QRect& row) const
{
    return !row.isEmpty() && area_->viewport()->rect().contains(row.center());
}

bool SidebarSelectionReveal::isVisible(const QModelIndex& index) const
{
    return view_ && index.isValid() && isVisible(view_->visualRect(index));
}

int SidebarSelectionReveal::target(const QRect& row, const std::optional<QRect>& header) const
{
    QScrollBar* bar = area_->verticalScrollBar();
    const int current = bar->value();
    const int viewport = area_->viewport()->height();
    const auto clamp = [bar](int v) { return std::clamp(v, bar->minimum(), bar->maximum()); };
    // Centred in the viewport, as far as the scroll range allows.
    const int centred = clamp(current + row.center().y() - viewport / 2);
    if (!header)
        return centred;
    const int top = current + header->top();
    // The header at the top, when the selected row still fits entirely below it.
    if (current + row.bottom() + 1 <= top + viewport)
        return clamp(top);
    return centred;
}

int SidebarSelectionReveal::target(const QModelIndex& index) const
{
    if (!view_ || !index.isValid())
        return area_ ? area_->verticalScrollBar()->value() : 0;
    std::optional<QRect> header;
    if (const std::optional<int> k = rowsFromHeader_ ? rowsFromHeader_(index) : std::nullopt; k && *k >= 1)
        if (const QModelIndex above = rowsAbove(view_, index, *k); above.isValid())
            header = view_->visualRect(above);
    return target(view_->visualRect(index), header);
}

void SidebarSelectionReveal::start()
{
    const std::optional<QRect> row = selectedRect();
    if (!row)
        return;
    // Before the list has its size a reveal would scroll by the height it lacks.
    if (!area_->isVisible() || area_->viewport()->height() <= 0) {
        waitsForLayout_ = true;
        return;
    }
    if (isVisible(*row))
        return;
    QScrollBar* bar = area_->verticalScrollBar();
    from_ = bar->value();
    to_ = target(*row, headerRect());
    if ((preferences_ ? Motion::reducesMotion(*preferences_) : Motion::reducesMotion()) || to_ == from_) {
        bar->setValue(to_);
        return;
    }
    last_ = from_;
    start_ = clock_.now();
    frames_->start();
}

void SidebarSelectionReveal::frame()
{
    if (!area_) {
        frames_->stop();
        return;
    }
    QScrollBar* bar = area_->verticalScrollBar();
    // Someone else scrolled: the list stays where they left it.
    if (bar->value() != last_) {
        frames_->stop();
        return;
    }
    const double p = std::min(double((clock_.now() - start_).count()) / 1000.0 / revealSeconds, 1.0);
    const double e = p * p * (3 - 2 * p);
    bar->setValue(int(std::lround(from_ + (to_ - from_) * e)));
    last_ = bar->value();
    if (p >= 1)
        frames_->stop();
}

} // namespace zv
