#include "Platform/Memory/MemoryPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zv::memory {

void returnBigBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends glibc's dynamic raising of it (and of the trim threshold).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace zv::memory
