#pragma once
// Timing helpers shared by the benchmark programs.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

namespace zv::bench {

inline double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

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
