#pragma once
// Small helpers over QFuture for the school-service steps that await one another on the UI thread.
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zv::somtoday {

// Calls `handler` on `context`'s thread once `future` has ended: (value, none) on success,
// (none, error) on failure or cancellation. Nothing is called once `context` is gone.
template<class T, class F>
void whenFinished(QFuture<T> future, QObject* context, F handler)
{
    auto shared = std::make_shared<F>(std::move(handler));
    future
        .then(context,
              [shared](QFuture<T> f) {
                  std::optional<T> value;
                  std::exception_ptr error;
                  try {
                      value = f.result();
                  } catch (...) {
                      error = std::current_exception();
                  }
                  (*shared)(std::move(value), error);
              })
        .onCanceled(context, [shared] {
            (*shared)(std::optional<T>(), std::make_exception_ptr(std::runtime_error("cancelled")));
        });
}

template<class F>
void whenFinishedVoid(QFuture<void> future, QObject* context, F handler)
{
    auto shared = std::make_shared<F>(std::move(handler));
    future
        .then(context,
              [shared](QFuture<void> f) {
                  std::exception_ptr error;
                  try {
                      f.waitForFinished();
                  } catch (...) {
                      error = std::current_exception();
                  }
                  (*shared)(error);
              })
        .onCanceled(context, [shared] { (*shared)(std::make_exception_ptr(std::runtime_error("cancelled"))); });
}

// A started promise with its future.
template<class T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template<class T>
void fulfil(QPromise<T>& promise, T value)
{
    promise.addResult(std::move(value));
    promise.finish();
}

inline void fulfil(QPromise<void>& promise) { promise.finish(); }

template<class T>
void reject(QPromise<T>& promise, std::exception_ptr error)
{
    promise.setException(error);
    promise.finish();
}

template<class T, class E>
QFuture<T> failed(const E& error)
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(error));
}

} // namespace zv::somtoday
