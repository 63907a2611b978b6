#pragma once
// Working memory that a long job takes for itself while it runs (a recognition run's engines and
// page images), so that caches bounded by memory give the same amount back meanwhile, as a cache
// of the system gives entries back when memory runs short.
#include <QObject>

#include <functional>

namespace zv::memory {

class Reservation {
public:
    explicit Reservation(qint64 bytes);
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

private:
    qint64 bytes_;
};

// The bytes all running reservations hold.
qint64 reservedBytes();

// Calls `changed` on `context`'s thread after each change of `reservedBytes`, for as long as
// `context` lives.
void watchReservations(QObject* context, std::function<void()> changed);

} // namespace zv::memory
