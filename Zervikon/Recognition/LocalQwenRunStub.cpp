// Stand-in until the helper client is built: a run never starts a helper, and its reader fails.
#include "Zervikon/Recognition/LocalQwenRun.h"

#include <stdexcept>

namespace zv {

struct LocalQwenRun::Helper {};

std::shared_ptr<LocalQwenRun> LocalQwenRun::open(const std::optional<QString>& modelDirectory)
{
    if (!modelDirectory)
        return nullptr;
    std::shared_ptr<LocalQwenRun> run(new LocalQwenRun(*modelDirectory));
    run->self_ = run;
    return run;
}

LocalQwenRun::LocalQwenRun(QString directory) : directory_(std::move(directory)) {}
LocalQwenRun::~LocalQwenRun() = default;

ModelReader LocalQwenRun::reader()
{
    return [](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) -> QString {
        throw std::runtime_error("Het lokale Qwen-onderdeel ontbreekt in deze appversie.");
    };
}

} // namespace zv
