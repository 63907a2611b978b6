#include "LocalQwenVLM/WorkerPool.h"

#include <immintrin.h>
#include <sched.h>

#include <chrono>

namespace LocalQwen {

namespace {

constexpr std::uint64_t kField = (1u << 20) - 1;
std::uint32_t generationOf(std::uint64_t t) { return std::uint32_t(t >> 40); }
std::uint32_t countOf(std::uint64_t t) { return std::uint32_t((t >> 20) & kField); }
std::uint32_t nextOf(std::uint64_t t) { return std::uint32_t(t & kField); }

thread_local bool t_insideJob = false;

constexpr std::chrono::milliseconds kSpinBeforeSleep {5};

} // namespace

// A body that starts a job of its own runs it on its own thread.
bool WorkerPool::insideJob() { return t_insideJob; }

void WorkerPool::relax() { _mm_pause(); }

WorkerPool& WorkerPool::instance()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() { stopWorkers(); }

void WorkerPool::stopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
        t.join();
    m_workers.clear();
    m_stop = false;
}

void WorkerPool::setThreads(int threads)
{
    if (threads < 1)
        threads = 1;
    if (threads == this->threads())
        return;
    stopWorkers();
    for (int i = 1; i < threads; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

bool WorkerPool::claimAndRun(std::uint32_t generation)
{
    bool ran = false;
    std::uint64_t t = m_ticket.load(std::memory_order_acquire);
    while (generationOf(t) == generation && nextOf(t) < countOf(t)) {
        if (!m_ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // The job cannot finish before this chunk does, so its call and context stay valid.
        t_insideJob = true;
        m_call(m_context, int(nextOf(t)));
        t_insideJob = false;
        m_done.fetch_add(1, std::memory_order_acq_rel);
        ran = true;
        t = m_ticket.load(std::memory_order_acquire);
    }
    return ran;
}

void WorkerPool::workerLoop()
{
    std::uint32_t seen = generationOf(m_ticket.load(std::memory_order_acquire));
    while (true) {
        // Spin between the jobs of one forward pass, then sleep. The spin is long and timed: a
        // worker that sleeps comes back only when its CPU is woken, which in a virtual machine on
        // a busy host can take milliseconds; jobs then outlast a short spin, and every job waits
        // for sleeping workers.
        std::uint64_t t = m_ticket.load(std::memory_order_acquire);
        const auto spinStart = std::chrono::steady_clock::now();
        for (int spin = 0; generationOf(t) == seen; ++spin) {
            _mm_pause();
            if (spin % 256 == 255) {
                if (std::chrono::steady_clock::now() - spinStart > kSpinBeforeSleep)
                    break;
                sched_yield();
            }
            t = m_ticket.load(std::memory_order_acquire);
        }
        if (generationOf(t) == seen) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_sleepers.fetch_add(1);
            m_wake.wait(lock, [&] { return m_stop.load() || generationOf(m_ticket.load()) != seen; });
            m_sleepers.fetch_sub(1);
            if (m_stop)
                return;
            t = m_ticket.load(std::memory_order_acquire);
        }
        seen = generationOf(t);
        claimAndRun(seen);
    }
}

void WorkerPool::runJob(int count, Call call, void* context)
{
    m_call = call;
    m_context = context;
    m_done.store(0, std::memory_order_relaxed);
    m_generation = (m_generation + 1) & 0xffffffu;
    const std::uint32_t generation = m_generation;
    m_ticket.store((std::uint64_t(generation) << 40) | (std::uint64_t(count) << 20));
    if (m_sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_wake.notify_all();
    }
    claimAndRun(generation);
    for (int spin = 0; m_done.load(std::memory_order_acquire) < count; ++spin) {
        _mm_pause();
        if (spin % 256 == 255)
            sched_yield();
    }
}

} // namespace LocalQwen
