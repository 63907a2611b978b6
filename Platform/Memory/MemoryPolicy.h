#pragma once
// How the process's allocator hands memory back to the system.

namespace zv::memory {

// Big blocks (page images, PDF bytes, decoded blobs) get pages of their own and go back to the
// system when freed. Without it glibc raises its threshold after the first big free and keeps
// later page images in its heaps, where freed ones stay resident. Each thread gets a heap of its
// own, so none waits on the lock of another that is preempted inside the allocator. Call once,
// early in main.
void returnBigBlocksWhenFreed();

// Hands the free memory of all of the allocator's heaps back to the system, the per-thread heaps
// that worker threads filled with many small blocks included. After a big batch of work.
void returnFreeMemory();

// Keeps handing free memory back while the process works: a thread of its own looks four times a
// second whether the process used the processor since it last looked, and if so trims the heaps
// (returnFreeMemory). glibc by itself gives back only the top of a heap, so the pages of blocks
// freed inside one (a render's parse buffers, an export's objects, the old values of an edited
// document) stay resident, and with many threads that waste grows to tens of megabytes. An idle
// process is left alone. Call once, early in main; later calls do nothing.
void keepReturningFreeMemory();

} // namespace zv::memory
