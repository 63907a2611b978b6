#pragma once
// Timing helpers shared by the benchmark programs.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace zv::bench {

inline double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The calling thread's time so far on a processor and waiting for one in the run queue (Linux
// schedstat; the wait is 0 where the kernel does not keep it), in milliseconds.
struct ThreadTimes {
    double cpuMs = 0;
    double waitMs = 0;

    static ThreadTimes now()
    {
        ThreadTimes times;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        times.cpuMs = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long onCpu = 0, waiting = 0;
            if (std::fscanf(f, "%llu %llu", &onCpu, &waiting) == 2)
                times.waitMs = double(waiting) / 1e6;
            std::fclose(f);
        }
        return times;
    }
};

// Median of `runs` timings in milliseconds; `body` gets the run's index.
inline double median(int runs, const std::function<void(int)>& body)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body(i);
        times.append(msSince(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace zv::bench
