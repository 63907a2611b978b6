#pragma once
// The runtime's worker threads. A job is a count of chunks that the caller and the workers claim
// one by one; the caller returns when every chunk is done, so a worker that the system has not
// scheduled yet never holds a job up (on a busy machine a fork-join barrier waits for every
// thread of the team).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace LocalQwen {

class WorkerPool {
public:
    static WorkerPool& instance();
    ~WorkerPool();

    void setThreads(int threads); // the caller counts as one
    int threads() const { return int(m_workers.size()) + 1; }
    // How many of the threads take part in jobs, the caller counted, 1 to threads(); the others
    // sleep until they are let in again. All of them after setThreads. Call between jobs.
    void setActive(int threads);
    int active() const { return m_active.load(std::memory_order_relaxed); }
    // One step of a short wait for another thread.
    static void relax();

    // Runs body(i) for 0 <= i < count, spread over the threads; returns when all have run.
    template<typename F>
    void run(int count, F&& body)
    {
        if (count <= 0)
            return;
        if (count == 1 || active() == 1 || insideJob()) {
            for (int i = 0; i < count; ++i)
                body(i);
            return;
        }
        using Body = std::remove_reference_t<F>;
        runJob(count, [](void* context, int i) { (*static_cast<Body*>(context))(i); }, &body);
    }

private:
    static bool insideJob();
    using Call = void (*)(void*, int);
    WorkerPool() = default;
    void runJob(int count, Call call, void* context);
    bool claimAndRun(std::uint32_t generation);
    void workerLoop(int index);
    void stopWorkers();

    // [generation:24][count:20][next:20]
    std::atomic<std::uint64_t> m_ticket {0};
    std::atomic<int> m_done {0};
    Call m_call = nullptr;
    void* m_context = nullptr;
    std::uint32_t m_generation = 0;
    std::atomic<int> m_sleepers {0};
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_active {1};
    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers that take part, when a job comes
    std::condition_variable m_letIn; // workers left out, when they take part again
    std::vector<std::thread> m_workers;
};

// Chooses by timing how many threads a recurring step runs on: all of the pool's or about half.
// A job waits for its slowest thread, so on a host that deschedules threads (other programs, other
// virtual machines) fewer threads can finish a step sooner. Results do not depend on the count.
// Both are timed at the start and again every `kRecheck` steps.
class ThreadChoice {
public:
    // Sets the threads for the next step active and returns their count.
    int begin();
    // The time the step took.
    void end(double seconds);
    // The count it runs on between checks; all threads before the first decision.
    int chosen() const { return m_chosen; }

private:
    static constexpr int kTimed = 2, kRecheck = 64;
    int m_step = 0;
    int m_threads = 0;
    int m_chosen = 0;
    double m_bestAll = 0, m_bestHalf = 0;
};

} // namespace LocalQwen
