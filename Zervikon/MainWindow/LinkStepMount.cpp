/*
 * Builds the linking pane and wires its callbacks to the window's controller, so that edits, state
 * changes, imports, recognition runs and dialogs started in the pane go through the window. Both
 * mount functions share one builder and differ in who redraws the pane: one connects it to the
 * controller's state signal, the other returns a refresh function for its caller to run. The
 * second also adds the imported files' menus and the PDF drop targets. The callbacks hold the
 * controller by reference, so it has to outlive every call the pane makes through them.
 */
#include "Zervikon/MainWindow/LinkStepMount.h"

#include "Zervikon/AssignStep/AssignStepActions.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Chrome/ActionMenuAnchor.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/LocalWork/WindowJobs.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QPointer>

namespace zv {

namespace {

// The pane on the window's controller, redrawn by whoever mounts it.
std::unique_ptr<LinkStepPane> linkStepPane(ProjectWindowController& controller, std::function<void(GradingSoundCue)> play,
                                           QWidget* parent, WorkflowActions* actions)
{
    LinkStepCallbacks callbacks;
    callbacks.write = [&controller](const Project& changed, const QString& name) { controller.write(changed, name); };
    callbacks.update = [&controller](const std::function<void(WindowState&)>& change) { controller.update(change); };
    callbacks.play = std::move(play);
    // True for a run of whatever scope: a recognition of names counts here as well as one of
    // questions.
    callbacks.recognitionRunning = [&controller] { return controller.work().recognition().scope().has_value(); };
    // The callbacks are moved into the pane's constructor, so they can't capture the pane itself.
    // They share this holder instead, which is filled once the pane exists. As a QPointer it turns
    // null when the pane is destroyed, and the dialogs below then get a null window rather than a
    // dangling one.
    auto shown = std::make_shared<QPointer<QWidget>>();
    callbacks.confirmLinkRemoval = [&controller, shown](const QString& text) {
        QObject* window = *shown ? static_cast<QObject*>((*shown)->window()) : nullptr;
        return controller.context().alerts.confirmAssignmentLinkRemoval(window, text);
    };
    callbacks.confirm = [&controller, shown](const QString& title, const QString& text, const QString& destructive) {
        QObject* window = *shown ? static_cast<QObject*>((*shown)->window()) : nullptr;
        return controller.context().alerts.confirm(window, title, text, destructive);
    };
    // Without actions the callback stays empty, so whoever calls it has to test it first.
    if (actions)
        callbacks.importFiles = [actions](InputKind kind) { actions->importFiles(kind); };
    // The conditions are asked for on each call, so the reason follows the window's present state
    // and not the one at mounting.
    callbacks.importUnavailable = [&controller](InputKind kind) {
        return WindowMenus::importUnavailableReason(controller.menus().importConditions(), kind);
    };
    callbacks.selectWorkStep = [&controller](WorkStep step) { controller.selectWorkStep(step); };
    // A pointer to the controller's own cache, not a copy: sizes stay shared with its other users,
    // and the cache must live as long as the pane reads it.
    callbacks.pageSizeCache = &controller.scanPageSizeCache();
    // The recognition row: the cloud run opens its batch dialog; a local run goes through the
    // local model's download offer first.
    callbacks.recognizeQuestions = [&controller](bool cloud) {
        if (cloud) {
            controller.previewCloudRecognition();
            return;
        }
        // The offer may run its continuation later, when the window could be gone. The guarded
        // pointer makes that continuation do nothing then, where the plain reference would dangle.
        QPointer<ProjectWindowController> window(&controller);
        controller.work().withQwenDownloadOffer([window] {
            if (window)
                window->work().recognizeScans(std::nullopt, ScanRecognitionScope::questions, true, false);
        });
    };
    callbacks.openRecognitionMenu = [&controller](QWidget* anchor) {
        ActionMenuAnchor::Location location;
        location.setView(anchor);
        // Without a position for the anchor no menu opens.
        if (const auto position = location.position())
            controller.menus().openActionMenu(
                {AssignmentActionMenu::Kind::recognition, {position->top, position->trailing}, {}});
    };
    callbacks.cloudRecognitionReason = [&controller] { return controller.cloudLinkingUnavailableReason(); };
    callbacks.editorUnavailable = [&controller](ManualAssessmentEntryKind kind) {
        return WindowMenus::assessmentEditorUnavailableReason(controller.menus().importConditions(), kind);
    };
    // The list sheets open as the window's own sheet, the way the import menu opens them.
    callbacks.openManualEntry = [shown](ManualAssessmentEntryKind kind) {
        // Climbs from the pane to the nearest ContentView at the time of the call, so it works
        // wherever the pane sits by then. With the pane destroyed, or no such ancestor, the loop
        // ends and nothing opens.
        for (QWidget* w = *shown; w; w = w->parentWidget())
            if (auto* content = qobject_cast<ContentView*>(w)) {
                content->openAssessmentEditor(kind);
                return;
            }
    };
    auto pane = std::make_unique<LinkStepPane>(
        controller.document(), [&controller]() -> const WindowState& { return controller.state(); },
        std::move(callbacks), controller.context().clock, parent);
    *shown = pane.get();
    return pane;
}

} // namespace

std::unique_ptr<LinkStepPane> mountLinkStep(ProjectWindowController& controller,
                                            std::function<void(GradingSoundCue)> play, QWidget* parent,
                                            WorkflowActions* actions)
{
    // The pane is the connection's context object, so Qt drops the connection when the pane is
    // destroyed.
    std::unique_ptr<LinkStepPane> pane = linkStepPane(controller, std::move(play), parent, actions);
    QObject::connect(&controller, &ProjectWindowController::stateChanged, pane.get(),
                     [p = QPointer<LinkStepPane>(pane.get())] {
                         if (p)
                             p->refresh();
                     });
    return pane;
}

MountedStepPane mountLinkStepPane(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    // The step mounts redraw the pane while it is the mounted step: it has no connection of its own,
    // which would redraw it a second time on each change and go on after the next step replaced it.
    LinkStepPane* pane = linkStepPane(host.controller, host.playSound, parent, host.actions).release();
    // The unique_ptr has given up the pane by now: nothing in this function deletes it any more,
    // and the lambdas below work on the raw pointer.
    pane->setFadeReadiness(host.readiness);
    // The imported files' menus and removals are the assign step's.
    AssignStepCallbacks callbacks;
    callbacks.changeState = host.updateState;
    callbacks.currentPage = [state = host.state] { return state().scanPage; };
    callbacks.recognition = StepMounts::recognitionRun(host.controller);
    // Both lambdas handed to setFileActions share this object, so removals chosen in a menu and
    // their later confirmation meet in the same instance. It lives as long as either lambda does.
    auto files = std::make_shared<AssignStepActions>(context.document, context.alerts,
                                                     parent ? parent->window() : nullptr, host.state, callbacks);
    pane->setFileActions(
        [files](InputKind kind) -> QList<ActionMenuItem> {
            // Workbook and scans have ready-made heading items; exercise and solution each get a
            // list holding just their removal menu. The empty list after the switch covers a value
            // outside the four kinds.
            switch (kind) {
            case InputKind::workbook: return files->assessmentHeadingItems();
            case InputKind::scan: return files->scanHeadingItems();
            case InputKind::exercise:
                return {files->removeFileMenu(ImportedFileRemoval::exercise(), inputKindTitle(kind))};
            case InputKind::solution:
                return {files->removeFileMenu(ImportedFileRemoval::solution(), inputKindTitle(kind))};
            }
            return {};
        },
        [files] { files->confirmPendingRemovals(); });
    pane->setObjectName(QStringLiteral("step-pane-linking"));
    // PDFs dropped on the scan pane come in as student work, on a document's pane as that document.
    auto drops = std::make_shared<StepMounts::PDFDropTargets>(host);
    // The target is the widget around the scan view, and the placeholder is registered separately,
    // so a drop works with or without pages on show.
    drops->add(pane->scanView()->parentWidget(), InputKind::scan);
    drops->add(pane->scanPlaceholder(), InputKind::scan);
    // Each reference document has two targets, its own pane and its side of the comparison view:
    // an exercise PDF dropped on either comes in as the exercise.
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        drops->add(pane->documentPane(kind), kind);
        drops->add(pane->comparisonView()->pane(kind), kind);
    }
    // The refresh holds the pane by raw pointer and must not run after the pane is deleted. It
    // also keeps the drop targets alive, and updates them after the pane has redrawn.
    return MountedStepPane{pane,
                           [pane, drops] {
                               pane->refresh();
                               drops->refresh();
                           },
                           {WorkspacePDFPane::scan, WorkspacePDFPane::exercise, WorkspacePDFPane::solution}};
}

} // namespace zv
