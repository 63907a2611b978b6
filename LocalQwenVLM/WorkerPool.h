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
    // One step of a short wait for another thread.
    static void relax();

    // Runs body(i) for 0 <= i < count, spread over the threads; returns when all have run.
    template<typename F>
    void run(int count, F&& body)
    {
        if (count <= 0)
            return;
        if (count == 1 || m_workers.empty() || insideJob()) {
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
    void workerLoop();
    void stopWorkers();

    // [generation:24][count:20][next:20]
    std::atomic<std::uint64_t> m_ticket {0};
    std::atomic<int> m_done {0};
    Call m_call = nullptr;
    void* m_context = nullptr;
    std::uint32_t m_generation = 0;
    std::atomic<int> m_sleepers {0};
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_workers;
};

} // namespace LocalQwen
