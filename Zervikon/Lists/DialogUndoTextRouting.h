#pragma once
// Routes Undo and Redo typed in a dialog's text entries to the dialog's own history: the text
// views of the dialog's window lose their own undo when they take the focus, and the Undo and Redo
// keys in any text entry of that window step through `history` instead. Entries of other windows
// keep their own undo.
#include <QObject>
#include <QPointer>

class QUndoStack;
class QWidget;

namespace zv {

class DialogUndoTextRouting final : public QObject {
    Q_OBJECT
public:
    // Observes while `dialog` lives; `history` may be null (the keys then do nothing).
    DialogUndoTextRouting(QWidget* dialog, QUndoStack* history);
    ~DialogUndoTextRouting() override;

    // Switches the own undo of a text view of the dialog's window off; other widgets stay as they are.
    void adopt(QWidget* editor) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inDialog(const QWidget* widget) const;
    QPointer<QWidget> dialog_;
    QPointer<QUndoStack> history_;
};

} // namespace zv
