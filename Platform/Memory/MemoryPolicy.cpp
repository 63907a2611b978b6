#include "Platform/Memory/MemoryPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zv::memory {

void returnBigBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends glibc's dynamic raising of it (and of the trim threshold).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    // A heap per thread (the app runs some 60): a shared heap made the UI thread wait up to 10 ms
    // on its lock whenever a busy machine preempted a page scaler that held it while it mapped a
    // new image. The trimming thread gives back what the heaps keep free, so more heaps do not
    // keep more memory.
    mallopt(M_ARENA_MAX, 128);
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#if defined(__GLIBC__)
namespace {

// The processor time the whole process used so far.
std::chrono::microseconds usedTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

} // namespace
#endif

void keepReturningFreeMemory()
{
#if defined(__GLIBC__)
    using namespace std::chrono_literals;
    // A look every 250 ms; the processor time of a trim itself is not counted as work.
    static constexpr auto interval = 250ms;
    static constexpr auto work = 20ms;
    static std::once_flag started;
    std::call_once(started, [] {
        static std::jthread watcher([](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            auto last = usedTime();
            std::unique_lock lock(mutex);
            while (true) {
                wake.wait_for(lock, stop, interval, [] { return false; });
                if (stop.stop_requested())
                    return;
                const auto now = usedTime();
                if (now - last >= work) {
                    returnFreeMemory();
                    last = usedTime();
                } else {
                    last = now;
                }
            }
        });
    });
#endif
}

} // namespace zv::memory
