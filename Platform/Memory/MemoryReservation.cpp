/*
 * Keeps a process-wide byte total that reservations raise on construction and lower on
 * destruction, and queues a call to each live watcher after either change.
 */
#include "Platform/Memory/MemoryReservation.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <vector>

namespace zv::memory {

namespace {

std::atomic<qint64> reserved{0};

struct Watcher {
    QPointer<QObject> context;
    std::function<void()> changed;
};

std::mutex watchersMutex;
std::vector<Watcher>& watchers()
{
    static std::vector<Watcher> all;
    return all;
}

void notify()
{
    // The callbacks are queued, so none runs under this lock, and one may register another watcher
    // without a deadlock.
    const std::lock_guard lock(watchersMutex);
    auto& all = watchers();
    std::erase_if(all, [](const Watcher& w) { return w.context.isNull(); });
    for (const Watcher& w : all)
        QMetaObject::invokeMethod(w.context.data(), w.changed, Qt::QueuedConnection);
}

} // namespace

// A negative size counts as 0: -5 adds nothing, and the destructor subtracts the same stored
// value.
Reservation::Reservation(qint64 bytes) : bytes_(std::max<qint64>(bytes, 0))
{
    reserved.fetch_add(bytes_);
    notify();
}

Reservation::~Reservation()
{
    reserved.fetch_sub(bytes_);
    notify();
}

qint64 reservedBytes() { return reserved.load(); }

void watchReservations(QObject* context, std::function<void()> changed)
{
    const std::lock_guard lock(watchersMutex);
    watchers().push_back(Watcher{context, std::move(changed)});
}

} // namespace zv::memory
