#pragma once
// A file system that cannot sync: while a SyncAnswer lives, every data sync (fdatasync) of this
// process fails with one error number, as a virtual machine's shared folder answers EINVAL. It
// stands in front of the C library's fdatasync for the whole test program and passes every sync
// through to the kernel while none lives.
namespace zv::test {

class SyncAnswer {
public:
    explicit SyncAnswer(int error);
    ~SyncAnswer();
    SyncAnswer(const SyncAnswer&) = delete;
    SyncAnswer& operator=(const SyncAnswer&) = delete;
    // How many syncs it has answered.
    int answered() const;
};

} // namespace zv::test
