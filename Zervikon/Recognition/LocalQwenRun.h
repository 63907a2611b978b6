#pragma once
// One recognition or comment job's handle on the local model helper: the helper starts on the
// first request, serves every later request of the job and ends when the last holder of the run
// (the run itself or a reader taken from it) lets go of it. It is never restarted: after the
// helper has ended or was stopped, every later request fails.
#include "Zervikon/Model/ModelReader.h"

#include <QString>
#include <memory>
#include <optional>

namespace zv {
class QwenModelStore;

class LocalQwenRun {
public:
    // None without a model folder. The run takes its helper and model uses from `store` (the
    // shared store when none is given), which must outlive it.
    static std::shared_ptr<LocalQwenRun> open(const std::optional<QString>& modelDirectory);
    static std::shared_ptr<LocalQwenRun> open(const std::optional<QString>& modelDirectory, QwenModelStore& store);
    ~LocalQwenRun();
    LocalQwenRun(const LocalQwenRun&) = delete;
    LocalQwenRun& operator=(const LocalQwenRun&) = delete;

    const QString& directory() const { return directory_; }
    // A reader answered by this run's helper; it keeps the run alive. A request waits for the
    // app's one helper slot, and a stop during a request ends the helper (SIGTERM).
    ModelReader reader();

private:
    LocalQwenRun(QString directory, QwenModelStore& store);
    QString read(const QString& instructions, const QString& prompt, const QList<QImage>& images, int maximumTokens,
                 const std::stop_token& stop);
    struct Helper;
    QString directory_;
    QwenModelStore& store_;
    std::unique_ptr<Helper> helper_;
    std::weak_ptr<LocalQwenRun> self_;
};

} // namespace zv
