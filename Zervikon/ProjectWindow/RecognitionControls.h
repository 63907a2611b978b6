#pragma once
// The recognition row of the assign and link sidebars: its title, reason, tint and whether it
// takes clicks; and the offer to download the local model in front of a local recognition.
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv {
class LinkingValues;
struct Project;

namespace RecognitionControls {

inline constexpr double sidebarActionHeight = 40;

// Why a recognition of the scope cannot start; none when it can.
std::optional<QString> unavailableReason(const Project& project, ScanRecognitionScope scope);
std::optional<QString> unavailableReason(const LinkingValues& linking, ScanRecognitionScope scope);

struct Row {
    bool cloud = false;
    QString title;
    std::optional<QString> reason;
    bool available = false;
    bool interactive = false;
    double tintOpacity = 0.1; // of the step's accent
};
// `cloudReason` is the reason of the cloud question recognition (asked only in the link step).
Row row(const Project& project, WorkStep step, ScanRecognitionScope scope, bool recognitionRuns,
        const std::function<std::optional<QString>()>& cloudReason);
Row row(const LinkingValues& linking, WorkStep step, ScanRecognitionScope scope, bool recognitionRuns,
        const std::function<std::optional<QString>()>& cloudReason);

// The local model's answer to "may this run now?", with the download as the third way.
enum class ModelChoice { download, continueWithoutModel, cancel };
enum class ModelState { downloading, failed, unavailable, notInstalled, installed };

// Runs a local recognition now, after the model download, or never. One action waits per window;
// further ones are dropped while it waits.
class DownloadOffer {
public:
    struct Services {
        std::function<bool()> installed;
        std::function<ModelState()> state;
        std::function<std::optional<QString>()> failureMessage;
        // Asks the teacher; `answered` runs once on the UI thread, possibly before this returns.
        std::function<void(bool waitingForDownload, std::function<void(ModelChoice)> answered)> ask;
        std::function<void()> startDownload;
        // Calls back on the UI thread once the download ended (true: the model is installed).
        std::function<void(std::function<void(bool)>)> waitForDownload;
    };
    struct Window {
        std::function<std::optional<QUuid>()> queued;
        std::function<void(std::optional<QUuid>)> setQueued;
        std::function<bool()> recognitionRuns;
        std::function<void(QString)> reportFailure;
    };

    DownloadOffer(Services services, Window window) : services_(std::move(services)), window_(std::move(window)) {}
    void run(std::function<void()> action);

private:
    static void answered(const Services& services, const Window& window, bool waiting, ModelChoice choice,
                         std::function<void()> action);
    Services services_;
    Window window_;
};

} // namespace RecognitionControls
} // namespace zv
