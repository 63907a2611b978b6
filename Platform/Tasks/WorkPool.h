#pragma once
// The pool for the application's own background work (recognition, imports, page loading).
// Qt splits some image operations of the UI thread over QThreadPool::globalInstance() and waits
// for the parts, so long work kept off that pool cannot hold a frame back.
class QThreadPool;

namespace zv::WorkPool {

QThreadPool& shared();

} // namespace zv::WorkPool
