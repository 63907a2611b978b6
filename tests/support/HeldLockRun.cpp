/*
 * Takes the project's lock in this process, reports the outcome as one flushed line on standard
 * output and, when it holds the lock, blocks on standard input until told to let go.
 */
#include "tests/support/HeldLockRun.h"

#include "Platform/Document/DocumentLock.h"

#include <cstdio>
#include <grp.h>
#include <unistd.h>

namespace zv::test {

int holdLockUntilTold(const QString& projectPath, std::optional<uid_t> user)
{
    // The groups go first: after setuid has given up root, the process may no longer change them.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(*user)) != 0 || ::setuid(*user) != 0)) {
        std::puts("no user");
        return 1;
    }
    DocumentLock::Attempt attempt = DocumentLock::take(projectPath);
    if (!attempt.lock) {
        if (attempt.heldBy)
            std::printf("held %lld\n", static_cast<long long>(attempt.heldBy->pid));
        else
            std::puts("none");
        std::fflush(stdout);
        return 0;
    }
    std::puts("ready");
    std::fflush(stdout);
    // End of input ends the wait too, so closing the pipe also releases the lock.
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    attempt.lock.reset();
    return 0;
}

} // namespace zv::test
