#pragma once
// Gives the caret back to the text field or editor that had it once whatever took the focus for a
// while is gone: a menu or other popup, the menu bar (Alt, a title pressed, its keyboard mode), an
// alert, a modal dialog or sheet, a popover inside a window. However that ends (Escape, a click
// beside, an item chosen), the field gets the focus back with its text; a key typed before that has
// happened goes to the field too. All of it stays inside the window the popup belongs to (a window
// with its tool windows, such as a project window with its Info panel, counts as one): the focus
// never goes to, and no window is raised or activated for, a field of another window, and a field
// is done with once the teacher activates another window. With no field before, a menu bar left
// holding the focus hands it back to the widget that had it (or to none), so the window's keys act
// as before. Fields ask it when they have truly been left (`whenLeft`). One instance for the
// application.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QMenuBar;

namespace zv {

class FocusKeeper final : public QObject {
    Q_OBJECT
public:
    // Installed on first use.
    static FocusKeeper& shared();

    // `widget` (and what it holds) is a popover inside its window: while it is shown, it holds the
    // focus for a while.
    static void markPopover(QWidget* widget);

    // Whether something holds the focus for a while now, and gives it back to `entry` afterwards.
    bool holds(const QWidget* entry) const;
    // Whether the focus is being given back to `widget` now, or once its window is active (a field
    // that refuses other requests takes this one).
    bool isReturningTo(const QWidget* widget) const { return widget && (returning_ == widget || pending_ == widget); }
    // Whether a Tab or Backtab key press is being handled: a focus change for Tab from anything
    // else (a widget hidden under the focus) is no Tab of the teacher's.
    bool handlingTab() const { return handlingTab_; }

    // Gives the focus back now when that is due; true when `event` (a key press on its way to
    // `receiver`) was taken by the field instead.
    bool redirectKey(QObject* receiver, QKeyEvent* event);
    // `entry`, which loses the focus for `reason`, is truly left once the teacher moved on from it:
    // `finish` (commit, reformat, end the edit) runs then, on a later turn, and only if `entry` still
    // exists. Not while something holds the focus for a while for it, nor when the focus comes back
    // to it, nor when only its window goes to the background; a press that took the focus is
    // judged once it has been released (a button opens its menu then). One call per focus-out; a
    // later one for the same entry replaces it.
    void whenLeft(QWidget* entry, Qt::FocusReason reason, std::function<void()> finish);
    // The same for a field without a focus-out handler of its own: `finish` runs each time
    // `entry` has truly been left.
    static void onLeft(QWidget* entry, std::function<void()> finish);

    // The menu bar's keyboard mode ends at once (a menu of it closed with Escape): the focus goes
    // back now.
    void leaveMenuBar(QMenuBar* bar);

Q_SIGNALS:
    // What held the focus is gone, and the focus went back where it was due.
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusKeeper();
    void input(QEvent* event, QObject* watched);
    // Something holds the focus now; `holder` is it or the widget it belongs to.
    void begin(const QWidget* holder);
    void scheduleReview();
    void review();
    void giveBack();
    bool holdsNow() const;
    bool isTransient(const QWidget* widget) const;
    bool inPopover(const QWidget* widget) const;
    // Where a key on its way to `receiver` goes instead (giving the focus back when that is due);
    // none when it goes on.
    QWidget* keyDestination(QObject* receiver);
    // The teacher activated or pressed into `window`: a field of another window is done with.
    void enter(const QWidget* window);
    void scheduleLeavingReview();
    void reviewLeaving();

    // The text entry that had the caret last, and the press (by number) at which the teacher
    // moved on from it; 0: not moved on.
    QPointer<QWidget> caret_;
    quint64 caretLeft_ = 0;
    // The widget that had the focus last outside anything transient.
    QPointer<QWidget> settled_;
    // Presses and key presses of the teacher, counted; the last one seen.
    quint64 inputs_ = 0;
    quint64 presses_ = 0;
    int lastInputType_ = 0;
    ulong lastInputTime_ = 0;

    bool active_ = false;
    QPointer<QWidget> target_;
    QPointer<QWidget> before_;
    // A text entry the teacher focused while the focus was held: it keeps the focus.
    QPointer<QWidget> chosen_;
    // The field given back in a window that is not active yet: keys go to it meanwhile.
    QPointer<QWidget> pending_;
    QPointer<QWidget> returning_;
    // The window of what held the focus (with its tool windows) and the field given back in another window, watched
    // until the next press in case that window still becomes active.
    QPointer<QWidget> holderWindow_;
    QPointer<QWidget> holderHome_;
    QPointer<QWidget> guard_;
    QPointer<QWidget> guardWindow_;
    quint64 guardPresses_ = 0;
    bool answerDue_ = false;
    // The field given back by the last giveBack, until the key that caused it has been sent on.
    QPointer<QWidget> given_;
    QList<QPointer<QWidget>> popovers_;
    // Entries that lost the focus, until it is known whether the teacher moved on from them;
    // `released`: the press that took the focus has ended.
    struct Leaving {
        QPointer<QWidget> entry;
        std::function<void()> finish;
        bool released = true;
    };
    QList<Leaving> leaving_;
    bool reviewQueued_ = false;
    bool leavingReviewQueued_ = false;
    // The mouse buttons held, as the last press or release had them.
    Qt::MouseButtons buttons_;
    bool handlingTab_ = false;
};

} // namespace zv
