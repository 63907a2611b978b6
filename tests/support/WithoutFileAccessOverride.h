#pragma once
// While it lives, the calling thread checks file permissions as an ordinary user's process does:
// the tests run as root, whose CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH would read any file. Both
// leave the thread's effective set and come back when it goes. Without them nothing changes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::test {

class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
        fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
    }
    ~WithoutFileAccessOverride()
    {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

} // namespace zv::test
