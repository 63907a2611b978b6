/*
 * Sorts widgets by Qt class into those that take typing and those that do not, and claims the
 * finishing keys for a field being edited.
 */
#include "Zervikon/Chrome/TextEntry.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zv::TextEntry {

bool claimsEditingKey(QEvent* event)
{
    // Qt sends ShortcutOverride before it matches shortcuts; accepting it makes the key arrive as
    // an ordinary key press instead.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    event->accept();
    return true;
}

bool isField(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

bool isTextEntry(const QWidget* widget)
{
    if (isField(widget))
        return true;
    const auto isTextView = [](const QWidget* w) {
        return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
    };
    // isField has already answered false for null, but parentWidget below needs a real widget.
    if (!widget)
        return false;
    if (isTextView(widget))
        return true;
    // A press on a text edit reaches its viewport.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    // Comparing with the viewport leaves out the area's other children, such as its scroll bars.
    return area && area->viewport() == widget && isTextView(area);
}

} // namespace zv::TextEntry
