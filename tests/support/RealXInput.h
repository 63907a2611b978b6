#pragma once
// Pointer and key input through the X server (the XTEST extension), for tests that run the app on
// Xvfb: the events reach the app as a teacher's do, press and release each from the server, with
// the pointer grabs, crossings and motion that synthetic Qt events skip.
//
// Each call sends its event and returns at once; `settle` lets the app take what the server has
// delivered. A handler that opens a menu or dialog runs its own event loop inside `settle`, so the
// input that must reach such a loop (the release after a press, a key in the menu) is sent from a
// timer, for instance `QTimer::singleShot(0, [&] { x.release(Qt::RightButton); })` before `settle`.
//
// The ctest entries run these tests on a bare X server and again under a window manager
// (ZERVIKON_TEST_WINDOW_MANAGER names it; tests/ui/under-xvfb.sh starts it).
#include <QPoint>
#include <QString>
#include <Qt>
#include <memory>

class QWidget;
struct _XDisplay;

namespace zv::test {

class RealXInput {
public:
    RealXInput();
    ~RealXInput();
    RealXInput(const RealXInput&) = delete;
    RealXInput& operator=(const RealXInput&) = delete;

    // Whether the app runs on an X server with the XTEST extension; why not, when it does not.
    bool available() const { return display_ != nullptr; }
    QString unavailableReason() const { return reason_; }

    // The window manager the run expects (empty: none), and whether one has taken the screen.
    static QString expectedWindowManager();
    bool windowManagerRunning() const;
    // Waits (up to `ms`) for the expected window manager to take the screen; true without one.
    bool waitForWindowManager(int ms = 10000) const;

    void moveTo(const QPoint& global);
    // Moves to a point of `widget` (its centre when none is given).
    void moveTo(const QWidget* widget, const QPoint& local = QPoint(-1, -1));
    void press(Qt::MouseButton button = Qt::LeftButton);
    void release(Qt::MouseButton button = Qt::LeftButton);
    // Moves, presses and releases in place.
    void click(const QPoint& global, Qt::MouseButton button = Qt::LeftButton);
    void click(const QWidget* widget, const QPoint& local = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);
    // Two clicks in place sent back to back: the server stamps them as one double click however
    // long the app takes over the first (a slow build would otherwise see two single clicks).
    void doubleClick(const QWidget* widget, const QPoint& local = QPoint(-1, -1));
    // A press at `from`, a drag in `steps` moves to `to`, a release there.
    void drag(const QPoint& from, const QPoint& to, int steps = 12, Qt::MouseButton button = Qt::LeftButton);
    // A wheel notch (positive: up).
    void wheel(int notches);

    // A key press and release, with the modifiers held around it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void keyDown(Qt::Key key);
    void keyUp(Qt::Key key);
    // Types plain text (letters, digits, spaces and the punctuation of a US keyboard).
    void type(const QString& text);

    // Raises and activates `window` through the X server and the window manager, and waits until
    // the app sees it active and exposed; false when that does not happen within `ms`.
    bool activate(QWidget* window, int ms = 5000);

    // Lets the server's events reach the app: a round trip, then the app's events for at least
    // `ms` milliseconds.
    void settle(int ms = 40);
    // Takes the app's events until `condition` holds or `ms` have passed; returns the condition.
    template <typename Condition>
    bool waitFor(Condition condition, int ms = 3000)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (condition())
                return true;
            settle(10);
        }
        return condition();
    }

private:
    void flush();
    void sendKey(unsigned long keysym, bool down);
    void modifiers(Qt::KeyboardModifiers modifiers, bool down);

    ::_XDisplay* display_ = nullptr;
    QString reason_;
};

} // namespace zv::test
