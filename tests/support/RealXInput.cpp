/*
 * Sends real pointer and key events to the X server over a connection of its own, apart from the
 * one Qt uses. The constructor opens that connection only on the xcb platform with XTEST present;
 * otherwise it stays null, a reason is kept, and pointer moves, buttons and keys do nothing. The
 * senders write to Xlib's buffer and flush it, and `settle` is the step that makes the server work
 * through the requests and lets Qt handle what comes back. Clicks and drags therefore settle
 * between the move and the press, so the app already knows where the pointer is.
 */
#include "tests/support/RealXInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

// Xlib's macros (None, Bool, Status, …) stay in this file: it builds outside the unity batches.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zv::test {

namespace {

// Gives the X button number: 1 left, 2 middle, 3 right. A button without a case of its own is sent
// as the left one.
unsigned int xButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 1;
    }
}

// Letters, digits and function keys are mapped by offset, since both Qt and X number them
// consecutively: Key_C is Key_A + 2 and becomes XK_a + 2, the keysym of c. Letters give the
// lower-case keysym, so a capital needs Shift held around it.
KeySym keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Space: return XK_space;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Plus: return XK_plus;
    case Qt::Key_Minus: return XK_minus;
    case Qt::Key_Comma: return XK_comma;
    case Qt::Key_Period: return XK_period;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_Meta: return XK_Super_L;
    // `sendKey` drops NoSymbol, so a key missing from this table sends nothing.
    default: return NoSymbol;
    }
}

} // namespace

RealXInput::RealXInput()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        reason_ = QStringLiteral("the app does not run on an X server (platform %1)").arg(QGuiApplication::platformName());
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        reason_ = QStringLiteral("cannot open the X display");
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        // `display_` is not set yet, so the destructor would not close this connection.
        XCloseDisplay(display);
        reason_ = QStringLiteral("the X server has no XTEST extension");
        return;
    }
    display_ = display;
}

RealXInput::~RealXInput()
{
    if (display_)
        XCloseDisplay(display_);
}

QString RealXInput::expectedWindowManager() { return qEnvironmentVariable("ZERVIKON_TEST_WINDOW_MANAGER"); }

bool RealXInput::windowManagerRunning() const
{
    if (!display_)
        return false;
    // True asks only for an atom that already exists: None means no client has ever named it. An
    // atom outlives the program that made it, so the property itself must be read as well.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with the type None and no items; hence the check of
    // all three below.
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data);
    const bool running = status == Success && type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return running;
}

bool RealXInput::waitForWindowManager(int ms) const
{
    if (expectedWindowManager().isEmpty())
        return true;
    QElapsedTimer timer;
    timer.start();
    while (!windowManagerRunning()) {
        // The time is looked at after a failed check, so even `ms` = 0 checks once. No Qt events
        // are handled while this waits.
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void RealXInput::flush()
{
    // Xlib keeps requests in a buffer on the client's side; without the flush an event could stay
    // there until some later call.
    if (display_)
        XFlush(display_);
}

void RealXInput::moveTo(const QPoint& global)
{
    if (!display_)
        return;
    // Screen -1 is the one the pointer is on. The last argument of the XTEST calls is a delay in
    // milliseconds, and CurrentTime is 0: no delay.
    XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
    flush();
}

void RealXInput::moveTo(const QWidget* widget, const QPoint& local)
{
    // The point (-1, -1) means that none was given, so that very point cannot be aimed at.
    moveTo(widget->mapToGlobal(local == QPoint(-1, -1) ? widget->rect().center() : local));
}

void RealXInput::press(Qt::MouseButton button)
{
    if (!display_)
        return;
    XTestFakeButtonEvent(display_, xButton(button), True, CurrentTime);
    flush();
}

void RealXInput::release(Qt::MouseButton button)
{
    if (!display_)
        return;
    XTestFakeButtonEvent(display_, xButton(button), False, CurrentTime);
    flush();
}

void RealXInput::click(const QPoint& global, Qt::MouseButton button)
{
    moveTo(global);
    settle(10);
    // Nothing settles between press and release, so the release is already sent when a press
    // handler starts an event loop of its own.
    press(button);
    release(button);
}

void RealXInput::click(const QWidget* widget, const QPoint& local, Qt::MouseButton button)
{
    click(widget->mapToGlobal(local == QPoint(-1, -1) ? widget->rect().center() : local), button);
}

void RealXInput::doubleClick(const QWidget* widget, const QPoint& local)
{
    moveTo(widget, local);
    settle(10);
    press();
    release();
    press();
    release();
}

void RealXInput::drag(const QPoint& from, const QPoint& to, int steps, Qt::MouseButton button)
{
    moveTo(from);
    settle(10);
    press(button);
    // Lets the app take the press before the first motion, so that the motion is seen as a drag.
    settle(20);
    // At least one step keeps the division below from dividing by zero and makes the pointer reach
    // `to`.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Each point is worked out from `from`, so rounding does not add up: over 100 pixels in 12
        // steps the first move is 8 pixels, and the twelfth lands on 100 exactly.
        moveTo(from + (to - from) * i / steps);
        settle(10);
    }
    release(button);
}

void RealXInput::wheel(int notches)
{
    // X reports the wheel as buttons: 4 is up, 5 is down, one press and release for each notch. So
    // -3 sends button 5 three times.
    const unsigned int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
    flush();
}

void RealXInput::sendKey(unsigned long keysym, bool down)
{
    if (!display_ || keysym == NoSymbol)
        return;
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // Keycode 0 means that the current keyboard layout has no key for this keysym.
    if (code == 0)
        return;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    flush();
}

void RealXInput::modifiers(Qt::KeyboardModifiers held, bool down)
{
    if (held & Qt::ShiftModifier)
        sendKey(XK_Shift_L, down);
    if (held & Qt::ControlModifier)
        sendKey(XK_Control_L, down);
    if (held & Qt::AltModifier)
        sendKey(XK_Alt_L, down);
    if (held & Qt::MetaModifier)
        sendKey(XK_Super_L, down);
}

void RealXInput::key(Qt::Key key, Qt::KeyboardModifiers held)
{
    modifiers(held, true);
    sendKey(keysymOf(key), true);
    sendKey(keysymOf(key), false);
    modifiers(held, false);
}

void RealXInput::keyDown(Qt::Key key) { sendKey(keysymOf(key), true); }

void RealXInput::keyUp(Qt::Key key) { sendKey(keysymOf(key), false); }

void RealXInput::type(const QString& text)
{
    if (!display_)
        return;
    for (const QChar c : text) {
        // Latin-1 keysyms are the characters' own code points.
        const KeySym keysym = c == QLatin1Char('\n') ? KeySym(XK_Return) : KeySym(c.unicode());
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (code == 0)
            continue;
        // Compares with the key's unshifted symbol: for "A" the key gives "a" first, so Shift is
        // held around it; for "a" they match and it is not.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        if (shifted)
            sendKey(XK_Shift_L, true);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted)
            sendKey(XK_Shift_L, false);
        flush();
    }
}

bool RealXInput::activate(QWidget* window, int ms)
{
    window = window->window();
    window->show();
    window->raise();
    window->activateWindow();
    // The handle is fetched at each check, and a window without one counts as not active.
    const auto active = [&] {
        const QWindow* handle = window->windowHandle();
        return handle && handle->isExposed() && QGuiApplication::focusWindow() == handle;
    };
    // Qt's own request gets at most a second before the fallback; the wait at the end counts `ms`
    // afresh.
    if (waitFor(active, std::min(ms, 1000)))
        return true;
    // Qt stamps its request with the last event time it saw, which the server and the window
    // manager ignore when a later focus change (a dialog of another window shown meanwhile) came
    // first. Then the request is made as a pager (a window manager's) or, with none, as a window
    // manager would make it.
    if (display_ && window->windowHandle()) {
        // Window ids hold for the whole server, so the id from Qt's connection can be used on this
        // one.
        const ::Window id = ::Window(window->winId());
        if (windowManagerRunning()) {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = id;
            e.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2; // from a pager
            e.xclient.data.l[1] = CurrentTime;
            // The request goes to the root window with these masks because that is where a window
            // manager listens for it.
            XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            XRaiseWindow(display_, id);
            XSetInputFocus(display_, id, RevertToParent, CurrentTime);
        }
        XFlush(display_);
    }
    return waitFor(active, ms);
}

void RealXInput::settle(int ms)
{
    // Waits until the server has handled every request sent so far; False keeps the events queued
    // on this connection.
    if (display_)
        XSync(display_, False);
    QElapsedTimer timer;
    timer.start();
    // The body runs at least once, so `ms` = 0 still handles pending events.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    } while (timer.elapsed() < ms);
}

} // namespace zv::test
