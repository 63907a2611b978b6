#include "Zervikon/MainWindow/AssignStepMount.h"

#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>

namespace zv {

namespace {

// The assign step: its sidebar beside the scan pages, the selected set's page in view.
class AssignStepWorkspace final : public QWidget {
public:
    AssignStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : QWidget(parent), context_(context), host_(host)
    {
        AssignStepCallbacks callbacks;
        callbacks.changeState = host.updateState;
        callbacks.currentPage = [this] { return host_.state().scanPage; };
        workflow_ = std::make_unique<StepMounts::WindowWorkflow>(host);
        callbacks.importFiles = [this](InputKind kind) { workflow_->run([&](WorkflowActions& a) { a.importFiles(kind); }); };
        ProjectWindowController* controller = &host.controller;
        callbacks.recognition = StepMounts::recognitionRun(host.controller);
        // A run the teacher starts goes through the local model's download offer first.
        callbacks.recognizeScans = [controller](ScanRecognitionScope scope) {
            QPointer<ProjectWindowController> window(controller);
            controller->work().withQwenDownloadOffer([window, scope] {
                if (window)
                    window->work().recognizeScans(std::nullopt, scope, true, false);
            });
        };
        callbacks.openRecognitionMenu = [controller](ActionMenuPosition at) {
            controller->menus().openActionMenu({AssignmentActionMenu::Kind::recognition, at, {}});
        };
        // The list sheets open as the window's own sheet, the way the import menu opens them.
        QPointer<QWidget> body(parent);
        callbacks.openManualEntry = [body](ManualAssessmentEntryKind kind) {
            if (ContentView* content = StepMounts::windowContent(body))
                content->openAssessmentEditor(kind);
        };
        callbacks.addStudent = [body] {
            if (ContentView* content = StepMounts::windowContent(body))
                content->openAssessmentEditor(ManualAssessmentEntryKind::students);
        };
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        pane_ = new AssignStepPane(context, host.state, std::move(callbacks), parent ? parent->window() : nullptr, this);
        pane_->setObjectName(QStringLiteral("assign-step-pane"));
        pane_->setFixedWidth(300);
        row->addWidget(pane_);
        line_ = StepMounts::verticalLine(this);
        row->addWidget(line_);
        canvas_ = new ScanScrollView;
        canvas_->setParent(this);
        row->addWidget(canvas_, 1);
    }

    AssignStepPane* pane() const { return pane_; }

    void refresh()
    {
        const WindowState& s = host_.state();
        pane_->setVisible(s.sidebarVisible);
        line_->setVisible(s.sidebarVisible);
        pane_->refresh();
        const Project& project = context_.document.project();
        ScanCanvas c;
        c.pages = WindowLookups::orderedScanPages(context_.document.derived().linking());
        c.sources = StepMounts::scanSources(project);
        c.pageSizeCache = &host_.controller.scanPageSizeCache();
        if (!c.pages.isEmpty())
            c.index = s.scanPage && c.pages.contains(*s.scanPage) ? *s.scanPage : c.pages.first();
        if (c.index != shown_) {
            navigation_ = QUuid::createUuid();
            shown_ = c.index;
        }
        c.navigationID = navigation_;
        c.invertsPDFColors = WindowLookups::invertsPDFColors(s);
        c.assignmentDrop = pane_->actions().canvasDrop();
        canvas_->update(c);
    }

private:
    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<StepMounts::WindowWorkflow> workflow_;
    AssignStepPane* pane_;
    QFrame* line_;
    ScanScrollView* canvas_;
    PageRef shown_;
    QUuid navigation_;
};

} // namespace

MountedStepPane mountAssignStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    auto* w = new AssignStepWorkspace(context, host, parent);
    w->setObjectName(QStringLiteral("step-pane-assignment"));
    return MountedStepPane{w, [w] { w->refresh(); }};
}

} // namespace zv
