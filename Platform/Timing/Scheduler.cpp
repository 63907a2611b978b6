/*
 * Runs delayed calls on Qt's single-shot timers and lets them be cancelled through a shared flag
 * object. after() gives the timer's closure and the returned handle the same state; cancel() sets
 * a flag in it, and fire() reads the flags when the timer goes off. main() prefers a scheduler set
 * for testing.
 */
#include "Platform/Timing/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace zv {

void ScheduledCall::cancel()
{
    if (state_)
        state_->cancelled = true;
}

bool ScheduledCall::isPending() const { return state_ && !state_->cancelled && !state_->done; }

void Scheduler::fire(const std::shared_ptr<ScheduledCall::State>& state, const std::function<void()>& call)
{
    if (state->cancelled || state->done)
        return;
    // Set before the call, so the handle already reads as not pending while the call runs.
    state->done = true;
    call();
}

namespace {

class EventLoopScheduler final : public Scheduler {
public:
    EventLoopScheduler() { clock_.start(); }

    ScheduledCall after(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        auto state = std::make_shared<ScheduledCall::State>();
        QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(),
                           [state, call = std::move(call)] { fire(state, call); });
        return ScheduledCall(state);
    }

    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(clock_.elapsed()); }

private:
    QElapsedTimer clock_;
};

Scheduler* g_testing = nullptr;

} // namespace

Scheduler& Scheduler::main()
{
    if (g_testing)
        return *g_testing;
    static EventLoopScheduler scheduler;
    return scheduler;
}

void Scheduler::setMainForTesting(Scheduler* scheduler) { g_testing = scheduler; }

} // namespace zv
