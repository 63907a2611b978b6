/*
 * Builds the assign step and keeps it in line with the window state. A refresh updates the
 * sidebar, shows either the scans or a reference document in the work area, and then derives the
 * header and the proposal bar from that choice, so the order matters. Callbacks given to the
 * canvas carry a snapshot of the render they belong to, with which a late call can be told from a
 * current one. Zooms and fit requests live in the workspace and survive each refresh, while the
 * inputs of the views are made anew every time.
 */
#include "Zervikon/MainWindow/AssignStepMount.h"

#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/AssignStep/AssignWorkArea.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Chrome/BottomBarFrame.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/AssignmentHeader.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

// The proposed pupil's name on a capsule that stands out against the scan.
class ProposalNameCapsule final : public QLabel {
public:
    explicit ProposalNameCapsule(QWidget* parent) : QLabel(parent)
    {
        // A name is shown literally, even when it contains characters that would read as markup.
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
            // This painter lives in its own block so that it ends before the label paints its
            // text: Qt allows one active painter on a widget, and QLabel::paintEvent opens its
            // own.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor material = palette().color(QPalette::Window);
            material.setAlphaF(0.96);
            QColor edge = palette().color(QPalette::WindowText);
            edge.setAlphaF(0.25);
            p.setPen(QPen(edge, 1));
            p.setBrush(material);
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            // A radius of half the height makes the ends full half circles; a label 30 high gives
            // a rectangle of 29 and a radius of 14.5.
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

// What one render of the scan pane saw; a canvas callback of an older render does nothing.
struct ScanSnapshot {
    // Together with the step and question, this tells whether the window still shows the same
    // selection.
    QUuid navigation;
    std::optional<QString> question;
    WorkStep step = WorkStep::assignment;
    // The pupil the target page belonged to at the render, none for a page without an owner.
    std::optional<QUuid> owner;
    // The page the canvas was asked to show, as opposed to the pages it holds.
    std::optional<PageRef> target;
    QList<PageRef> pages;
};

QFrame* horizontalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The assign step: its sidebar beside the work area, whose header names the pupil or document and
// the page in view above the selected set's pages with their header frames, or the reference
// document chosen in the sidebar in their place.
class AssignStepWorkspace final : public QWidget {
public:
    // Builds the whole widget tree once and connects it; the content comes with refresh(). The
    // zooms are held by a shared pointer because the reference views take a share in them.
    AssignStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : QWidget(parent), context_(context), host_(host), zooms_(std::make_shared<WorkspacePDFZooms>()), drops_(host)
    {
        AssignStepCallbacks callbacks;
        callbacks.changeState = host.updateState;
        workflow_ = std::make_unique<StepMounts::WindowWorkflow>(host);
        callbacks.importFiles = [this](InputKind kind) { workflow_->run([&](WorkflowActions& a) { a.importFiles(kind); }); };
        ProjectWindowController* controller = &host.controller;
        callbacks.recognition = StepMounts::recognitionRun(host.controller);
        // A run the teacher starts goes through the local model's download offer first.
        callbacks.recognizeScans = [controller](ScanRecognitionScope scope) {
            // The offer calls back at a moment this code doesn't control, so the window is held by
            // a guarded pointer and the run is skipped when it has been destroyed.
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
        // The callbacks are moved into the pane here, so later code reaches the step's actions
        // through the pane.
        pane_ = new AssignStepPane(context, host.state, std::move(callbacks), parent ? parent->window() : nullptr, this);
        pane_->setObjectName(QStringLiteral("assign-step-pane"));
        pane_->setFixedWidth(300);
        row->addWidget(pane_);
        line_ = StepMounts::verticalLine(this);
        row->addWidget(line_);

        auto* work = new QWidget(this);
        work->setMinimumWidth(330);
        auto* column = new QVBoxLayout(work);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new AssignmentHeader(context.clock, work);
        header_->setObjectName(QStringLiteral("assign-header"));
        header_->actionsButton()->setObjectName(QStringLiteral("assign-actions"));
        column->addWidget(header_);
        column->addWidget(horizontalLine(work));
        area_ = new QStackedWidget(work);
        area_->setObjectName(QStringLiteral("assign-document-area"));
        frame_ = new BottomBarFrame(area_);
        auto* frameLayout = new QVBoxLayout(frame_);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        canvas_ = new ScanScrollView;
        canvas_->setObjectName(QStringLiteral("assign-scan"));
        canvas_->setParent(frame_);
        frameLayout->addWidget(canvas_);
        area_->addWidget(frame_);
        placeholder_ = new LinkStepPlaceholder(area_);
        placeholder_->setObjectName(QStringLiteral("assign-scan-placeholder"));
        connect(placeholder_, &QAbstractButton::clicked, this, [this] { pane_->actions().importFiles(InputKind::scan); });
        area_->addWidget(placeholder_);
        // Both reference panes are made up front and stay in the stack; showing one is then just a
        // change of the current widget. Each keeps its kind in its object name and is stored in
        // the member for that kind.
        for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
            auto* document = new LinkStepDocumentPane(kind, area_);
            document->setObjectName(QStringLiteral("assign-reference-") + rawValueString(kind));
            document->importFiles = [this](InputKind k) { pane_->actions().importFiles(k); };
            area_->addWidget(document);
            (kind == InputKind::exercise ? exercise_ : solution_) = document;
        }
        column->addWidget(area_, 1);
        row->addWidget(work, 1);
        // These two come last: the bar is a child of the frame, and the drop targets need the
        // frame, the placeholder and both reference panes to exist.
        buildProposalBar();
        buildDropTargets();
    }

    AssignStepPane* pane() const { return pane_; }

    // The scans or reference must be chosen before the proposal is shown, because showProposal()
    // looks at which widget is current in the area. The header follows from the same state.
    void refresh()
    {
        const WindowState& s = host_.state();
        pane_->setVisible(s.sidebarVisible);
        line_->setVisible(s.sidebarVisible);
        pane_->refresh();
        if (s.assignmentReference)
            showReference(*s.assignmentReference);
        else
            showScans();
        refreshHeader();
        showProposal();
        drops_.refresh();
    }

private:
    const Project& project() const { return context_.document.project(); }
    const LinkingValues& linking() const { return context_.document.derived().linking(); }
    // A run counts as going on as long as it has a scope; whether it shows progress text is asked
    // separately below. The scan pane uses both: the first holds back dropping pupils, the second
    // the moving of header frames.
    bool recognitionRunning() const { return host_.controller.work().recognitionRun().scope.has_value(); }
    bool recognitionShowsProgress() const { return host_.controller.work().recognitionRun().progress.has_value(); }

    // The name proposal of the selected set: the pupil's name over "Annuleren" and "Accepteren".
    void buildProposalBar()
    {
        // The bar is a child of the frame, not part of its layout, so it floats over the scan and
        // the frame has to place it.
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
        // Hidden until a refresh finds a proposal to show.
        bar_->setVisible(false);
        frame_->bar = bar_;
        // The actions are fetched at the click, so the buttons hold nothing of an earlier
        // selection and act on the proposal current at that moment.
        connect(reject, &QPushButton::clicked, this, [this] { pane_->actions().rejectNameProposal(); });
        connect(accept, &QPushButton::clicked, this, [this] { pane_->actions().acceptNameProposal(); });
    }

    // PDFs dropped on the scan pane come in as student work, on a reference document's pane as that
    // document.
    void buildDropTargets()
    {
        drops_.add(frame_, InputKind::scan);
        drops_.add(placeholder_, InputKind::scan);
        drops_.add(exercise_, InputKind::exercise);
        drops_.add(solution_, InputKind::solution);
    }

    // Tells whether the window still shows what the snapshot saw. The step, navigation and
    // question are compared first, then the owner of the target page is looked up afresh: if the
    // page went from one pupil to another since the render, or lost its owner, the ids differ and
    // the result is false.
    bool holds(const ScanSnapshot& snapshot) const
    {
        const WindowState& s = host_.state();
        if (s.workStep != snapshot.step || s.scanNavigationID != snapshot.navigation || s.questionNumber != snapshot.question)
            return false;
        const Student* live = WindowLookups::owner(project(), WindowLookups::scanTargetPage(linking(), s, {}));
        // A missing owner becomes an empty optional, so a page unassigned both then and now still
        // counts as unchanged.
        return (live ? std::optional(live->id) : std::nullopt) == snapshot.owner;
    }

    // Finds the zoom for one pane and identity, or null when the document has no window placement
    // to keep it in. Callers must accept null, which leaves the view without a workspace zoom.
    WorkspacePDFZoom* zoom(const QString& pane, const std::optional<QString>& identity)
    {
        const std::shared_ptr<ProjectWindowPlacement>& placement = context_.document.value().windowPlacement();
        if (!placement)
            return nullptr;
        ProjectDocument* document = &context_.document;
        return &WindowLookups::viewerZoom(*zooms_, *placement, WorkStep::assignment, pane, identity, true,
                                          [document, held = std::weak_ptr(placement)] {
                                              // The placement is held weakly, so the zoom doesn't
                                              // keep it alive, and a save asked for after it is
                                              // gone is skipped. The file path is read at the time
                                              // of saving, so a document saved elsewhere meanwhile
                                              // uses its new path.
                                              if (const auto p = held.lock())
                                                  p->scheduleSave(document->filePath());
                                          });
    }

    // A screen without a view to draw in the scan pane's place is shown once laid out.
    void reportScanPaneShown()
    {
        const std::optional<WorkspacePDFReadiness> ready =
            host_.readiness ? host_.readiness(WorkspacePDFPane::scan) : std::nullopt;
        // Each readiness id is reported once from here. Without this check every refresh of a
        // placeholder would report again.
        if (!ready || reportedScanPane_ == ready->id)
            return;
        // Recorded before the call is queued, so a second refresh ahead of the timer doesn't queue
        // another report.
        reportedScanPane_ = ready->id;
        // The report function is copied into the timer's call, and the call is dropped if the
        // workspace is destroyed before it runs.
        QTimer::singleShot(0, this, [report = ready->report] {
            if (report)
                report();
        });
    }

    // Fills the canvas from the selected set, or shows the import placeholder when there is no
    // scan page. The canvas inputs are completed step by step and handed over in one update at the
    // end, so the view never sees a half-filled set.
    void showScans()
    {
        const WindowState& s = host_.state();
        std::optional<ScanCanvas> made = AssignWorkArea::scanCanvas(linking(), s);
        if (!made) {
            placeholder_->present(QStringLiteral("doc.badge.plus"), QStringLiteral("Geen scanpagina"),
                                  QStringLiteral("Importeer leerlingwerk"), true);
            placeholder_->setAction({}, {}, {});
            placeholder_->setUnavailable(
                WindowMenus::importUnavailableReason(host_.controller.menus().importConditions(), InputKind::scan));
            area_->setCurrentWidget(placeholder_);
            // The placeholder has no canvas that could report itself drawn, so the report is made
            // here; otherwise whoever waits for the scan pane would get no answer.
            reportScanPaneShown();
            return;
        }
        area_->setCurrentWidget(frame_);
        ScanCanvas& c = *made;
        c.pageSizeCache = &host_.controller.scanPageSizeCache();
        // The pointer leads into the project's data and is used just within this call; the
        // snapshot keeps the id instead, which stays valid when the project changes.
        const Student* owner = WindowLookups::owner(project(), c.index);
        ScanSnapshot snapshot{s.scanNavigationID, s.questionNumber, s.workStep,
                              owner ? std::optional(owner->id) : std::nullopt, c.index, c.pages};
        // The identity is made from the pages and their owner, so the zoom belongs to that set
        // rather than to the pane as a whole.
        c.workspaceZoom = zoom(QStringLiteral("scan"), WindowLookups::scanViewIdentity(c.pages, snapshot.owner));
        c.pageFitRequest = fitRequest_;
        AssignStepActions& actions = pane_->actions();
        // The header frames move while no recognition run shows progress.
        if (!recognitionShowsProgress())
            c.callbacks.onEditExamHeader = [this, snapshot](PageRef page, ExamPaperField field, QRectF rect) {
                // Passes the navigation and pages of the render, not the current ones, so the edit
                // is tied to the set on which the frame was drawn.
                pane_->actions().editExamHeader(snapshot.navigation, snapshot.pages, page, field, rect);
            };
        c.callbacks.onRemoveGuide = [this, snapshot](PageRef page, std::optional<qint64>, std::optional<ExamPaperField> field) {
            // When the snapshot no longer holds, the removal isn't tried and the canvas gets
            // false.
            return holds(snapshot) && pane_->actions().removeScanGuide(page, field);
        };
        c.callbacks.onVisiblePageChanged = [this, snapshot](PageRef page) {
            // Not tested with holds(): the target and navigation go along, so the action itself
            // has what it needs to judge a late report.
            pane_->actions().reportVisibleScanPage(page, snapshot.target, snapshot.navigation);
        };
        // A pupil finds no drop target on the scan while a recognition run is going on.
        if (!recognitionRunning())
            c.assignmentDrop = actions.canvasDrop();
        c.workspaceReady = host_.readiness ? host_.readiness(WorkspacePDFPane::scan) : std::nullopt;
        canvas_->update(c);
    }

    // Shows one reference document in the place of the scans. Data that is missing or has no
    // countable page leads to the placeholder, which has to make the readiness report itself.
    void showReference(InputKind kind)
    {
        LinkStepDocumentPane* document = kind == InputKind::solution ? solution_ : exercise_;
        area_->setCurrentWidget(document);
        const WindowState& s = host_.state();
        const std::optional<QByteArray> data = WindowLookups::referenceData(project(), kind);
        // The count also bounds the pages accepted by the callback below, and it is at least 1
        // past the next check.
        const qint64 count = s.referencePageCounts->pageCount(data);
        if (!data || count < 1) {
            document->showPlaceholder(
                WindowMenus::importUnavailableReason(host_.controller.menus().importConditions(), kind));
            reportScanPaneShown();
            return;
        }
        PDFPreviewInputs in;
        in.data = *data;
        // The document stands in the scan pane's place: its view reports that pane drawn.
        if (const std::optional<WorkspacePDFReadiness> ready = host_.readiness ? host_.readiness(WorkspacePDFPane::scan)
                                                                              : std::nullopt)
            in.fadeReadiness = WorkspaceFadeReadiness{ready->id, [report = ready->report](WorkspacePDFPane) {
                                                          if (report)
                                                              report();
                                                      }};
        // The page chosen in the sidebar; the page scrolled to stays where the teacher left it.
        const qint64 requested = WindowLookups::browsingReferencePages(s)
                                     ? s.referenceBrowsePages.value(kind, 0)
                                     : (kind == InputKind::solution ? s.solutionPage : s.exercisePage);
        in.index = WindowLookups::clampedReferencePage(requested, count);
        in.fitRequest = kind == InputKind::solution ? s.solutionFitRequest : s.exerciseFitRequest;
        in.pageFitRequest = referenceFit_;
        // The identity comes from the document's data, so a replaced document doesn't take over
        // the zoom of the old one.
        if (WorkspacePDFZoom* z = zoom(QStringLiteral("reference.") + rawValueString(kind), zooms_->documentIdentity(*data)))
            in.workspaceZoom = std::shared_ptr<WorkspacePDFZoom>(zooms_, z);
        in.invertsPDFColors = WindowLookups::invertsPDFColors(s);
        in.guideInk = accentInk(WorkStep::assignment);
        in.workspacePane = kind == InputKind::solution ? WorkspacePDFPane::solution : WorkspacePDFPane::exercise;
        // Copies of the two functions let the callback work without this workspace.
        const auto update = host_.updateState;
        const auto state = host_.state;
        in.onVisiblePageChanged = [update, state, kind, count](qint64 page) {
            // Ignores pages outside the document and a page already recorded, which saves a state
            // update without effect. With 5 pages, 0 to 4 pass; a kind without a record reads as
            // -1, so a first report of page 0 is still stored.
            if (page < 0 || page >= count || state().referenceVisiblePages.value(kind, -1) == page)
                return;
            update([kind, page](WindowState& w) { w.referenceVisiblePages.insert(kind, page); });
        };
        document->showDocument(in);
    }

    // Gives the header its names, page and actions for what is in view. Fitting is offered for a
    // reference when it has data, and for scans when there is a current page.
    void refreshHeader()
    {
        const WindowState& s = host_.state();
        const std::optional<InputKind> shown = s.assignmentReference;
        const std::optional<GradingHeadingValue> page = AssignWorkArea::pageHeading(linking(), s, shown);
        const bool canFit = shown ? WindowLookups::referenceData(project(), *shown).has_value()
                                  : WindowLookups::currentPage(linking(), s, {}).has_value();
        const AssignStepActions::LinkActions actions =
            pane_->actions().linkActions(shown, canFit, [this, reference = shown.has_value()](bool wholePage) {
                // A new request is made for every choice, so asking for the same fit twice gives
                // two requests. It goes to the reference or to the scans, as shown when the
                // actions were made, and the refresh then passes it on to the view.
                const PDFPageFitRequest request(wholePage ? PDFPageFitRequest::Mode::page : PDFPageFitRequest::Mode::width);
                (reference ? referenceFit_ : fitRequest_) = request;
                refresh();
            });
        header_->display(AssignWorkArea::shownThing(linking(), s, shown), page, actions.items, actions.enabled,
                         s.reduceMotion);
    }

    void showProposal()
    {
        // The proposal is asked for only while the scans are in view; over a placeholder or a
        // reference document the bar stays hidden.
        const std::optional<Student> proposal =
            area_->currentWidget() == frame_ ? pane_->actions().activeStudentProposal() : std::nullopt;
        bar_->setVisible(proposal.has_value());
        if (!proposal)
            return;
        name_->setText(proposal->name);
        // Outside the link step the pair waits for a recognition run to end.
        const bool running = recognitionRunning();
        // The pair stays visible during a run but is disabled, and both buttons then give the
        // waiting text as their tooltip. Otherwise the accept button names its key and the other
        // has no tooltip.
        buttons_->setEnabled(!running);
        const QString reason = running ? AssignStepActions::waitText : QString();
        for (QPushButton* b : buttons_->findChildren<QPushButton*>())
            b->setToolTip(b->objectName() == QLatin1String("assign-proposal-accept") && !running
                              ? QStringLiteral("Druk op Enter om het voorstel over te nemen")
                              : reason);
        // Placed after the name is set, since the bar's size depends on the length of the name.
        frame_->placeBar();
    }

    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<StepMounts::WindowWorkflow> workflow_;
    // Kept for the life of the workspace, so switching between sets and documents finds their
    // zooms again.
    std::shared_ptr<WorkspacePDFZooms> zooms_;
    AssignStepPane* pane_;
    QFrame* line_;
    AssignmentHeader* header_ = nullptr;
    QStackedWidget* area_ = nullptr;
    BottomBarFrame* frame_ = nullptr;
    ScanScrollView* canvas_ = nullptr;
    LinkStepPlaceholder* placeholder_ = nullptr;
    LinkStepDocumentPane* exercise_ = nullptr;
    LinkStepDocumentPane* solution_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* buttons_ = nullptr;
    StepMounts::PDFDropTargets drops_;
    // Empty until the teacher first picks a fit in the header, and kept afterwards. Scans have
    // their own request; exercise and solution share the one below.
    std::optional<PDFPageFitRequest> fitRequest_;
    std::optional<PDFPageFitRequest> referenceFit_;
    // The id last reported by reportScanPaneShown(); null before the first report.
    QUuid reportedScanPane_;
};

} // namespace

// The result names the scan pane as the one this step draws, also when a reference document stands
// in its place. The refresh function uses a plain pointer and is valid no longer than the widget.
MountedStepPane mountAssignStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    auto* w = new AssignStepWorkspace(context, host, parent);
    w->setObjectName(QStringLiteral("step-pane-assignment"));
    return MountedStepPane{w, [w] { w->refresh(); }, {WorkspacePDFPane::scan}};
}

} // namespace zv
