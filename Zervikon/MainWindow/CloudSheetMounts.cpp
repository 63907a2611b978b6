/*
 * Gives the presenter three factories that build the cloud dialogs: the linking review, the run
 * sheet and the batch dialog. Each factory runs when its sheet is asked for, reaches the window
 * through a guarded pointer and returns null when the window or a needed record, client or mode is
 * absent. The run and batch dialogs work from a copy of the project taken at opening. Their
 * results change a newer copy, with the opening copy as the point of comparison, and go back
 * through the window's write. The linking review instead hands its choices to the window's sheets
 * object.
 */
#include "Zervikon/MainWindow/CloudSheetMounts.h"

#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/CloudRun/CloudRunClientService.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowPresentations.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Session/WindowAlerts.h"

#include <QPointer>

namespace zv::CloudSheetMounts {

// Declared ahead because install calls both, while their definitions stand below the callback
// builders they need.
void installRunSheet(WidgetWindowPresenter& presenter, ProjectWindowController& controller);
void installBatchDialog(WidgetWindowPresenter& presenter, ProjectWindowController& controller);

void install(WidgetWindowPresenter& presenter, ProjectWindowController& controller, WindowAlerts& alerts,
             std::function<void(GradingSoundCue)> playSound)
{
    QPointer<ProjectWindowController> window(&controller);
    // Unlike the controller, the alerts are held by plain address, so they must outlive the
    // factory and any review it has opened.
    WindowAlerts* alertsOf = &alerts;
    presenter.setSheetFactory(WindowSheet::cloudLinkingReview, [window, alertsOf, playSound](const WindowPresentation&,
                                                                                            QWidget* parent) -> QDialog* {
        if (!window)
            return nullptr;
        auto* sheet = new CloudLinkingReview(window->project(), {}, parent);
        // The callbacks use the sheet as the parent of their alerts. The guarded pointer turns
        // null when the sheet is destroyed, and it lets the callbacks refer to the sheet that will
        // hold them.
        QPointer<CloudLinkingReview> dialog(sheet);
        CloudLinkingReviewCallbacks callbacks;
        // Returns true only when the proposals were applied. A vanished window and a refused
        // change both give false, but only the refusal shows an alert.
        callbacks.onApply = [window, alertsOf, dialog, playSound](const QSet<QUuid>& ids, const QHash<QUuid, QString>& mapping) {
            if (!window)
                return false;
            // A filled optional means failure here and carries the text for the alert; an empty
            // one means the proposals went in.
            if (const std::optional<QString> failure = window->sheets().applyCloudLinkingProposals(ids, mapping)) {
                alertsOf->present(dialog.data(), WindowPresentations::failureAlert(*failure), {});
                return false;
            }
            // The sound function may be empty, and calling an empty std::function throws, so it is
            // tested first.
            if (playSound)
                playSound(GradingSoundCue::markPlaced);
            return true;
        };
        callbacks.onReject = [window](const QSet<QUuid>& ids) {
            if (window)
                window->sheets().rejectCloudLinkingProposals(ids);
        };
        callbacks.confirm = [alertsOf, dialog](const QString& title, const QString& message, const QString& button) {
            return alertsOf->confirm(dialog.data(), title, message, button);
        };
        sheet->setCallbacks(std::move(callbacks));
        return sheet;
    });
    installRunSheet(presenter, controller);
    installBatchDialog(presenter, controller);
}

namespace {

// The window's callbacks of a run: each copies the document's project, has the service's writer
// change the copy against the run's snapshot and writes it back as one step; a writer that throws
// leaves the document as it was.
CloudAssessmentRunCallbacks runCallbacks(QPointer<ProjectWindowController> window, const CloudAssessmentRun& run,
                                         std::shared_ptr<CloudRun::Service> service)
{
    CloudAssessmentRunCallbacks callbacks;
    // Snapshot and method are copied out of the run because the closures outlive this call and the
    // run is only a reference.
    const Project snapshot = run.project;
    const GradingMethod method = run.defaultGradingMethod;
    // Without a window the sheet still gets a project to show, the one the run started with; the
    // writing callbacks below throw instead.
    callbacks.currentProject = [window, snapshot] { return window ? window->project() : snapshot; };
    callbacks.onLink = [window, snapshot, service](const CloudRun::Reply& reply, const CloudRun::Prepared& prepared) {
        if (!window)
            throw CloudAssessmentError::projectChanged();
        // Copied when the reply arrives, not when the sheet opened, so edits made in between are
        // kept in what is written back. The service receives the snapshot as well and can compare
        // the two.
        Project copy = window->project();
        const int count = service->proposeLinks(reply, prepared, snapshot, copy);
        // With a count of 0 nothing is written and the document gets no change step; the sheet
        // still receives the 0.
        if (count > 0)
            window->write(copy, QStringLiteral("Cloudvoorstellen"));
        return count;
    };
    callbacks.onGrade = [window, snapshot, method, service](const CloudGradingDraft::Approval& approval,
                                                            const CloudGradingDraft& draft,
                                                            const CloudRun::Prepared& prepared) {
        if (!window)
            throw CloudAssessmentError::projectChanged();
        Project copy = window->project();
        service->apply(approval, draft, prepared, snapshot, method, copy);
        window->write(copy, QStringLiteral("Correctievoorstel bevestigen"));
    };
    callbacks.onReview = [window, snapshot, service](const CloudRun::Reply& reply, const CloudRun::Prepared& prepared,
                                                     const QUuid& student, const Question& question) {
        if (!window)
            throw CloudAssessmentError::projectChanged();
        // The state from before the reply is kept beside the copy, because storeReview changes the
        // copy and the test below asks what was open earlier.
        const Project before = window->project();
        Project copy = before;
        service->storeReview(reply, prepared, student, question, snapshot, copy);
        // A confirmation is written only when it removed an open second correction.
        const auto openReview = [&](const Project& p) {
            // A student who is not found, or who has no second corrections at all, counts as
            // having none open.
            for (const Student& s : p.students)
                if (s.id == student)
                    return s.secondCorrections && s.secondCorrections->contains(question.number);
            return false;
        };
        // For question 3, a reply that needs review is always written. A confirming reply is
        // written if question 3 was open in the earlier project; if it was not, the changed copy
        // is dropped.
        if (reply.review == CloudRun::ReviewStatus::needsReview || openReview(before))
            window->write(copy, QStringLiteral("Tweede corrector"));
    };
    return callbacks;
}

} // namespace

void installRunSheet(WidgetWindowPresenter& presenter, ProjectWindowController& controller)
{
    QPointer<ProjectWindowController> window(&controller);
    presenter.setSheetFactory(WindowSheet::cloudAssessmentRun, [window](const WindowPresentation&, QWidget* parent) -> QDialog* {
        // The record is checked here because it is dereferenced below; without a recorded run
        // there is nothing to show.
        if (!window || !window->sheets().records().cloudRun)
            return nullptr;
        // The run sheet exists only while the window has a client.
        const std::shared_ptr<CloudRun::Service> service = CloudRun::clientService(window->cloudClient());
        if (!service)
            return nullptr;
        const CloudAssessmentRun run = *window->sheets().records().cloudRun;
        // Sheet and callbacks share one service through the shared pointer, so it lives as long as
        // either of them holds it.
        return new CloudAssessmentRunSheet(run, service, runCallbacks(window, run, service), parent);
    });
}

namespace {

// The window's callbacks of a batch: each result copies the document's project, changes the copy
// against the batch's snapshot and writes it back as one step (an unchanged copy writes nothing);
// once the window is gone a result finds the project changed.
CloudBatchRunner::Callbacks batchCallbacks(QPointer<ProjectWindowController> window, const Project& snapshot)
{
    // The reader throws without a window, while the writer then does nothing.
    return CloudBatchRunner::documentCallbacks(
        snapshot,
        [window] {
            if (!window)
                throw CloudAssessmentError::projectChanged();
            return window->project();
        },
        [window](const Project& changed) {
            if (window)
                window->write(changed, QStringLiteral("Cloudresultaten"));
        });
}

} // namespace

// The batch dialog of the mode the request names, over the window's client and a copy of its
// project; none without a client.
void installBatchDialog(WidgetWindowPresenter& presenter, ProjectWindowController& controller)
{
    QPointer<ProjectWindowController> window(&controller);
    presenter.setSheetFactory(WindowSheet::cloudSelection, [window](const WindowPresentation& presentation,
                                                                    QWidget* parent) -> QDialog* {
        if (!window)
            return nullptr;
        const std::shared_ptr<CloudAssessmentClient> client = window->cloudClient();
        // The mode travels as text in the presentation's identity, not in a window record as the
        // run does. Text that names no mode gives an empty optional and therefore no dialog.
        const std::optional<CloudAssessmentRun::Mode> mode = CloudAssessmentRun::modeFromRaw(presentation.identity);
        if (!client || !mode)
            return nullptr;
        // One copy serves the dialog, the callbacks' comparison and the grading method, so all
        // three agree even if the document is edited while the dialog is open.
        const Project snapshot = window->project();
        // A batch the teacher starts flies into the task button.
        const auto launched = [window] {
            if (window)
                window->work().animateLaunch();
        };
        return new CloudBatchDialog(*mode, snapshot, *client, batchCallbacks(window, snapshot),
                                    snapshot.resolvedGradingMethod(), launched, std::nullopt, parent);
    });
}

} // namespace zv::CloudSheetMounts
