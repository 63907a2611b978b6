#pragma once
// Background threads that yield the processor to the UI thread: the calling thread's scheduling
// weight is lowered (Linux: a nice value of 10 for this thread alone). Safe to call again.
namespace zv::BackgroundPriority {

void lowerCurrentThread();

} // namespace zv::BackgroundPriority
