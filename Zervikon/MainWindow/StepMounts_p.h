#pragma once
// What the step mounts share: the window's workflow actions as the panes call them, and small
// helpers over the window's widgets and project. Private to MainWindow/.
#include "Zervikon/MainWindow/StepPaneMounts.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>
#include <functional>

class QFrame;

namespace zv {
class ContentView;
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

QFrame* verticalLine(QWidget* parent);
QHash<QUuid, QByteArray> scanSources(const Project& project);
// The window's recognition run as the step actions read it.
std::function<WindowLookups::RecognitionRun()> recognitionRun(ProjectWindowController& controller);
// The project window a pane is mounted in.
ContentView* windowContent(QWidget* widget);

} // namespace StepMounts
} // namespace zv
