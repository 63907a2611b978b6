/*
 * Supplies the table of step panes and the helpers for their mounts. The window looks a step up in
 * the table and calls the mount found there; a step without an entry gets no pane. The helpers
 * wire PDF drops to the workflow actions, find the window's content above a widget and read the
 * recognition run.
 */
#include "Zervikon/MainWindow/StepPanes.h"

#include "Zervikon/MainWindow/AnalysisStepMount.h"
#include "Zervikon/MainWindow/AssignStepMount.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/GradingStepMount.h"
#include "Zervikon/MainWindow/LinkStepMount.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/Workflow/PDFDropTarget.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QFrame>

namespace zv {

namespace StepMounts {

void PDFDropTargets::add(QWidget* pane, InputKind kind)
{
    // Copied to a local so the drop callback holds the actions themselves and not this object.
    WorkflowActions* actions = actions_;
    auto* target = new PDFDropTarget(pane, kind == InputKind::scan, [actions, kind](PDFDropOutcome outcome) {
        if (actions)
            actions->importDroppedPDFs(std::move(outcome), kind);
    });
    targets_.append({target, kind});
    refresh();
}

void PDFDropTargets::refresh() const
{
    const WindowMenus::ImportConditions gate = controller_.menus().importConditions();
    const bool linkingWorkspace =
        controller_.state().workStep == WorkStep::assignment || controller_.state().workStep == WorkStep::linking;
    // Scans need both the import gate and the assign or link step: on the marking step a scan
    // target goes off, while one for another kind still follows the gate alone.
    for (const auto& [target, kind] : targets_)
        if (target)
            target->setEnabled((kind != InputKind::scan || linkingWorkspace) &&
                               WindowMenus::canImportProjectFile(gate, kind));
}

QFrame* verticalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QHash<QUuid, QByteArray> scanSources(const Project& project)
{
    // Keyed by scan id; with a repeated id the later scan replaces the earlier one.
    QHash<QUuid, QByteArray> sources;
    for (const ScanFile& scan : project.scans)
        sources.insert(scan.id, scan.data());
    return sources;
}

// The window's recognition run as the step actions read it.
std::function<WindowLookups::RecognitionRun()> recognitionRun(ProjectWindowController& controller)
{
    return [controller = &controller] {
        // Built anew at each call; the unit counts and the stopping flag are not filled in here.
        WindowLookups::RecognitionRun run;
        run.scope = controller->work().recognition().scope();
        run.progress = controller->work().recognition().progress();
        return run;
    };
}

// The project window a pane is mounted in.
ContentView* windowContent(QWidget* widget)
{
    // The widget itself is tried first, then its parents; null when the chain ends without a
    // ContentView.
    for (; widget; widget = widget->parentWidget())
        if (auto* content = qobject_cast<ContentView*>(widget))
            return content;
    return nullptr;
}

} // namespace StepMounts

StepPaneFactories stepPaneFactories()
{
    StepPaneFactories factories;
    factories[WorkStep::assignment] = mountAssignStep;
    factories[WorkStep::linking] = mountLinkStepPane;
    factories[WorkStep::marking] = mountGradingStep;
    factories[WorkStep::analysis] = mountAnalysisStep;
    return factories;
}

} // namespace zv
