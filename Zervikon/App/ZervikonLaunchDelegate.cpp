/*
 * Passes launch, activation, reopening and termination on to the project session it owns, and
 * holds the first-launch offer back until no startup panel is in the way. Activation and reopening
 * do nothing in the session until launching has finished. Both the end of launching and each later
 * activation lead to offerWhenActive, which lets one wait run at a time; waitAndOffer then repeats
 * itself through the scheduler.
 */
#include "Zervikon/App/ZervikonLaunchDelegate.h"

#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

#include <QPointer>

namespace zv {

using namespace std::chrono_literals;

// A null defaults, windows or scheduler falls back to the shared one; documents goes to the
// session as given. projects_ is declared after the three references, so they are bound before the
// session is built from them.
ZervikonLaunchDelegate::ZervikonLaunchDelegate(Preferences* defaults, DocumentController* documents,
                                               WindowSystem* windows, Scheduler* scheduler)
    : defaults_(defaults ? *defaults : Preferences::standard()), windows_(windows ? *windows : WindowSystem::shared()),
      scheduler_(scheduler ? *scheduler : Scheduler::main()),
      projects_(std::make_unique<ProjectSession>(defaults_, documents, &windows_, &scheduler_))
{
    needsFirstLaunchOffer = [] { return QwenModelPrompts::needsFirstLaunchOffer(); };
    offerOnFirstLaunch = [] { QwenModelPrompts::offerOnFirstLaunch(); };
}

// Defined here because the unique_ptr needs the complete ProjectSession to delete it, and the
// header only forward-declares that type.
ZervikonLaunchDelegate::~ZervikonLaunchDelegate() = default;

void ZervikonLaunchDelegate::applicationWillFinishLaunching() { NativeWorkspaceViewMenu::prepareForLaunch(defaults_); }

void ZervikonLaunchDelegate::applicationDidFinishLaunching()
{
    NativeWorkspaceViewMenu::shared().start();
    // Set before restoring, so an activation that arrives while projects are being restored is
    // already acted on.
    finishedLaunching_ = true;
    if (handSessionToApplication)
        handSessionToApplication(projects_.get());
    projects_->restoreOnLaunch();
    BackgroundTasks::shared().trackQwenModelDownload();
    offerWhenActive();
}

void ZervikonLaunchDelegate::applicationDidBecomeActive()
{
    if (!finishedLaunching_)
        return;
    projects_->showOpenPanelIfNeeded();
    offerWhenActive();
}

bool ZervikonLaunchDelegate::applicationShouldHandleReopen(bool)
{
    if (finishedLaunching_)
        projects_->showOpenPanelIfNeeded();
    return true;
}

void ZervikonLaunchDelegate::applicationWillTerminate() { projects_->applicationWillTerminate(); }

void ZervikonLaunchDelegate::offerWhenActive()
{
    if (!finishedLaunching_ || waitingToOffer_ || !needsFirstLaunchOffer || !needsFirstLaunchOffer())
        return;
    // Set before the call, because waitAndOffer clears it again before returning when nothing is
    // in the way.
    waitingToOffer_ = true;
    waitAndOffer();
}

void ZervikonLaunchDelegate::waitAndOffer()
{
    // Never over the Open panel, a sheet or a modal window: look again every 0.25 s.
    if (windows_.isApplicationActive() && projects_->isPresentingStartupUI()) {
        // The delayed call may come after the delegate is gone; the weak pointer then turns it
        // into nothing.
        QPointer<ZervikonLaunchDelegate> self(this);
        scheduler_.after(250ms, [self] {
            if (self)
                self->waitAndOffer();
        });
        // waitingToOffer_ stays true here, so an activation during the wait does not start a
        // second one.
        return;
    }
    // When the app is inactive the wait ends without an offer, and the next activation starts it
    // again.
    if (windows_.isApplicationActive() && offerOnFirstLaunch)
        offerOnFirstLaunch();
    waitingToOffer_ = false;
}

} // namespace zv
