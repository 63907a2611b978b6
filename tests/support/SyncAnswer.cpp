/*
 * Two process-wide atomics join SyncAnswer to the fdatasync defined here: zero passes calls to the
 * kernel, and overlapping SyncAnswers share one count and stop together when either is destroyed.
 */
#include "tests/support/SyncAnswer.h"

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::test {
namespace {

std::atomic<int> answer{0};
std::atomic<int> answers{0};

} // namespace

SyncAnswer::SyncAnswer(int error)
{
    answers = 0;
    answer = error;
}

SyncAnswer::~SyncAnswer() { answer = 0; }

int SyncAnswer::answered() const { return answers; }

} // namespace zv::test

extern "C" int fdatasync(int fd)
{
    if (const int error = zv::test::answer.load()) {
        ++zv::test::answers;
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_fdatasync, fd));
}
