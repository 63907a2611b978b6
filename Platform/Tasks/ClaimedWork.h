#pragma once
// Work that a pool thread or, when none has taken it yet, the thread that needs its result does,
// whichever comes first: waiting on a busy pool, or from a pool thread, never stalls.
#include "Platform/Tasks/WorkPool.h"

#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace zv {

template <class T> class ClaimedWork {
public:
    explicit ClaimedWork(std::function<T()> work) : work_(std::move(work)), result_(promise_.get_future()) {}

    void run()
    {
        if (claimed_.exchange(true))
            return;
        try {
            promise_.set_value(work_());
        } catch (...) {
            promise_.set_exception(std::current_exception());
        }
        work_ = {};
    }
    // The result, worked out here when no thread has taken the work yet.
    T take()
    {
        run();
        return result_.get();
    }
    // Makes sure the work is not running: it never starts, or it has ended.
    void settle()
    {
        if (!claimed_.exchange(true))
            return;
        if (result_.valid()) // not yet taken
            result_.wait();
    }

private:
    std::function<T()> work_;
    std::atomic<bool> claimed_{false};
    std::promise<T> promise_;
    std::future<T> result_;
};

// Queues the work on the application's pool; take() does it at once if no thread has started it.
template <class T> std::shared_ptr<ClaimedWork<T>> startOnPool(std::function<T()> work)
{
    auto task = std::make_shared<ClaimedWork<T>>(std::move(work));
    WorkPool::shared().start([task] { task->run(); });
    return task;
}

} // namespace zv
