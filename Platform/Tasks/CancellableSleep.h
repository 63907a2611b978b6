#pragma once
// A wait of background work that ends early when its stop is requested.
#include <chrono>
#include <stop_token>

namespace zv {

// Sleeps for `duration` on a monotonic clock; throws CancellationError as soon as `stop` is
// requested, also when it was requested before.
void sleepUnlessCancelled(std::chrono::milliseconds duration, const std::stop_token& stop);

} // namespace zv
