#pragma once
// Cooperative cancellation of long work: the worker tests a std::stop_token at its checkpoints and
// ends with CancellationError, which callers pass on unchanged.
#include <exception>
#include <stop_token>

namespace zv {

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfCancelled(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

} // namespace zv
