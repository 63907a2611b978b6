/*
 * Runs the cover that hides a change of work step. pickWorkspaceStep starts a request through
 * prepare and lets the selection commit the step; the mounted step then fetches a readiness,
 * states its panes and reports them. Pane reports and the layout pass may arrive in either order,
 * since both end in revealIfReady, which lifts the cover once nothing is outstanding. Each request
 * has a fresh id, and callbacks compare it before acting, so late ones from an earlier pick have
 * no effect.
 */
#include "Zervikon/Chrome/WorkspaceTransition.h"

#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

namespace zv {

// Copies the report function and the pane into the result, which can therefore outlive this
// object.
WorkspacePDFReadiness WorkspaceFadeReadiness::forPane(WorkspacePDFPane pane) const
{
    return {id, [report = report, pane] {
                if (report)
                    report(pane);
            }};
}

bool WorkspacePaneReporter::reportIfNew(const std::optional<WorkspacePDFReadiness>& readiness)
{
    if (!readiness || readiness->id.isNull() || readiness->id == last_)
        return false;
    // Stored before the call, so a report that leads back here with the same id does not run
    // twice. Just the last id is kept: A, A, B reports twice, but A, B, A reports three times.
    last_ = readiness->id;
    if (readiness->report)
        readiness->report();
    return true;
}

// self_ is a shared cell that points back to this object. Scheduled calls and readiness reports
// hold it weakly, so they can outlive the transition and find out that it is gone.
WorkspaceTransition::WorkspaceTransition(Scheduler& scheduler)
    : scheduler_(scheduler), self_(std::make_shared<WorkspaceTransition*>(this))
{
}

WorkspaceTransition::~WorkspaceTransition()
{
    timeout_.cancel();
    *self_ = nullptr;
}

// A new pick replaces the running request and restarts the 5 s limit. With reduced motion or
// without a surface no request is made, so readiness gives none and the cover is cleared at once.
void WorkspaceTransition::prepare(WorkStep step, bool blocked, bool reduceMotion)
{
    if (reduceMotion || !surface_) {
        cancel(false);
        return;
    }
    timeout_.cancel();
    request_ = Request{QUuid::createUuid(), step, std::nullopt, {}, false};
    // The seed comes from the request id, so it stays fixed for this request and is drawn anew for
    // the next.
    surface_->showLoading(blocked ? std::nullopt : std::optional(step), qint64(qHash(request_->id)));
    surface_->updateBackground();
    surface_->animateOpacity(1, fadeInDuration);
    std::weak_ptr<WorkspaceTransition*> weak = self_;
    const QUuid id = request_->id;
    timeout_ = scheduler_.after(readinessTimeout, [weak, id] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        WorkspaceTransition* t = *self;
        t->timeout_ = {};
        // Time is up: the cover lifts even when panes have not reported. The id check keeps this
        // call from ending a later request.
        if (t->request_ && t->request_->id == id)
            t->cancel(true);
    });
}

// Dropping the request makes reports still under way do nothing. The surface is told to go to 0
// even when no request was running.
void WorkspaceTransition::cancel(bool revealing)
{
    timeout_.cancel();
    timeout_ = {};
    request_.reset();
    if (surface_)
        surface_->animateOpacity(0, revealing ? fadeOutDuration : std::chrono::milliseconds(0));
}

std::optional<WorkspaceFadeReadiness> WorkspaceTransition::readiness(WorkStep mounted, const WorkspacePDFPanes& panes,
                                                                     WorkspaceSelection& selection)
{
    if (!request_ || request_->step != mounted)
        return std::nullopt;
    std::weak_ptr<WorkspaceTransition*> weak = self_;
    QPointer<WorkspaceSelection> sel(&selection);
    const QUuid id = request_->id;
    return WorkspaceFadeReadiness{id, [weak, sel, id, panes](WorkspacePDFPane pane) {
                                      auto self = weak.lock();
                                      if (!self || !*self)
                                          return;
                                      WorkspaceTransition* t = *self;
                                      if (!t->request_ || t->request_->id != id)
                                          return;
                                      // The panes may have changed since this readiness was handed
                                      // out, and a report made for the old set does not count.
                                      // Before expect has stated any panes, the report is accepted
                                      // and kept.
                                      if (t->request_->panes && *t->request_->panes != panes)
                                          return;
                                      if (!panes.contains(pane))
                                          return;
                                      t->request_->ready.insert(pane);
                                      if (sel)
                                          t->revealIfReady(sel->toolbarStep());
                                  }};
}

// Panes in both the old and the new set stay ready, because a pane that reports once per id would
// not report again. From {scan, solution}, both ready, to {scan, exercise} leaves scan ready. The
// layout pass must be repeated.
bool WorkspaceTransition::expect(const QUuid& id, const WorkspacePDFPanes& panes)
{
    if (!request_ || request_->id != id)
        return false;
    if (request_->panes && *request_->panes == panes)
        return false;
    request_->panes = panes;
    request_->ready.intersect(panes);
    request_->laidOut = false;
    return true;
}

void WorkspaceTransition::didLayOut(const QUuid& id, const WorkspacePDFPanes& panes, WorkStep selected)
{
    if (!request_ || request_->id != id || !request_->panes || *request_->panes != panes)
        return;
    request_->laidOut = true;
    revealIfReady(selected);
}

void WorkspaceTransition::overlayUpdated(const std::optional<QUuid>& readinessID, const WorkspacePDFPanes& panes,
                                         WorkspaceSelection& selection, std::function<bool()> layOut)
{
    // Unchanged panes stop here; otherwise a layout that updates the cover again would keep
    // scheduling new passes.
    if (!readinessID || !expect(*readinessID, panes))
        return;
    std::weak_ptr<WorkspaceTransition*> weak = self_;
    QPointer<WorkspaceSelection> sel(&selection);
    const QUuid id = *readinessID;
    scheduler_.after(std::chrono::milliseconds(0), [weak, sel, id, panes, layOut = std::move(layOut)] {
        auto self = weak.lock();
        if (!self || !*self || !sel)
            return;
        // Without a completed layout, laidOut stays false and this pass does not lift the cover.
        if (layOut && !layOut())
            return;
        (*self)->didLayOut(id, panes, sel->toolbarStep());
    });
}

// The request must still be for the step the toolbar shows. An empty pane set has nothing to wait
// for, so the layout pass alone reveals it.
void WorkspaceTransition::revealIfReady(WorkStep selected)
{
    if (!request_ || request_->step != selected || !request_->laidOut || !request_->panes)
        return;
    for (WorkspacePDFPane pane : *request_->panes)
        if (!request_->ready.contains(pane))
            return;
    cancel(true);
}

void pickWorkspaceStep(WorkspaceTransition& transition, WorkspaceSelection& selection, WorkStep picked,
                       WorkStep mounted, bool blocked, bool reduceMotion, std::function<void(WorkStep)> commit)
{
    if (picked == selection.toolbarStep())
        return;
    // Picking marking while the toolbar shows analysis but marking is still mounted needs no new
    // mount, so the cover just goes away.
    if (picked == mounted) {
        transition.cancel(!reduceMotion);
        selection.cancel(picked);
        return;
    }
    // The assignment step never counts as blocked, so it keeps its loading screen. The request is
    // made before the commit is handed over, because readiness needs it when the step mounts.
    transition.prepare(picked, blocked && picked != WorkStep::assignment, reduceMotion);
    selection.afterToolbarEvent(picked, reduceMotion, std::move(commit));
}

WorkspacePDFPlaceholder::WorkspacePDFPlaceholder(WorkspacePDFPane pane, Scheduler& scheduler)
    : pane_(pane), scheduler_(scheduler)
{
}

WorkspacePDFPlaceholder::~WorkspacePDFPlaceholder() { pending_.cancel(); }

// An id already handled is skipped, and a new one cancels the report still waiting. Handing over
// none clears the id, so the same id given later would report again.
void WorkspacePDFPlaceholder::setReadiness(const std::optional<WorkspaceFadeReadiness>& readiness)
{
    const std::optional<QUuid> id = readiness ? std::optional(readiness->id) : std::nullopt;
    if (id == id_)
        return;
    id_ = id;
    pending_.cancel();
    if (!readiness)
        return;
    pending_ = scheduler_.after(std::chrono::milliseconds(0), [report = readiness->report, pane = pane_] {
        if (report)
            report(pane);
    });
}

namespace WorkspaceLoadingScreen {

QString title(WorkStep step) { return workStepTitle(step); }

// For linking, marking and analysis the text is the completion line of the kind named in the case:
// opening analysis shows one for grading. The other two have a fixed text and ignore the seed.
QString subtitle(WorkStep step, qint64 seed)
{
    using MarkingCompletionEffect::Kind;
    switch (step) {
    case WorkStep::assignment: return QStringLiteral("Een goed begin. En een nette stapel.");
    case WorkStep::linking: return MarkingCompletionEffect::subtitle(Kind::assignment, seed);
    case WorkStep::marking: return MarkingCompletionEffect::subtitle(Kind::linking, seed);
    case WorkStep::analysis: return MarkingCompletionEffect::subtitle(Kind::grading, seed);
    case WorkStep::discussion: return QStringLiteral("De toets en de uitwerking samen in beeld.");
    }
    return {};
}

QString symbol(WorkStep step)
{
    return step == WorkStep::discussion ? QStringLiteral("person.3") : workStepSymbol(step);
}

} // namespace WorkspaceLoadingScreen
} // namespace zv
