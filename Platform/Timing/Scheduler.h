#pragma once
// Delayed calls on the UI thread behind an interface, so that timed state machines (restores,
// delayed writes, pulses) are tested without waiting.
#include <chrono>
#include <functional>
#include <memory>

namespace zv {

// A handle to one delayed call. Copies share the call; cancelling any copy cancels it.
class ScheduledCall {
public:
    ScheduledCall() = default;
    void cancel();
    // True until the call has run or was cancelled.
    bool isPending() const;
    explicit operator bool() const { return bool(state_); }

    struct State {
        bool cancelled = false;
        bool done = false;
    };
    explicit ScheduledCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `call` on the UI thread once `delay` has passed on a monotonic clock; a zero delay runs
    // it on a later turn of the event loop.
    virtual ScheduledCall after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    // Monotonic time.
    virtual std::chrono::milliseconds now() const = 0;

    // The scheduler of the UI thread's event loop.
    static Scheduler& main();
    // Replaces main() (tests); nullptr restores the event-loop scheduler.
    static void setMainForTesting(Scheduler* scheduler);

protected:
    // Runs a call unless it was cancelled; for implementations.
    static void fire(const std::shared_ptr<ScheduledCall::State>& state, const std::function<void()>& call);
};

} // namespace zv
