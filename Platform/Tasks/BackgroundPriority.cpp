#include "Platform/Tasks/BackgroundPriority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv::BackgroundPriority {

namespace {
// Nice value of background threads: under a machine busy with other work they get a small share
// beside the UI thread of the same process, and all of an idle processor.
constexpr int backgroundNice = 10;
} // namespace

void lowerForThisThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef __linux__
    // On Linux the nice value is a thread's own; a failure leaves the thread as it was.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current < backgroundNice)
        setpriority(PRIO_PROCESS, tid, backgroundNice);
#endif
}

} // namespace zv::BackgroundPriority
