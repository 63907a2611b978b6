#pragma once
// Scroll bars of a page stack painted in bands of fewer rows than Qt splits over its thread pool.
// Qt 6 spreads a fill or line taller than about 96 rows over QThreadPool::globalInstance() and
// waits for the parts; a scroll bar repaints at every scroll step, so on a busy machine each step
// would put the UI thread to sleep until other threads got a processor.
class QAbstractScrollArea;

namespace zv::BandedScrollBars {

void install(QAbstractScrollArea* area);

} // namespace zv::BandedScrollBars
