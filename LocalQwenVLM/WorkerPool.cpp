#include "LocalQwenVLM/WorkerPool.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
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
    m_letIn.notify_all();
    for (std::thread& t : m_workers)
        t.join();
    m_workers.clear();
    m_stop = false;
}

void WorkerPool::setThreads(int threads)
{
    if (threads < 1)
        threads = 1;
    if (threads != this->threads()) {
        stopWorkers();
        for (int i = 1; i < threads; ++i)
            m_workers.emplace_back([this, i] { workerLoop(i - 1); });
    }
    setActive(threads);
}

void WorkerPool::setActive(int threads)
{
    threads = std::clamp(threads, 1, this->threads());
    if (m_active.exchange(threads) < threads) {
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_letIn.notify_all();
    }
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

void WorkerPool::workerLoop(int index)
{
    auto included = [&] { return index + 1 < m_active.load(std::memory_order_acquire); };
    std::uint32_t seen = generationOf(m_ticket.load(std::memory_order_acquire));
    while (true) {
        if (!included()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_letIn.wait(lock, [&] { return m_stop.load() || included(); });
            if (m_stop)
                return;
            // A job that runs now began without this worker.
            seen = generationOf(m_ticket.load(std::memory_order_acquire));
            continue;
        }
        // Spin between the jobs of one forward pass, then sleep. The spin is long and timed: a
        // worker that sleeps comes back only when its CPU is woken, which in a virtual machine on
        // a busy host can take milliseconds; jobs then outlast a short spin, and every job waits
        // for sleeping workers.
        std::uint64_t t = m_ticket.load(std::memory_order_acquire);
        const auto spinStart = std::chrono::steady_clock::now();
        for (int spin = 0; generationOf(t) == seen; ++spin) {
            _mm_pause();
            if (spin % 256 == 255) {
                if (std::chrono::steady_clock::now() - spinStart > kSpinBeforeSleep || !included())
                    break;
                sched_yield();
            }
            t = m_ticket.load(std::memory_order_acquire);
        }
        if (generationOf(t) == seen) {
            if (!included())
                continue;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_sleepers.fetch_add(1);
            m_wake.wait(lock, [&] { return m_stop.load() || generationOf(m_ticket.load()) != seen || !included(); });
            m_sleepers.fetch_sub(1);
            if (m_stop)
                return;
            t = m_ticket.load(std::memory_order_acquire);
        }
        // The count a job is posted with was set before it: a worker left out of it sees so here.
        if (!included())
            continue;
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

int ThreadChoice::begin()
{
    WorkerPool& pool = WorkerPool::instance();
    if (m_threads != pool.threads()) {
        *this = ThreadChoice();
        m_threads = m_chosen = pool.threads();
    }
    const int half = (m_threads + 1) / 2;
    int threads = m_chosen;
    if (m_threads >= 4) {
        // One step untimed (caches and the workers' wake-up), then each count timed in turn.
        const int phase = m_step % (1 + 2 * kTimed + kRecheck);
        if (phase == 0)
            m_bestAll = m_bestHalf = 0;
        else if (phase <= kTimed)
            threads = m_threads;
        else if (phase <= 2 * kTimed)
            threads = half;
    }
    pool.setActive(threads);
    return threads;
}

void ThreadChoice::end(double seconds)
{
    if (m_threads >= 4) {
        const int phase = m_step % (1 + 2 * kTimed + kRecheck);
        double& best = phase >= 1 && phase <= kTimed ? m_bestAll : m_bestHalf;
        if (phase >= 1 && phase <= 2 * kTimed && (best == 0 || seconds < best))
            best = seconds;
        // Half the threads only when clearly faster: on a quiet machine all of them are.
        if (phase == 2 * kTimed)
            m_chosen = m_bestHalf < 0.97 * m_bestAll ? (m_threads + 1) / 2 : m_threads;
    }
    ++m_step;
}

} // namespace LocalQwen
