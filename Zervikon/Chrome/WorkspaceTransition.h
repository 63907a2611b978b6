#pragma once
// The covered change between work steps: a cover fades in over the sidebar split, shows a loading
// screen, stays while the new step mounts and its PDF panes load, and fades out once every pane
// the step shows has reported ready after a layout pass, or 5 s after the pick.
//
// The pane-ready contract: a view that shows one of the panes takes `forPane` of the readiness it
// is handed and calls `report` once for each new id, on the UI thread, after its document has been
// laid out and drawn; a view that stands in for an empty pane reports as soon as it is shown.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/WorkStep.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class WorkspaceSelection;

enum class WorkspacePDFPane { scan, solution, exercise, analysis };
using WorkspacePDFPanes = QSet<WorkspacePDFPane>;

// What one pane view holds.
struct WorkspacePDFReadiness {
    QUuid id;
    std::function<void()> report;
};

// What the mounted step receives for all its panes.
struct WorkspaceFadeReadiness {
    QUuid id;
    std::function<void(WorkspacePDFPane)> report;
    WorkspacePDFReadiness forPane(WorkspacePDFPane pane) const;
};

// Remembers the id a pane last reported, so it reports once per request.
class WorkspacePaneReporter {
public:
    // Reports when the readiness carries an id not reported yet; true when it reported.
    bool reportIfNew(const std::optional<WorkspacePDFReadiness>& readiness);

private:
    QUuid last_;
};

// The cover that a transition drives (a widget over the sidebar split).
class WorkspaceFadeSurface {
public:
    virtual ~WorkspaceFadeSurface() = default;
    // Fades from the opacity on screen to `target`; a zero duration sets it at once.
    virtual void animateOpacity(double target, std::chrono::milliseconds duration) = 0;
    // The loading screen of the step, or none (a blocked step shows the background alone).
    virtual void showLoading(std::optional<WorkStep> step, qint64 seed) = 0;
    // Takes the window's background colour of the current appearance.
    virtual void updateBackground() = 0;
};

class WorkspaceTransition {
public:
    static constexpr std::chrono::milliseconds fadeInDuration{250};
    static constexpr std::chrono::milliseconds fadeOutDuration{200};
    static constexpr std::chrono::milliseconds readinessTimeout{5000};

    struct Request {
        QUuid id;
        WorkStep step;
        std::optional<WorkspacePDFPanes> panes;
        WorkspacePDFPanes ready;
        bool laidOut = false;
    };

    explicit WorkspaceTransition(Scheduler& scheduler = Scheduler::main());
    ~WorkspaceTransition();
    WorkspaceTransition(const WorkspaceTransition&) = delete;
    WorkspaceTransition& operator=(const WorkspaceTransition&) = delete;

    // The surface registers itself once it exists and unregisters when it goes.
    void setSurface(WorkspaceFadeSurface* surface) { surface_ = surface; }
    WorkspaceFadeSurface* surface() const { return surface_; }

    void prepare(WorkStep step, bool blocked, bool reduceMotion);
    // Ends any transition: the cover fades out, or disappears at once.
    void cancel(bool revealingMountedWorkspace);

    // Exists only while a request runs for exactly the mounted step.
    std::optional<WorkspaceFadeReadiness> readiness(WorkStep mounted, const WorkspacePDFPanes& panes,
                                                    WorkspaceSelection& selection);
    // Records the panes the mounted step shows; true when this changed the request.
    bool expect(const QUuid& id, const WorkspacePDFPanes& panes);
    // A layout pass for those panes has completed.
    void didLayOut(const QUuid& id, const WorkspacePDFPanes& panes, WorkStep selected);
    // The cover was updated with the mounted step's readiness id and panes: states the panes and,
    // when they changed, runs `layOut` on the next turn of the event loop (it lays out the window
    // and answers false when there is no window), then records the layout pass.
    void overlayUpdated(const std::optional<QUuid>& readinessID, const WorkspacePDFPanes& panes,
                        WorkspaceSelection& selection, std::function<bool()> layOut);

    const std::optional<Request>& request() const { return request_; }
    bool hasPendingTimeout() const { return timeout_.isPending(); }

private:
    void revealIfReady(WorkStep selected);

    Scheduler& scheduler_;
    WorkspaceFadeSurface* surface_ = nullptr;
    std::optional<Request> request_;
    ScheduledCall timeout_;
    std::shared_ptr<WorkspaceTransition*> self_;
};

// A pick of `picked` in the toolbar while `mounted` is the step in the window: a pick back to the
// mounted step ends the transition and settles the toolbar; any other starts the cover (without
// the loading screen when the step will be blocked) and commits the step through `commit` once
// the cover is opaque.
void pickWorkspaceStep(WorkspaceTransition& transition, WorkspaceSelection& selection, WorkStep picked,
                       WorkStep mounted, bool blocked, bool reduceMotion, std::function<void(WorkStep)> commit);

// Stands in for a pane with nothing to show: reports the pane ready on the turn after it is handed
// a readiness with a new id.
class WorkspacePDFPlaceholder {
public:
    explicit WorkspacePDFPlaceholder(WorkspacePDFPane pane, Scheduler& scheduler = Scheduler::main());
    ~WorkspacePDFPlaceholder();
    WorkspacePDFPlaceholder(const WorkspacePDFPlaceholder&) = delete;
    WorkspacePDFPlaceholder& operator=(const WorkspacePDFPlaceholder&) = delete;

    void setReadiness(const std::optional<WorkspaceFadeReadiness>& readiness);
    WorkspacePDFPane pane() const { return pane_; }

private:
    WorkspacePDFPane pane_;
    Scheduler& scheduler_;
    std::optional<QUuid> id_;
    ScheduledCall pending_;
};

// The loading screen of a step: title, subtitle and symbol.
namespace WorkspaceLoadingScreen {
QString title(WorkStep step);
QString subtitle(WorkStep step, qint64 seed);
QString symbol(WorkStep step);
} // namespace WorkspaceLoadingScreen

} // namespace zv
