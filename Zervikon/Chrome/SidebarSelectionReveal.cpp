#include "Zervikon/Chrome/SidebarSelectionReveal.h"

#include "Platform/Accessibility/Motion.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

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
    : QObject(view), view_(view), preferences_(nullptr), clock_(clock)
{
    prepare();
}

SidebarSelectionReveal::SidebarSelectionReveal(QAbstractItemView* view, Preferences& preferences, Scheduler& clock)
    : QObject(view), view_(view), preferences_(&preferences), clock_(clock)
{
    prepare();
}

void SidebarSelectionReveal::prepare()
{
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The reveal scrolls to the current row; the view's own jump to it would come first.
    view_->setAutoScroll(false);
    frames_ = new QTimer(this);
    frames_->setInterval(8);
    frames_->setTimerType(Qt::PreciseTimer);
    connect(frames_, &QTimer::timeout, this, &SidebarSelectionReveal::frame);
    if (view_->selectionModel())
        connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { reveal(current); });
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
}

bool SidebarSelectionReveal::eventFilter(QObject* watched, QEvent* event)
{
    if (waitsForLayout_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize) && view_ &&
        (watched == view_ || watched == view_->viewport())) {
        waitsForLayout_ = false;
        reveal(selection_);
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
    if (!selection.isValid() || !view_)
        return;
    // On the next turn, once the list has laid out its rows.
    QPointer<SidebarSelectionReveal> self(this);
    pending_ = clock_.after(std::chrono::milliseconds(0), [self] {
        if (self)
            self->start();
    });
}

bool SidebarSelectionReveal::isVisible(const QModelIndex& index) const
{
    if (!view_ || !index.isValid())
        return false;
    const QRect r = view_->visualRect(index);
    return !r.isEmpty() && view_->viewport()->rect().contains(r.center());
}

int SidebarSelectionReveal::target(const QModelIndex& index) const
{
    QScrollBar* bar = view_->verticalScrollBar();
    const int current = bar->value();
    const QRect row = view_->visualRect(index);
    const int viewport = view_->viewport()->height();
    const auto clamp = [bar](int v) { return std::clamp(v, bar->minimum(), bar->maximum()); };
    // Centred in the viewport, as far as the scroll range allows.
    const int centred = clamp(current + row.center().y() - viewport / 2);
    const std::optional<int> k = rowsFromHeader_ ? rowsFromHeader_(index) : std::nullopt;
    if (!k || *k < 1)
        return centred;
    const QModelIndex header = rowsAbove(view_, index, *k);
    if (!header.isValid())
        return centred;
    const int top = current + view_->visualRect(header).top();
    // The header at the top, when the selected row still fits entirely below it.
    if (current + row.bottom() + 1 <= top + viewport)
        return clamp(top);
    return centred;
}

void SidebarSelectionReveal::start()
{
    if (!view_ || !selection_.isValid())
        return;
    // Before the list has its size a reveal would scroll by the height it lacks.
    if (!view_->isVisible() || view_->viewport()->height() <= 0) {
        waitsForLayout_ = true;
        return;
    }
    if (isVisible(selection_))
        return;
    QScrollBar* bar = view_->verticalScrollBar();
    from_ = bar->value();
    to_ = target(selection_);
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
    if (!view_) {
        frames_->stop();
        return;
    }
    QScrollBar* bar = view_->verticalScrollBar();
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
