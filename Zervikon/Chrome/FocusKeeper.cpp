#include "Zervikon/Chrome/FocusKeeper.h"

#include "Zervikon/Chrome/TextEntry.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>

namespace zv {

namespace {

// Whether `object`, any receiver of the application's events, is a widget. Asked through its meta
// object: Qt WebEngine's items are built without run-time type information, which the sanitizer's
// vptr check of Qt's inline QObject functions cannot tell from a bad object.
bool isWidget(const QObject* object)
{
    return object->metaObject()->inherits(&QWidget::staticMetaObject);
}

// A focus change the teacher asked for, not one that gives the focus back or follows a window.
bool isDeliberate(Qt::FocusReason reason, bool tab)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: return true;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason: return tab;
    default: return false;
    }
}

bool isShown(const QWidget* w) { return w && w->isVisible() && w->window()->isVisible(); }

// The window `widget` belongs to as the teacher sees it: a popup, dialog, sheet or tool window (the
// Info panel) counts with the window it was opened from. None for a popup or modal window that
// belongs to no window.
QWidget* homeOf(const QWidget* widget)
{
    QWidget* top = widget ? widget->window() : nullptr;
    while (top) {
        const Qt::WindowType type = top->windowType();
        const bool transient = type == Qt::Popup || top->windowModality() != Qt::NonModal;
        if (!transient && type != Qt::Tool && type != Qt::ToolTip && type != Qt::Sheet && type != Qt::Drawer &&
            type != Qt::Dialog)
            return top;
        if (!top->parentWidget())
            return transient ? nullptr : top;
        top = top->parentWidget()->window();
    }
    return nullptr;
}

// Whether two widgets are in the same window; one that belongs to none goes with any.
bool sameHome(const QWidget* a, const QWidget* b)
{
    const QWidget* ha = homeOf(a);
    const QWidget* hb = homeOf(b);
    return !ha || !hb || ha == hb;
}

// The top-level widget of a receiver that is a window.
QWidget* windowWidget(QObject* receiver)
{
    if (!receiver->metaObject()->inherits(&QWindow::staticMetaObject))
        return nullptr;
    const auto* window = static_cast<const QWindow*>(receiver);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// The widget a press addressed to a window is for: the one under the pointer.
QWidget* pressedWidget(QObject* watched, QEvent* event)
{
    if (isWidget(watched))
        return static_cast<QWidget*>(watched);
    if (event->type() != QEvent::MouseButtonPress)
        return nullptr;
    QWidget* top = windowWidget(watched);
    QWidget* hit = top ? top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) : nullptr;
    return hit ? hit : top;
}

} // namespace

FocusKeeper& FocusKeeper::shared()
{
    static QPointer<FocusKeeper> keeper;
    if (!keeper)
        keeper = new FocusKeeper;
    return *keeper;
}

FocusKeeper::FocusKeeper() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && !isTransient(now)) {
            settled_ = now;
            if (TextEntry::isTextEntry(now)) {
                caret_ = now;
                caretLeft_ = 0;
            }
        }
        if (now && now == pending_)
            pending_ = nullptr;
        if (now)
            for (Leaving& l : leaving_)
                if (l.entry == now)
                    l.entry = nullptr; // back in it
        if (active_)
            scheduleReview();
    });
}

void FocusKeeper::markPopover(QWidget* widget)
{
    FocusKeeper& keeper = shared();
    keeper.popovers_.removeAll(nullptr);
    if (widget && !keeper.popovers_.contains(widget))
        keeper.popovers_ << widget;
}

bool FocusKeeper::inPopover(const QWidget* widget) const
{
    for (const QPointer<QWidget>& popover : popovers_)
        if (popover && (popover == widget || popover->isAncestorOf(widget)))
            return true;
    return false;
}

bool FocusKeeper::isTransient(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (qobject_cast<const QMenuBar*>(widget))
        return true;
    const QWidget* window = widget->window();
    return window->windowType() == Qt::Popup || window->windowModality() != Qt::NonModal || inPopover(widget);
}

bool FocusKeeper::holdsNow() const
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    for (const QPointer<QWidget>& popover : popovers_)
        if (isShown(popover))
            return true;
    // The menu bar's keyboard mode, while a title is highlighted.
    const auto* bar = qobject_cast<const QMenuBar*>(QApplication::focusWidget());
    return bar && bar->activeAction();
}

bool FocusKeeper::holds(const QWidget* entry) const { return entry && ((active_ && target_ == entry) || pending_ == entry); }

void FocusKeeper::input(QEvent* event, QObject* watched)
{
    // A key press or press reaches the filter once for its window, then for each widget it
    // propagates to, as copies with the same time.
    const auto* e = static_cast<const QInputEvent*>(event);
    if (event->type() == lastInputType_ && e->timestamp() == lastInputTime_)
        return;
    lastInputType_ = event->type();
    lastInputTime_ = e->timestamp();
    ++inputs_;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        handlingTab_ = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        return;
    }
    handlingTab_ = false;
    // The press that took the focus from an entry has ended, if its release was not seen.
    if (!leaving_.isEmpty()) {
        for (Leaving& l : leaving_)
            l.released = true;
        scheduleLeavingReview();
    }
    // Keys typed meanwhile go on in the field; a press ends the guard.
    ++presses_;
    guard_ = nullptr;
    // The first copy of a press is addressed to its window: the widget is the one under the pointer.
    QWidget* w = pressedWidget(watched, event);
    if (pending_ && w != pending_)
        pending_ = nullptr;
    if (!w || isTransient(w))
        return;
    // A press into another window is done with the field; one into a tool window of the field's
    // (but on a text entry) moves on from it, even when that window keeps the focus it had; in the
    // field's own window the field's loss of the focus says so.
    enter(w->window());
    if (!active_ && caret_ && !caretLeft_ && w->window() != caret_->window() && !TextEntry::isTextEntry(w))
        caretLeft_ = inputs_;
}

void FocusKeeper::enter(const QWidget* window)
{
    const QWidget* home = homeOf(window);
    if (!home)
        return;
    const auto elsewhere = [home](const QPointer<QWidget>& w) { return w && homeOf(w) && homeOf(w) != home; };
    if (elsewhere(caret_))
        caret_ = nullptr;
    if (elsewhere(target_))
        target_ = nullptr;
    if (elsewhere(pending_))
        pending_ = nullptr;
    if (elsewhere(guard_))
        guard_ = nullptr;
}

void FocusKeeper::begin(const QWidget* holder)
{
    if (active_)
        return;
    active_ = true;
    holderWindow_ = holder ? holder->window() : nullptr;
    // The window system's answer to the press that opened it (its window becoming active) is due.
    answerDue_ = holderWindow_ && !holderWindow_->isActiveWindow();
    // A popup of no window belongs to the active one.
    holderHome_ = homeOf(holder);
    if (!holderHome_)
        holderHome_ = homeOf(QApplication::activeWindow());
    chosen_ = nullptr;
    // The field counts when it is in the window of what holds the focus, and the caret is in it or
    // left it for what holds the focus now (the press that opened it, a tool window of its window
    // that became active on the way).
    const bool home = caret_ && (!holderHome_ || !homeOf(caret_) || homeOf(caret_) == holderHome_);
    target_ = home && (caret_ == QApplication::focusWidget() || !caretLeft_ || caretLeft_ == inputs_) ? caret_ : nullptr;
    before_ = settled_;
}

void FocusKeeper::scheduleReview()
{
    if (std::exchange(reviewQueued_, true))
        return;
    QMetaObject::invokeMethod(this, [this] { review(); }, Qt::QueuedConnection);
}

void FocusKeeper::review()
{
    reviewQueued_ = false;
    if (active_ && !holdsNow())
        giveBack();
    given_ = nullptr;
}

void FocusKeeper::giveBack()
{
    active_ = false;
    const QPointer<QWidget> target = std::exchange(target_, nullptr);
    const QPointer<QWidget> before = std::exchange(before_, nullptr);
    const QPointer<QWidget> chosen = std::exchange(chosen_, nullptr);
    QWidget* focus = QApplication::focusWidget();
    // The teacher went to another window meanwhile: its focus is left alone.
    QWidget* active = QApplication::activeWindow();
    const bool stayed = !active || !target || sameHome(active, target);
    if (chosen && chosen == focus) {
        // The teacher went into another field meanwhile.
    } else if (stayed && isShown(target) && target->isEnabled()) {
        // The window of what held the focus may still become active (the window system's answer
        // to the press that opened it): the field's window takes it back once.
        if (holderWindow_ && holderWindow_ != target->window() && answerDue_) {
            guard_ = target;
            guardWindow_ = holderWindow_;
            guardPresses_ = presses_;
        }
        if (focus != target) {
            returning_ = target;
            if (!target->window()->isActiveWindow()) {
                pending_ = target;
                target->window()->activateWindow();
            }
            target->setFocus(Qt::PopupFocusReason);
            returning_ = nullptr;
            given_ = target;
        }
    } else if (focus && (qobject_cast<QMenuBar*>(focus) || (inPopover(focus) && !focus->isVisible()))) {
        // Without a field before, the menu bar (or a closed popover) gives the focus back to the
        // widget that had it, or to none: the window's keys act again.
        if (isShown(before) && before != focus && before->window() == focus->window() && before->isEnabled() &&
            before->focusPolicy() != Qt::NoFocus)
            before->setFocus(Qt::MenuBarFocusReason);
        else
            focus->clearFocus();
    }
    Q_EMIT released();
    if (!leaving_.isEmpty())
        scheduleLeavingReview();
}

void FocusKeeper::whenLeft(QWidget* entry, Qt::FocusReason reason, std::function<void()> finish)
{
    if (!entry || !finish)
        return;
    leaving_.removeIf([entry](const Leaving& l) { return !l.entry || l.entry == entry; });
    // Its window went to the background: the focus comes back with it.
    if (reason == Qt::ActiveWindowFocusReason)
        return;
    leaving_.append({entry, std::move(finish), buttons_ == Qt::NoButton});
    scheduleLeavingReview();
}

namespace {

class LeaveWatch final : public QObject {
public:
    LeaveWatch(QWidget* entry, std::function<void()> finish) : QObject(entry), entry_(entry), finish_(std::move(finish))
    {
        entry->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == entry_ && event->type() == QEvent::FocusOut)
            FocusKeeper::shared().whenLeft(entry_, static_cast<QFocusEvent*>(event)->reason(), finish_);
        return false;
    }

private:
    QWidget* entry_;
    std::function<void()> finish_;
};

} // namespace

void FocusKeeper::onLeft(QWidget* entry, std::function<void()> finish)
{
    if (entry && finish)
        new LeaveWatch(entry, std::move(finish));
}

void FocusKeeper::scheduleLeavingReview()
{
    if (std::exchange(leavingReviewQueued_, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        leavingReviewQueued_ = false;
        reviewLeaving();
    }, Qt::QueuedConnection);
}

void FocusKeeper::reviewLeaving()
{
    QList<std::function<void()>> finished;
    QList<Leaving> waiting;
    for (Leaving& l : leaving_) {
        if (!l.entry)
            continue;
        // The press that took the focus is still down, or what holds the focus gives it back.
        if (!l.released || holds(l.entry))
            waiting << std::move(l);
        // Back in it, or still its window's focus (shown again with the window), or left.
        else if (!l.entry->hasFocus() && l.entry->window()->focusWidget() != l.entry)
            finished << std::move(l.finish);
    }
    leaving_ = std::move(waiting);
    for (const std::function<void()>& finish : finished)
        finish();
}

void FocusKeeper::leaveMenuBar(QMenuBar* bar)
{
    if (!bar || QApplication::focusWidget() != bar || QApplication::activePopupWidget())
        return;
    begin(bar);
    giveBack();
    given_ = nullptr;
}

QWidget* FocusKeeper::keyDestination(QObject* receiver)
{
    auto* to = isWidget(receiver) ? static_cast<QWidget*>(receiver) : nullptr;
    QWidget* into = nullptr;
    // A key the window system still sends to a popup that has closed (its grab outlived it).
    QWidget* popup = to ? to->window() : windowWidget(receiver);
    const bool closedPopup = popup && popup->windowType() == Qt::Popup && !popup->isVisible() &&
                             !QApplication::activePopupWidget();
    if (active_ && !holdsNow()) {
        giveBack();
        // The key was on its way to the widget that had the focus before it came back.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus == given_ && to != focus && !focus->isAncestorOf(to))
            into = focus;
        given_ = nullptr;
    }
    if (!into && pending_) {
        // The field's window is not active yet: the key goes to the field all the same.
        // The key sent on to it, or passed on from it to its parents.
        if (to && to->window() == pending_->window())
            return nullptr;
        if (!isShown(pending_) || pending_->window()->isActiveWindow() || (to && !sameHome(to, pending_)))
            pending_ = nullptr;
        else
            into = pending_;
    }
    if (!into && closedPopup) {
        // Where the focus is now, in the active window.
        QWidget* active = QApplication::activeWindow();
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus->window() == popup || (active && !sameHome(focus, active))))
            focus = nullptr;
        into = focus ? focus : active;
        if (into == popup)
            into = nullptr;
    }
    return into;
}

bool FocusKeeper::redirectKey(QObject* receiver, QKeyEvent* event)
{
    QWidget* into = keyDestination(receiver);
    if (!into)
        return false;
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(into, copy.get());
    return true;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!leaving_.isEmpty())
            reviewLeaving();
        input(event, watched);
        if (active_)
            scheduleReview();
        return redirectKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride: {
        // Shortcuts see the field that gets the focus back, or takes the key meanwhile: a key it
        // takes ("-" typed in it) is no shortcut.
        QWidget* into = keyDestination(watched);
        if (!into)
            return false;
        const std::unique_ptr<QEvent> copy(event->clone());
        copy->ignore();
        QCoreApplication::sendEvent(into, copy.get());
        if (!copy->isAccepted())
            return false;
        event->accept();
        return true;
    }
    case QEvent::KeyRelease: handlingTab_ = false; break;
    case QEvent::MouseButtonPress:
        buttons_ = static_cast<QMouseEvent*>(event)->buttons();
        input(event, watched);
        if (active_)
            scheduleReview();
        break;
    case QEvent::MouseButtonRelease:
        buttons_ = static_cast<QMouseEvent*>(event)->buttons();
        if (active_)
            scheduleReview();
        if (buttons_ == Qt::NoButton && !leaving_.isEmpty()) {
            for (Leaving& l : leaving_)
                l.released = true;
            scheduleLeavingReview();
        }
        break;
    case QEvent::WindowActivate:
        if (active_ && watched == holderWindow_)
            answerDue_ = false;
        if (isWidget(watched) && static_cast<QWidget*>(watched)->isWindow() && !isTransient(static_cast<QWidget*>(watched)))
            enter(static_cast<QWidget*>(watched));
        break;
    case QEvent::FocusIn: {
        if (!isWidget(watched))
            break;
        auto* w = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (qobject_cast<QMenuBar*>(w) || inPopover(w))
            begin(w);
        else if (active_ && w != target_ && TextEntry::isTextEntry(w) && !isTransient(w) && isDeliberate(reason, handlingTab_))
            chosen_ = w;
        break;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == guard_ && reason == Qt::ActiveWindowFocusReason && presses_ == guardPresses_ && !active_) {
            // Keys typed before it is back go to the field.
            const QPointer<QWidget> field = std::exchange(guard_, nullptr);
            pending_ = field;
            QMetaObject::invokeMethod(this, [this, field, window = guardWindow_] {
                if (isShown(field) && window && QApplication::activeWindow() == window && !active_ && presses_ == guardPresses_) {
                    pending_ = field;
                    field->setFocus(Qt::PopupFocusReason);
                    field->window()->activateWindow();
                } else if (pending_ == field) {
                    pending_ = nullptr;
                }
            }, Qt::QueuedConnection);
            break;
        }
        if (!isWidget(watched) || watched != caret_ || active_)
            break;
        if (isDeliberate(reason, true) && !caretLeft_)
            caretLeft_ = inputs_;
        break;
    }
    case QEvent::Show: {
        if (!isWidget(watched))
            break;
        auto* w = static_cast<QWidget*>(watched);
        if ((w->isWindow() && (w->windowType() == Qt::Popup || w->windowModality() != Qt::NonModal)) || popovers_.contains(w))
            begin(w->isWindow() && w->parentWidget() ? w->parentWidget() : w);
        break;
    }
    case QEvent::Hide:
        if (active_ && isWidget(watched) &&
            (static_cast<QWidget*>(watched)->isWindow() || popovers_.contains(static_cast<QWidget*>(watched))))
            scheduleReview();
        break;
    default: break;
    }
    return false;
}

} // namespace zv
