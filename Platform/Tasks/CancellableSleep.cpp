/*
 * Sleeps on a condition variable that nothing notifies, so only the timeout or a stop request ends
 * the wait.
 */
#include "Platform/Tasks/CancellableSleep.h"

#include "Platform/Tasks/Cancellation.h"

#include <condition_variable>
#include <mutex>

namespace zv {

void sleepUnlessCancelled(std::chrono::milliseconds duration, const std::stop_token& stop)
{
    throwIfCancelled(stop);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The constant false predicate sends spurious wakeups back to waiting; the check below tells a
    // stop from a timeout.
    wake.wait_for(lock, stop, duration, [] { return false; });
    throwIfCancelled(stop);
}

} // namespace zv
