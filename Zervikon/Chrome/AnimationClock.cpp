/*
 * Runs one timer for a set of clients. Starting or stopping a client, and changes of the window's
 * or the application's state, all end in the same scheduling step, which runs the timer only while
 * there are clients and the window may show frames. A frame hands one time value to the clients
 * registered when it began. The clock filters the events of its host, to notice a new top-level
 * window, and of that window.
 */
#include "Zervikon/Chrome/AnimationClock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace zv {

AnimationClock::AnimationClock(QWidget* host, Scheduler& time) : QObject(host), time_(time), host_(host)
{
    setObjectName(QStringLiteral("animation-clock"));
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &AnimationClock::frame);
    clients_.reserve(8);
    delivering_.reserve(8);
    if (host)
        host->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { evaluate(); });
    watchWindow();
}

AnimationClock::~AnimationClock() = default;

AnimationClock& AnimationClock::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* clock = w->findChild<AnimationClock*>(QString(), Qt::FindDirectChildrenOnly))
            return *clock;
    // Becomes a child of that window, so later lookups from inside it find it again.
    return *new AnimationClock(widget ? widget->window() : nullptr);
}

void AnimationClock::start(Client* client)
{
    if (!client || std::find(clients_.begin(), clients_.end(), client) != clients_.end())
        return;
    clients_.push_back(client);
    schedule();
}

void AnimationClock::stop(Client* client)
{
    const auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end())
        return;
    // The frame's list gets a null in place of the client, not a removal, as the loop in frame()
    // may be walking it.
    clients_.erase(it);
    // A client stopping inside a frame is not called again in that frame.
    std::replace(delivering_.begin(), delivering_.end(), client, static_cast<Client*>(nullptr));
    schedule();
}

bool AnimationClock::isAnimating(const Client* client) const
{
    return std::find(clients_.begin(), clients_.end(), client) != clients_.end();
}

bool AnimationClock::isTicking() const { return timer_->isActive(); }

int AnimationClock::frameInterval() const
{
    double hz = 60;
    if (window_ && window_->screen())
        hz = window_->screen()->refreshRate();
    if (!(hz >= 1))
        hz = 60;
    // Rounded up to stay within the cap: 60 Hz gives 17 ms, 50 Hz 20 ms, 144 Hz 17 ms.
    return int(std::ceil(1000.0 / std::min(hz, 60.0)));
}

void AnimationClock::frame()
{
    ++frames_;
    const double t = now();
    // Iterates over a copy, as clients may start or stop in their callback; one that starts now
    // gets its first frame at the next tick.
    delivering_.assign(clients_.begin(), clients_.end());
    for (Client* client : delivering_)
        if (client)
            client->animationFrame(t);
    delivering_.clear();
}

void AnimationClock::watchWindow()
{
    QWidget* window = host_ ? host_->window() : nullptr;
    if (window != window_) {
        // When the host is itself the window, its filter from the constructor must stay, as it
        // reports reparenting.
        if (window_ && window_ != host_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != host_)
            window_->installEventFilter(this);
    }
    evaluate();
}

bool AnimationClock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == host_)
            watchWindow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
        if (watched == window_)
            evaluate();
        break;
    default: break;
    }
    return false;
}

void AnimationClock::evaluate()
{
    allowed_ = window_ && window_->isVisible() && !window_->isMinimized() && window_->isActiveWindow() &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    schedule();
}

void AnimationClock::schedule()
{
    if (allowed_ && !clients_.empty()) {
        // Restarting a running timer would begin its period anew and delay the frame, so that
        // happens only for a changed interval.
        const int interval = frameInterval();
        if (!timer_->isActive() || timer_->interval() != interval)
            timer_->start(interval);
    } else {
        timer_->stop();
    }
}

} // namespace zv
