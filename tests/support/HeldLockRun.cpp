#include "tests/support/HeldLockRun.h"

#include "Platform/Document/DocumentLock.h"

#include <cstdio>

namespace zv::test {

int holdLockUntilTold(const QString& projectPath)
{
    DocumentLock::Attempt attempt = DocumentLock::take(projectPath);
    if (!attempt.lock) {
        std::printf("held %lld\n", attempt.heldBy ? static_cast<long long>(attempt.heldBy->pid) : 0LL);
        std::fflush(stdout);
        return 0;
    }
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    attempt.lock.reset();
    return 0;
}

} // namespace zv::test
