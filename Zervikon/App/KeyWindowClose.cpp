#include "Zervikon/App/KeyWindowClose.h"

#include "Platform/Document/WindowTabHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zv {

KeyWindowClose::KeyWindowClose(const QKeySequence& key, QObject* parent) : QObject(parent), key_(key)
{
    qApp->installEventFilter(this);
}

KeyWindowClose::~KeyWindowClose()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyWindowClose::closes(const QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible() || qobject_cast<const WindowTabHost*>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return false;
    return window->windowModality() == Qt::NonModal;
}

bool KeyWindowClose::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || QKeySequence(key->keyCombination()) != key_)
        return false;
    QWidget* window = QApplication::activeWindow();
    // Only the first receiver of the press: the focus widget, else the window.
    QWidget* focus = QApplication::focusWidget();
    auto* receiver = static_cast<QWidget*>(watched);
    if (!window || receiver != (focus ? focus : window) || receiver->window() != window)
        return false;
    if (QApplication::activePopupWidget() || !closes(window))
        return false;
    // A panel shares its parent window's shortcuts, the parent's "Sluit" among them: claimed here,
    // the key comes as a press and closes the panel instead.
    if (type == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    window->close();
    return true;
}

} // namespace zv
