#pragma once
// One recognition or comment job's handle on the local model helper: the helper starts on the
// first request, serves every later request of the job and ends when the last holder of the run
// (the run itself or a reader taken from it) lets go of it.
#include "Zervikon/Model/ModelReader.h"

#include <QString>
#include <memory>
#include <optional>

namespace zv {

class LocalQwenRun {
public:
    // None without a model folder.
    static std::shared_ptr<LocalQwenRun> open(const std::optional<QString>& modelDirectory);
    ~LocalQwenRun();
    LocalQwenRun(const LocalQwenRun&) = delete;
    LocalQwenRun& operator=(const LocalQwenRun&) = delete;

    const QString& directory() const { return directory_; }
    // A reader answered by this run's helper; it keeps the run alive.
    ModelReader reader();

private:
    explicit LocalQwenRun(QString directory);
    struct Helper;
    QString directory_;
    std::unique_ptr<Helper> helper_;
    std::weak_ptr<LocalQwenRun> self_;
};

} // namespace zv
