#include "Zervikon/MainWindow/AssignStepMount.h"

#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Chrome/BottomBarFrame.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// The proposed pupil's name on a capsule that stands out against the scan.
class ProposalNameCapsule final : public QLabel {
public:
    explicit ProposalNameCapsule(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(12, 5, 12, 5);
        QFont name = font();
        name.setWeight(QFont::DemiBold);
        setFont(name);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor material = palette().color(QPalette::Window);
            material.setAlphaF(0.96);
            QColor edge = palette().color(QPalette::WindowText);
            edge.setAlphaF(0.25);
            p.setPen(QPen(edge, 1));
            p.setBrush(material);
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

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
        frame_ = new BottomBarFrame(this);
        auto* frameLayout = new QVBoxLayout(frame_);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        canvas_ = new ScanScrollView;
        canvas_->setParent(frame_);
        frameLayout->addWidget(canvas_);
        row->addWidget(frame_, 1);
        buildProposalBar();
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
        c.workspaceReady = host_.readiness ? host_.readiness(WorkspacePDFPane::scan) : std::nullopt;
        canvas_->update(c);
        showProposal();
    }

private:
    // The name proposal of the selected set: the pupil's name over "Annuleren" and "Accepteren".
    void buildProposalBar()
    {
        bar_ = new QWidget(frame_);
        bar_->setObjectName(QStringLiteral("assign-proposal-bar"));
        auto* stack = new QVBoxLayout(bar_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(5);
        name_ = new ProposalNameCapsule(bar_);
        name_->setObjectName(QStringLiteral("assign-proposal-name"));
        stack->addWidget(name_, 0, Qt::AlignHCenter);
        buttons_ = new QWidget(bar_);
        auto* pair = new QHBoxLayout(buttons_);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(8);
        auto* reject = new QPushButton(QStringLiteral("Annuleren"), buttons_);
        reject->setObjectName(QStringLiteral("assign-proposal-reject"));
        auto* accept = new QPushButton(QStringLiteral("Accepteren"), buttons_);
        accept->setObjectName(QStringLiteral("assign-proposal-accept"));
        QPalette prominent = accept->palette();
        prominent.setColor(QPalette::Button, accent(WorkStep::assignment));
        prominent.setColor(QPalette::ButtonText, CollegeColors::activeControlInk());
        accept->setPalette(prominent);
        pair->addWidget(reject);
        pair->addWidget(accept);
        stack->addWidget(buttons_, 0, Qt::AlignHCenter);
        bar_->setVisible(false);
        frame_->bar = bar_;
        connect(reject, &QPushButton::clicked, this, [this] { pane_->actions().rejectNameProposal(); });
        connect(accept, &QPushButton::clicked, this, [this] { pane_->actions().acceptNameProposal(); });
    }

    void showProposal()
    {
        const std::optional<Student> proposal = pane_->actions().activeStudentProposal();
        bar_->setVisible(proposal.has_value());
        if (!proposal)
            return;
        name_->setText(proposal->name);
        // Outside the link step the pair waits for a recognition run to end.
        const bool running = host_.controller.work().recognitionRun().scope.has_value();
        buttons_->setEnabled(!running);
        const QString reason = running ? AssignStepActions::waitText : QString();
        for (QPushButton* b : buttons_->findChildren<QPushButton*>())
            b->setToolTip(b->objectName() == QLatin1String("assign-proposal-accept") && !running
                              ? QStringLiteral("Druk op Enter om het voorstel over te nemen")
                              : reason);
        frame_->placeBar();
    }

    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<StepMounts::WindowWorkflow> workflow_;
    AssignStepPane* pane_;
    QFrame* line_;
    BottomBarFrame* frame_;
    ScanScrollView* canvas_;
    QWidget* bar_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* buttons_ = nullptr;
    PageRef shown_;
    QUuid navigation_;
};

} // namespace

MountedStepPane mountAssignStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    auto* w = new AssignStepWorkspace(context, host, parent);
    w->setObjectName(QStringLiteral("step-pane-assignment"));
    return MountedStepPane{w, [w] { w->refresh(); }, {WorkspacePDFPane::scan}};
}

} // namespace zv
