#pragma once
// What the step mounts share: the window's workflow actions as the panes call them, and small
// helpers over the window's widgets and project. Private to MainWindow/.
#include "Zervikon/MainWindow/StepPaneMounts.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <QList>
#include <QPointer>

#include <QByteArray>
#include <QHash>
#include <QUuid>
#include <functional>

class QFrame;
class QWidget;

namespace zv {
class ContentView;
class PDFDropTarget;
struct Project;
class ProjectWindowController;
class WorkflowActions;

namespace StepMounts {

// The window's workflow actions, as the panes call them.
class WindowWorkflow {
public:
    explicit WindowWorkflow(const StepPaneHost& host) : actions_(*host.actions) {}
    virtual ~WindowWorkflow() = default;

    template <class Action>
    auto run(Action action)
    {
        return action(actions_);
    }

protected:
    WorkflowActions& actions_;
};

// The PDF drop targets of a step's panes: PDFs dropped on the scan pane come in as student work, on
// a reference document's pane as that document. Each takes drops while the window's import gate
// lets its kind in.
class PDFDropTargets {
public:
    explicit PDFDropTargets(const StepPaneHost& host) : controller_(host.controller), actions_(host.actions) {}
    // Makes `pane` a drop target of `kind` (several files for scans, one for a document).
    void add(QWidget* pane, InputKind kind);
    // Follows the import gate; the window calls it on every refresh of the step.
    void refresh() const;

private:
    ProjectWindowController& controller_;
    WorkflowActions* actions_;
    QList<std::pair<QPointer<PDFDropTarget>, InputKind>> targets_;
};

QFrame* verticalLine(QWidget* parent);
QHash<QUuid, QByteArray> scanSources(const Project& project);
// The window's recognition run as the step actions read it.
std::function<WindowLookups::RecognitionRun()> recognitionRun(ProjectWindowController& controller);
// The project window a pane is mounted in.
ContentView* windowContent(QWidget* widget);

} // namespace StepMounts
} // namespace zv
