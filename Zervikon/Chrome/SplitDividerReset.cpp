/*
 * Carries split fractions both ways between their owner and the two-pane splitters. Going in, a
 * WorkspaceSplitSizing walks up its parents to a splitter, watches it and queues a placement that
 * ends in SplitDivider::set. Coming out, SplitDividerReset filters the application's mouse events,
 * remembers the splitter under a press and, once the button is up, hands the new fraction to a
 * callback. The two meet in placesFraction, which lets the filter act only on splitters that a
 * sizing widget observes. Queued calls hold a QPointer, so they do nothing once their object is
 * gone.
 */
#include "Zervikon/Chrome/SplitDividerReset.h"

#include "Platform/Timing/Scheduler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// QSplitter keeps the range of a divider and its move to itself.
struct SplitterAccess : QSplitter {
    // getRange and moveSplitter are protected, and member pointers named through the derived
    // struct reach them on a plain QSplitter. Index 1 is the divider between the two panes;
    // QSplitter's handle 0 is hidden.
    static void range(const QSplitter* s, int* min, int* max) { (s->*(&SplitterAccess::getRange))(1, min, max); }
    static void move(QSplitter* s, int position) { (s->*(&SplitterAccess::moveSplitter))(position, 1); }
};

double along(const QSplitter* s, const QSizeF& size) { return SplitDivider::isVertical(s) ? size.width() : size.height(); }

// Only a splitter whose divider a WorkspaceSplitSizing places holds a fraction of the window; the
// others (the sidebar's, for one) keep their own.
bool placesFraction(const QSplitter* split)
{
    // findChildren searches the whole subtree and so also meets the sizing widgets of splitters
    // nested in a pane; comparing observedSplitter rules those out.
    const QList<WorkspaceSplitSizing*> anchors = split->findChildren<WorkspaceSplitSizing*>();
    return std::any_of(anchors.cbegin(), anchors.cend(),
                       [split](const WorkspaceSplitSizing* a) { return a->observedSplitter() == split; });
}

} // namespace

namespace SplitDivider {

// Qt's orientation is the direction in which the panes follow each other, and the divider runs
// across it.
bool isVertical(const QSplitter* splitter) { return splitter->orientation() == Qt::Horizontal; }

double usableLength(const QSplitter* splitter) { return along(splitter, splitter->size()) - splitter->handleWidth(); }

double firstLength(const QSplitter* splitter)
{
    const QWidget* first = splitter->count() > 0 ? splitter->widget(0) : nullptr;
    return first ? along(splitter, first->size()) : 0;
}

void set(QSplitter* splitter, double position)
{
    if (!splitter || splitter->count() != 2)
        return;
    int min = 0, max = 0;
    SplitterAccess::range(splitter, &min, &max);
    // std::clamp needs its upper bound not below its lower one, so an inverted range collapses to
    // min. With a range of 355 to 645, position 200 becomes 355.
    const double clamped = std::clamp(position, double(min), double(std::max(min, max)));
    // A first pane of 400 stays put for a target of 400.4 and moves to 401 for 400.6.
    if (std::abs(firstLength(splitter) - clamped) > 0.5)
        SplitterAccess::move(splitter, int(std::lround(clamped)));
}

QSplitter* at(const QPointF& windowPos, QWidget* view)
{
    if (!view || !view->isVisible())
        return nullptr;
    const QPointF local = view->mapFrom(view->window(), windowPos);
    if (!QRectF(view->rect()).contains(local))
        return nullptr;
    // Qt lists the topmost child last, hence the reverse walk. windowPos stays in window
    // coordinates through the recursion, and each level maps it anew.
    const QObjectList& children = view->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isWidgetType())
            if (QSplitter* found = at(windowPos, static_cast<QWidget*>(*it)))
                return found;
    auto* split = qobject_cast<QSplitter*>(view);
    if (!split || split->count() != 2)
        return nullptr;
    const QRect a = split->widget(0)->geometry(), b = split->widget(1)->geometry();
    const bool vertical = isVertical(split);
    // Taking the smaller end and the larger start works whichever pane lies first, as in a
    // right-to-left layout. Panes at 0 to 400 and 405 to 1005 give 400 and 405, so the centre is
    // 402.5; a handle of 5 gives a tolerance of 3.
    const double lowMax = vertical ? std::min(a.x() + a.width(), b.x() + b.width())
                                   : std::min(a.y() + a.height(), b.y() + b.height());
    const double highMin = vertical ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
    const double centre = (lowMax + highMin) / 2;
    const double tolerance = std::max(split->handleWidth() / 2.0, 3.0);
    return std::abs((vertical ? local.x() : local.y()) - centre) <= tolerance ? split : nullptr;
}

} // namespace SplitDivider

namespace ComparisonSplit {

void setMinimumWidths(QWidget* document, QWidget* comparison, bool split)
{
    // Either pane may be null and is then skipped. Only the document's limit depends on the split.
    if (document)
        document->setMinimumWidth(split ? splitMinimumWidth : documentMinimumWidth);
    if (comparison)
        comparison->setMinimumWidth(splitMinimumWidth);
}

} // namespace ComparisonSplit

// ---- WorkspaceSplitSizing

WorkspaceSplitSizing::WorkspaceSplitSizing(double fraction, bool isVertical, QWidget* pane)
    : QWidget(pane), fraction_(fraction), vertical_(isVertical)
{
    // What counts is this widget's place in the parent chain, where findSplitter starts, and the
    // Show and ParentChange events it receives there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    schedulePlacement();
}

void WorkspaceSplitSizing::set(double fraction, bool isVertical)
{
    fraction_ = fraction;
    vertical_ = isVertical;
    schedulePlacement();
}

QSplitter* WorkspaceSplitSizing::findSplitter() const
{
    if (!window()->isVisible())
        return nullptr;
    const QWidget* child = this;
    // child trails one level behind up, so the test also asks whether the chain enters the
    // splitter through its second pane. Splitters of the other direction, or entered through the
    // first pane, are passed over.
    for (QWidget* up = parentWidget(); up; child = up, up = up->parentWidget()) {
        auto* split = qobject_cast<QSplitter*>(up);
        if (split && SplitDivider::isVertical(split) == vertical_ && split->count() == 2 && split->widget(1) == child)
            return split;
    }
    return nullptr;
}

void WorkspaceSplitSizing::schedulePlacement()
{
    QSplitter* found = findSplitter();
    // The applied values describe the old splitter, so they are dropped along with its event
    // filter.
    if (found != observed_) {
        if (observed_)
            observed_->removeEventFilter(this);
        observed_ = found;
        appliedFraction_.reset();
        appliedLength_.reset();
        if (found)
            found->installEventFilter(this);
    }
    // Several requests before the queued call share one placement, and place reads fraction_ when
    // it runs, so the last value wins.
    if (scheduled_ || !observed_)
        return;
    const int length = int(along(observed_, observed_->size()));
    // With the same fraction and length, the divider stays where it is, even if it was dragged
    // since.
    if (appliedFraction_ == fraction_ && appliedLength_ == length)
        return;
    scheduled_ = true;
    QPointer<WorkspaceSplitSizing> self(this);
    Scheduler::main().after(std::chrono::milliseconds(0), [self] {
        if (self)
            self->place();
    });
}

void WorkspaceSplitSizing::place()
{
    // Cleared ahead of the early returns, or a placement that gives up would block all later ones.
    scheduled_ = false;
    if (!observed_ || observed_->count() != 2)
        return;
    const int length = int(along(observed_, observed_->size()));
    if (length <= observed_->handleWidth())
        return;
    // These record the request, not the result: a fraction that set has to clamp is not tried
    // again until the fraction or the length changes.
    appliedFraction_ = fraction_;
    appliedLength_ = length;
    SplitDivider::set(observed_, SplitDivider::usableLength(observed_) * fraction_);
}

bool WorkspaceSplitSizing::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // A pane shown again takes its fraction again: the splitter gave its room away meanwhile.
    if (e->type() == QEvent::Show)
        appliedFraction_.reset();
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        schedulePlacement();
    return handled;
}

bool WorkspaceSplitSizing::eventFilter(QObject* watched, QEvent* e)
{
    // A resize across the splitter's direction leaves its length alone, and schedulePlacement then
    // queues nothing.
    if (watched == observed_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
        schedulePlacement();
    return QWidget::eventFilter(watched, e);
}

// ---- SplitDividerReset

SplitDividerReset::SplitDividerReset(QWidget* content) : QObject(content), content_(content)
{
    // On the application the filter sees a press whichever widget receives it, be it the handle or
    // a child beside it.
    qApp->installEventFilter(this);
}

SplitDividerReset::~SplitDividerReset() { qApp->removeEventFilter(this); }

const std::function<void(double)>& SplitDividerReset::binding(const QSplitter* splitter) const
{
    return SplitDivider::isVertical(splitter) ? comparison_ : reference_;
}

bool SplitDividerReset::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    if (!watched->isWidgetType() || !content_)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A mouse event that a widget leaves is delivered again to its parents: look at it once.
    if (mouse->timestamp() == lastTimestamp_ && int(type) == lastType_ && mouse->timestamp() != 0)
        return false;
    // The type is kept too, so a press and a release with equal timestamps both count. Timestamp 0
    // is never taken for a repeat.
    lastTimestamp_ = mouse->timestamp();
    lastType_ = int(type);
    auto* receiver = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseButtonRelease) {
        if (dragged_ && receiver->window() == dragged_->window())
            scheduleCapture();
        return false;
    }
    return handlePress(receiver, mouse);
}

bool SplitDividerReset::handlePress(QWidget* receiver, QMouseEvent* event)
{
    QWidget* window = content_->window();
    if (!content_->isVisible() || receiver->window() != window || !window->isActiveWindow() ||
        QApplication::activeModalWidget())
        return false;
    const QPointF windowPos = window->mapFromGlobal(event->globalPosition());
    if (!QRectF(content_->rect()).contains(content_->mapFrom(window, windowPos)))
        return false;
    QSplitter* split = SplitDivider::at(windowPos, content_);
    if (!split || !binding(split) || !placesFraction(split))
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The double-click's own release follows. With dragged_ empty it queues no capture, and
        // one still queued from the first click finds nothing to write.
        dragged_.clear();
        SplitDivider::set(split, SplitDivider::usableLength(split) * 0.5);
        binding(split)(0.5);
        return true; // the double-click does nothing else
    }
    // The length before the drag is kept for comparison. A capture that runs while the button is
    // still down returns early and leaves dragged_ for the release.
    dragged_ = split;
    initialLength_ = int(SplitDivider::firstLength(split));
    scheduleCapture();
    return false;
}

void SplitDividerReset::scheduleCapture()
{
    QPointer<SplitDividerReset> self(this);
    Scheduler::main().after(std::chrono::milliseconds(0), [self] {
        if (self)
            self->capture();
    });
}

void SplitDividerReset::capture()
{
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        return; // the release queues the capture again
    // Taken and cleared at once, so a drag is written at most one time even when two captures are
    // queued.
    QSplitter* split = dragged_;
    dragged_.clear();
    if (!split || !content_ || content_->window() != split->window() || split->count() != 2)
        return;
    const double length = SplitDivider::firstLength(split);
    // A click without a drag writes nothing. A drag from 400 to 450 in a usable length of 1000
    // writes 0.45.
    if (std::abs(length - initialLength_) <= 0.5)
        return;
    const double usable = SplitDivider::usableLength(split);
    if (usable > 0 && binding(split))
        binding(split)(length / usable);
}

} // namespace zv
