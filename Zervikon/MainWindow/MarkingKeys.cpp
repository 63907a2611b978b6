#include "Zervikon/MainWindow/MarkingKeys.h"

#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/Chrome/TextEntry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace zv {

MarkingKeys::MarkingKeys(QWidget* view, Handler handle) : QObject(view), view_(view), handle_(std::move(handle))
{
    FocusKeeper::shared();
    qApp->installEventFilter(this);
    installed_ = true;
}

MarkingKeys::~MarkingKeys() { invalidate(); }

void MarkingKeys::invalidate()
{
    if (installed_ && qApp)
        qApp->removeEventFilter(this);
    installed_ = false;
    handle_ = nullptr;
}

bool MarkingKeys::isOwnActiveWindow(const QWidget* receiver) const
{
    if (!view_ || !receiver || !view_->isVisible())
        return false;
    QWidget* window = view_->window();
    return receiver->window() == window && QApplication::activeWindow() == window;
}

MarkingKeyContext MarkingKeys::context(const QWidget* receiver) const
{
    MarkingKeyContext c;
    c.ownWindowIsActive = isOwnActiveWindow(receiver);
    c.modalWindow = QApplication::activeModalWidget() != nullptr;
    // The menu bar's keyboard navigation (Alt) counts as an open menu while a title is highlighted:
    // its letters are no commands. A menu bar left with the focus after it is no menu.
    const auto* bar = qobject_cast<const QMenuBar*>(QApplication::focusWidget());
    c.popupOpen = QApplication::activePopupWidget() != nullptr || (bar && bar->activeAction());
    if (view_) {
        const QWidget* window = view_->window();
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top != window && top->isVisible() && top->windowModality() == Qt::WindowModal && top->parentWidget() &&
                top->parentWidget()->window() == window)
                c.hasSheet = true;
    }
    c.textEntryFocused = TextEntry::isTextEntry(QApplication::focusWidget());
    c.hasHandler = bool(handle_);
    return c;
}

bool MarkingKeys::isMenuOfOwnBar(const QMenu* menu) const
{
    if (!menu || !view_ || !view_->isVisible())
        return false;
    for (const QMenuBar* bar : view_->window()->findChildren<QMenuBar*>())
        if (bar->window() == view_->window() && bar->actions().contains(menu->menuAction()))
            return true;
    return false;
}

void MarkingKeys::endFieldEditingIfNeeded(QWidget* receiver) const
{
    QWidget* focus = QApplication::focusWidget();
    if (!TextEntry::isField(focus) || focus->window() != receiver->window())
        return;
    // A press into a text control keeps the editing, and so does one on the menu bar, which is
    // no part of the window's content: its menus still see the field being edited.
    for (const QWidget* w = receiver; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (TextEntry::isTextEntry(w) || qobject_cast<const QMenuBar*>(w))
            return;
    focus->clearFocus();
}

bool MarkingKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);

    if (type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Only the first receiver, the widget under the pointer, not the parents it propagates to.
        QWidget* window = receiver->window();
        QWidget* hit = window->childAt(window->mapFromGlobal(mouse->globalPosition().toPoint()));
        if ((hit ? hit : window) != receiver)
            return false;
        const MarkingKeyContext c = context(receiver);
        if (c.ownWindowIsActive && !c.hasSheet && !c.modalWindow && !c.popupOpen)
            endFieldEditingIfNeeded(receiver);
        return false;
    }

    auto* key = static_cast<QKeyEvent*>(event);
    // Escape closes a menu of the window's menu bar the way a click beside it does: the focus goes
    // back to where it was (the caret to its field) instead of to the menu bar's keyboard mode.
    if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier))
        if (auto* menu = qobject_cast<QMenu*>(receiver->window()); menu && isMenuOfOwnBar(menu)) {
            menu->hide();
            // Opened from the menu bar's keyboard mode, the bar would keep the focus in that mode.
            if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
                FocusKeeper::shared().leaveMenuBar(bar);
            return true;
        }
    // A key typed before the focus came back to the field that had it goes to that field.
    if (FocusKeeper::shared().redirectKey(receiver, key))
        return true;

    // Only the first receiver of a key press: the focus widget, else the window.
    QWidget* focus = QApplication::focusWidget();
    if (receiver != (focus ? focus : receiver->window()))
        return false;
    const MarkingKeyRoute r = MarkingKeyRouting::route(MarkingKeyPress::from(*key), context(receiver));
    switch (r.disposition) {
    case MarkingKeyDisposition::passOn: return false;
    case MarkingKeyDisposition::swallow: return true;
    case MarkingKeyDisposition::deliver: {
        const Handler handle = handle_;
        return handle && handle(*r.key);
    }
    }
    return false;
}

} // namespace zv
