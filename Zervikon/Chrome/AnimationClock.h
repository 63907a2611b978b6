#pragma once
// The animation clock of one window: one timer that delivers frames to the effects that animate
// now, at the screen's refresh rate and at most 60 frames per second, and only while the window
// is shown, not minimised and active. Times come from the window's scheduler, so a test steps an
// effect by advancing its clock and asking for a frame, without waiting.
#include "Platform/Timing/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QTimer;
class QWidget;

namespace zv {

class AnimationClock final : public QObject {
    Q_OBJECT
public:
    // What animates on the clock.
    class Client {
    public:
        virtual void animationFrame(double now) = 0;

    protected:
        ~Client() = default;
    };

    // The clock of the window that `host` lies in; `host` owns it.
    explicit AnimationClock(QWidget* host, Scheduler& time = Scheduler::main());
    ~AnimationClock() override;

    // The clock of the nearest ancestor of `widget` (itself included) that holds one; else one
    // made on the widget's top-level window.
    static AnimationClock& of(QWidget* widget);

    // Seconds on the monotonic clock.
    double now() const { return double(time_.now().count()) / 1000.0; }
    Scheduler& scheduler() const { return time_; }

    // A client asks for frames while it animates and stops asking when it stands still; both are
    // idempotent. A client must stop before it goes.
    void start(Client* client);
    void stop(Client* client);
    bool isAnimating(const Client* client) const;
    int animatingCount() const { return int(clients_.size()); }

    // Whether the timer runs: some client animates and the window may show frames.
    bool isTicking() const;
    // The window is shown, not minimised and active.
    bool windowAllowsFrames() const { return allowed_; }
    // Milliseconds between frames.
    int frameInterval() const;
    // Delivers one frame to every animating client now (the timer's tick; tests call it).
    void frame();
    // Frames delivered so far.
    quint64 framesDelivered() const { return frames_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void evaluate();
    void schedule();

    Scheduler& time_;
    QPointer<QWidget> host_;
    QPointer<QWidget> window_;
    QTimer* timer_;
    std::vector<Client*> clients_;
    std::vector<Client*> delivering_;
    bool allowed_ = false;
    quint64 frames_ = 0;
};

} // namespace zv
