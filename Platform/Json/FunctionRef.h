/*
 * Pairs an untyped pointer to a callable with a function that knows its real type, so a call needs
 * no allocation but the callable must outlive the reference.
 */
#pragma once
#include <type_traits>
#include <utility>

namespace zv {

// Non-owning reference to a callable; cheap to pass across library boundaries.
template <class Signature> class FunctionRef;

template <class R, class... Args> class FunctionRef<R(Args...)> {
public:
    // The constraint leaves copying to the copy constructor, instead of wrapping another
    // FunctionRef.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f) noexcept // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, Args... args) -> R {
              return (*static_cast<std::add_pointer_t<F>>(o))(std::forward<Args>(args)...);
          })
    {
    }
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

} // namespace zv
