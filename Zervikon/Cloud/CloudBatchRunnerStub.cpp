// Stub until cloud batches are built: no batch is ever started.
#include "Zervikon/Cloud/CloudBatchRunner.h"

namespace zv {

CloudBatchRunner& CloudBatchRunner::shared()
{
    static CloudBatchRunner* runner = new CloudBatchRunner();
    return *runner;
}

} // namespace zv
