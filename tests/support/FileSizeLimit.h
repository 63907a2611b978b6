#pragma once
// A disk with little room left, without root: while a FileSizeLimit lives, no file of this process
// grows past `bytes`. A write across the limit is cut short there and the next one fails (EFBIG,
// with SIGXFSZ ignored), as on a disk that fills up in the middle of a write.
#include <csignal>
#include <sys/resource.h>

namespace zv::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        ignoring_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = rlim_t(bytes < 0 ? 0 : bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, ignoring_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*ignoring_)(int) = SIG_DFL;
};

} // namespace zv::test
