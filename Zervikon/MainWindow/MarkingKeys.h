#pragma once
// The grading keys of one project window: an application event filter that turns the key presses
// of that window into MarkingKey commands for the window's handler. It lets through what is not
// meant for it: typing in text fields, keys with menu modifiers, keys while a menu, popup, sheet
// or modal dialog is open (the menu bar's keyboard navigation included), and keys of other
// windows. Escape closes a menu of the window's menu bar as a click beside it does, so the focus
// goes back where it was (FocusKeeper gives the caret back to its field; a key typed before that
// goes to the field). A click in the window's content outside any text field ends the editing
// of the field that has the focus.
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QMouseEvent;
class QWidget;

namespace zv {

class MarkingKeys final : public QObject {
    Q_OBJECT
public:
    // True when the command was used: the key press is then consumed.
    using Handler = std::function<bool(MarkingKey)>;

    // Works for the window of `view` while `view` is shown; a child of `view`.
    MarkingKeys(QWidget* view, Handler handle);
    ~MarkingKeys() override;

    void setHandler(Handler handle) { handle_ = std::move(handle); }
    // Removes the filter and the handler; nothing is delivered afterwards.
    void invalidate();
    // What the application shows for a key press that goes to `receiver`.
    MarkingKeyContext context(const QWidget* receiver) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOwnActiveWindow(const QWidget* receiver) const;
    // A menu that a title of this window's menu bar opened.
    bool isMenuOfOwnBar(const QMenu* menu) const;
    void endFieldEditingIfNeeded(QWidget* receiver) const;

    QPointer<QWidget> view_;
    Handler handle_;
    bool installed_ = false;
};

} // namespace zv
