/*
 * One event filter on the whole application sees focus and key events before the entries do, and
 * handles those of text entries in the dialog's window. Focus switches a text view's own undo off;
 * an undo or redo key is claimed as a shortcut override first and steps the shared history when it
 * comes back as a key press.
 */
#include "Zervikon/Lists/DialogUndoTextRouting.h"

#include "Zervikon/Chrome/TextEntry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>

namespace zv {

DialogUndoTextRouting::DialogUndoTextRouting(QWidget* dialog, QUndoStack* history)
    : QObject(dialog), dialog_(dialog), history_(history)
{
    qApp->installEventFilter(this);
    // An entry focused before the filter existed sends no further focus event, so it is adopted
    // here.
    if (QWidget* focused = QApplication::focusWidget())
        adopt(focused);
}

DialogUndoTextRouting::~DialogUndoTextRouting()
{
    // The application object may already be gone at exit.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DialogUndoTextRouting::inDialog(const QWidget* widget) const
{
    return dialog_ && widget && widget->window() == dialog_->window();
}

void DialogUndoTextRouting::adopt(QWidget* editor) const
{
    if (!inDialog(editor))
        return;
    // Switching undo off also drops the steps the view has recorded.
    if (auto* text = qobject_cast<QTextEdit*>(editor))
        text->setUndoRedoEnabled(false);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        plain->setUndoRedoEnabled(false);
}

bool DialogUndoTextRouting::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !inDialog(widget))
        return false;
    // A text view's viewport receives the events of its editor.
    QWidget* editor = widget;
    if (!TextEntry::isTextEntry(editor) && editor->parentWidget() && TextEntry::isTextEntry(editor->parentWidget()))
        editor = editor->parentWidget();
    if (!TextEntry::isTextEntry(editor))
        return false;
    if (type == QEvent::FocusIn) {
        adopt(editor);
        return false;
    }
    // Only the two key event types get this far, so the cast holds.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = key->matches(QKeySequence::Redo);
    if (!undo && !redo)
        return false;
    // Stepping the history here as well would undo twice for one key.
    if (type == QEvent::ShortcutOverride) {
        // Taken as a key press, so neither the editor's nor a window's shortcut runs.
        event->accept();
        return true;
    }
    if (history_) {
        if (undo)
            history_->undo();
        else
            history_->redo();
    }
    // Swallowed even without a history, so the entry never runs its own undo.
    return true;
}

} // namespace zv
