#pragma once
// The application delegate: owns the project session and drives it from launch, activation,
// reopening and termination; makes the first-launch offer of the local model.
#include <QObject>
#include <functional>
#include <memory>

namespace zv {
class DocumentController;
class Preferences;
class ProjectSession;
class Scheduler;
class WindowSystem;

class ZervikonLaunchDelegate : public QObject {
    Q_OBJECT
public:
    explicit ZervikonLaunchDelegate(Preferences* defaults = nullptr, DocumentController* documents = nullptr,
                                    WindowSystem* windows = nullptr, Scheduler* scheduler = nullptr);
    ~ZervikonLaunchDelegate() override;

    ProjectSession& projects() { return *projects_; }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    // Always true: the normal reopen handling goes on.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();

    bool finishedLaunching() const { return finishedLaunching_; }
    bool waitingToOffer() const { return waitingToOffer_; }

    // Hands the session to the application object (its weak `projects`).
    std::function<void(ProjectSession*)> handSessionToApplication;
    // The local model's first-launch offer (replaceable in tests).
    std::function<bool()> needsFirstLaunchOffer;
    std::function<void()> offerOnFirstLaunch;

private:
    void offerWhenActive();
    void waitAndOffer();

    Preferences& defaults_;
    WindowSystem& windows_;
    Scheduler& scheduler_;
    std::unique_ptr<ProjectSession> projects_;
    bool finishedLaunching_ = false;
    bool waitingToOffer_ = false;
};

} // namespace zv
