#pragma once
// Background work that must not take the processor from the UI thread: the calling thread is
// scheduled at a lower priority (a higher nice value) from then on. Each thread lowers itself
// once; calling again costs nothing.
namespace zv::BackgroundPriority {

void lowerForThisThread();

} // namespace zv::BackgroundPriority
