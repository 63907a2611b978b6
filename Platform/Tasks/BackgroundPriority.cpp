#include "Platform/Tasks/BackgroundPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::BackgroundPriority {

void lowerCurrentThread()
{
    constexpr int backgroundNice = 10;
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // PRIO_PROCESS with a thread id sets the nice value of that thread only.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, backgroundNice);
}

} // namespace zv::BackgroundPriority
