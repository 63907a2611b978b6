#pragma once
// A build-like load on every core, for the benchmarks that time the UI thread while the machine
// is busy: one process per core at the normal priority, all in one session of their own as a
// build started from a terminal is, each working like a compiler in rounds of about a second that
// take fresh memory, work through it at random and give it back. Started by the bench around the
// part it times (which begins once every process is at work), ended with it, and bounded in time:
// each process ends by itself after `seconds`. The processes are the bench program started anew
// (a bench's main first hands their runs to runChild): forked copies would share the bench's
// memory, and its every first write to a page would copy it.
#include <QString>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zv::bench {

class BusyMachine {
public:
    explicit BusyMachine(int seconds) : seconds_(seconds), cores_(QThread::idealThreadCount())
    {
        int ready[2] = {-1, -1};
        if (pipe(ready) != 0)
            return;
        fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        // The session's leader starts the workers and waits for them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        leader_ = spawn("--busy-machine-session", seconds, cores_, ready[1], &attributes);
        posix_spawnattr_destroy(&attributes);
        close(ready[1]);
        // Every worker at work (started, its first memory taken), or ten seconds gone.
        pollfd wait{ready[0], POLLIN, 0};
        while (atWork_ < cores_ && poll(&wait, 1, 10000) > 0) {
            char byte = 0;
            if (read(ready[0], &byte, 1) != 1)
                break;
            ++atWork_;
        }
        close(ready[0]);
    }
    ~BusyMachine()
    {
        if (leader_ <= 0)
            return;
        kill(-leader_, SIGKILL); // the whole session's group
        waitpid(leader_, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    QString description() const
    {
        return QStringLiteral("%1 busy processes (one per core, %2 at work when timing began) in a session of their "
                              "own, each in rounds of a second through 32 MB of fresh memory; started for this part, "
                              "ended with it, each at most %3 s")
            .arg(cores_)
            .arg(atWork_)
            .arg(seconds_);
    }

    // In a bench's main, first: runs a process of a BusyMachine and returns true when this is one.
    static bool runChild(int argc, char** argv)
    {
        if (argc != 5)
            return false;
        const int seconds = std::atoi(argv[2]), value = std::atoi(argv[3]), readyFd = std::atoi(argv[4]);
        if (std::strcmp(argv[1], "--busy-machine-session") == 0) {
            for (int i = 0; i < value; ++i)
                spawn("--busy-machine", seconds, int(unsigned(i) * 2654435761u % 1000003u) + 1, readyFd, nullptr);
            close(readyFd);
            while (wait(nullptr) > 0) {
            }
            _exit(0);
        }
        if (std::strcmp(argv[1], "--busy-machine") == 0)
            work(seconds, unsigned(value), readyFd);
        return false;
    }

private:
    static pid_t spawn(const char* role, int seconds, int value, int readyFd, posix_spawnattr_t* attributes)
    {
        const std::string time = std::to_string(seconds), number = std::to_string(value), fd = std::to_string(readyFd);
        char program[] = "/proc/self/exe";
        char* argv[] = {program, const_cast<char*>(role), const_cast<char*>(time.c_str()),
                        const_cast<char*>(number.c_str()), const_cast<char*>(fd.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, attributes, argv, environ) != 0)
            return -1;
        return pid;
    }

    static double secondsSince(const timespec& start)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
    }

    [[noreturn]] static void work(int seconds, unsigned seed, int readyFd)
    {
        constexpr size_t bytes = size_t(32) << 20;
        constexpr size_t words = bytes / sizeof(unsigned);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        unsigned x = seed;
        // Rounds of different lengths, so the processes do not take their memory all at once.
        const double round = 0.8 + double(seed % 5) / 10;
        for (int n = 0;; ++n) {
            auto* buffer = static_cast<unsigned*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (buffer == MAP_FAILED)
                _exit(1);
            // The first pages taken at once, the rest as the work reaches them.
            std::memset(buffer, 0, bytes / 8);
            if (n == 0 && readyFd >= 0) {
                const char byte = 1;
                (void)!write(readyFd, &byte, 1);
                close(readyFd);
            }
            timespec roundStart{};
            clock_gettime(CLOCK_MONOTONIC, &roundStart);
            while (secondsSince(roundStart) < round) {
                for (size_t i = 0; i < 8192; ++i) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    buffer[x % words] += x;
                }
                if (secondsSince(start) >= seconds)
                    _exit(0);
            }
            munmap(buffer, bytes);
        }
    }

    int seconds_;
    int cores_;
    int atWork_ = 0;
    pid_t leader_ = -1;
};

} // namespace zv::bench
