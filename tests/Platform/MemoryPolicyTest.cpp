#include "Platform/Memory/MemoryPolicy.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zv;

namespace {

// The process's resident anonymous memory in bytes.
qint64 residentAnonymous() { return test::processStatusBytes("RssAnon"); }

// Keeps a processor busy for about `ms` milliseconds.
void work(int ms)
{
    QElapsedTimer clock;
    clock.start();
    volatile unsigned sum = 0;
    while (clock.elapsed() < ms)
        for (unsigned i = 0; i < 100000; ++i)
            sum = sum + i;
}

} // namespace

#if defined(__GLIBC__)
TEST(MemoryPolicy, BlocksFreedInsideAHeapGoBackWhileTheProcessWorks)
{
    ZERVIKON_SKIP_UNDER_ADDRESS_SANITIZER("it measures glibc's heap, and the sanitizer brings its own allocator");
    // 64 MiB of small blocks, then one block above them that keeps glibc from giving the space
    // back by shrinking the heap's top.
    constexpr qint64 total = 64 << 20;
    constexpr size_t block = 2048;
    std::vector<char*> blocks;
    for (qint64 i = 0; i < total / qint64(block); ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(block)));
        std::memset(blocks.back(), 1, block);
    }
    // The last block lies highest; it stays.
    char* pin = blocks.back();
    blocks.pop_back();
    const qint64 filled = residentAnonymous();
    ASSERT_GT(filled, 0);
    for (char* b : blocks)
        std::free(b);
    blocks = {};
    if (residentAnonymous() < filled - total / 2)
        GTEST_SKIP() << "this allocator gave the freed blocks back by itself";

    memory::keepReturningFreeMemory();
    QElapsedTimer clock;
    clock.start();
    while (residentAnonymous() > filled - total * 3 / 4 && clock.elapsed() < 10000)
        work(50);
    EXPECT_LT(residentAnonymous(), filled - total * 3 / 4) << "resident " << residentAnonymous() << " of " << filled;
    std::free(pin);
}
#endif
