#pragma once
// Cooperative cancellation of background work: jobs pass a std::stop_token down, and the work
// ends with CancellationError at its next check once a stop has been requested.
#include <exception>
#include <stop_token>

namespace zv {

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfCancelled(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

} // namespace zv
