/*
 * Mounts the grading step: a pane with a sidebar, a scan canvas or placeholder in the middle, and
 * the reference documents beside it. One workspace object wires the pane's callbacks once, in its
 * constructor, and on each refresh builds a new canvas description from the window state and the
 * derived linking values. Edits run the other way, through the workflow actions, the pane's
 * actions or the controller. Since canvas callbacks are rebuilt per refresh, they carry the values
 * of the answer they were built for and compare them with the live state where an edit must not
 * land on another answer.
 */
#include "Zervikon/MainWindow/GradingStepMount.h"

#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/LinkStep/ReferenceFrames.h"
#include "Zervikon/LinkStep/ReferencePanes.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/GradingStep/GradingScanCanvas.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QPointer>
#include <QStackedWidget>

namespace zv {

namespace {

// Translates the mode the pane uses into the controller's run mode. The switch has no default, so
// a compiler can warn about an enumerator that is not handled; a value outside the enumerators
// ends up as grading.
CloudAssessmentRun::Mode runMode(CloudAssessmentMode mode)
{
    switch (mode) {
    case CloudAssessmentMode::linking: return CloudAssessmentRun::Mode::linking;
    case CloudAssessmentMode::grading: return CloudAssessmentRun::Mode::grading;
    case CloudAssessmentMode::secondCorrector: return CloudAssessmentRun::Mode::secondCorrector;
    }
    return CloudAssessmentRun::Mode::grading;
}

// The grading step: the pane around a scan canvas of the selected pupil's pages, whose clicks
// place and remove marks and whose comments and drags edit the answer's corrections.
class GradingStepWorkspace final : public QObject {
public:
    GradingStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : context_(context), host_(host)
    {
        // Created before the callbacks are wired, since many of them run their action through it.
        // It is looked up through this at call time and must therefore stay set for the life of
        // the workspace.
        workflow_ = std::make_unique<StepMounts::WindowWorkflow>(host);
        GradingStepCallbacks callbacks;
        callbacks.updateState = host.updateState;
        // The window's sort menu, at the sort button, with the pane's filter after the orders.
        QPointer<QWidget> body(parent);
        // The content view is searched for when the menu opens, starting from the guarded parent
        // widget. Without one, no menu appears.
        callbacks.openSortMenu = [this, body](QWidget* anchor, const QList<ActionMenuItem>& extraItems) {
            ContentView* content = StepMounts::windowContent(body);
            if (!content)
                return;
            // The sort handler gets its own copy of the update function, because it runs when an
            // order is picked, after this callback has returned.
            const auto update = host_.updateState;
            content->showSortMenu(anchor, host_.state().studentSort, QStringLiteral("Excel-volgorde"),
                                  [update](StudentSort sort) { update([&](WindowState& w) { w.studentSort = sort; }); },
                                  extraItems);
        };
        callbacks.confirmAnswer = [this] { workflow_->run([](WorkflowActions& a) { return a.confirmAnswer(); }); };
        callbacks.markNotAttempted = [this] { workflow_->run([](WorkflowActions& a) { a.markNotAttempted(); }); };
        callbacks.resetCorrection = [this] { workflow_->run([](WorkflowActions& a) { a.resetCorrection(); }); };
        callbacks.canResetCorrection = [this] {
            return workflow_->run([](WorkflowActions& a) { return a.canResetCorrection(); });
        };
        callbacks.switchGradingMethod = [this](GradingMethod method) {
            workflow_->run([method](WorkflowActions& a) { a.switchGradingMethod(method); });
        };
        callbacks.duplicateComment = [this] {
            workflow_->run([](WorkflowActions& a) { a.duplicateLastCorrectionComment(); });
        };
        callbacks.canDuplicateComment = [this] {
            return workflow_->run([](WorkflowActions& a) { return a.canDuplicateCorrectionComment(); });
        };
        callbacks.presentAlert = [this](const WindowAlert& alert, std::function<void(std::optional<int>)> answered) {
            context_.alerts.present(host_.controller.windowObject(), alert, std::move(answered));
        };
        callbacks.resetCorrections = [this](const GradingCorrectionReset& scope) {
            workflow_->run([&](WorkflowActions& a) { a.resetSidebarCorrections(scope); });
        };
        // The score menu's fit items: one fit of the scan per request.
        callbacks.fitScan = [this](bool wholePage) {
            // The request stays stored and goes along with later refreshes until a new choice
            // replaces it. The refresh on the next line is what carries it to the canvas.
            fitRequest_ = PDFPageFitRequest(wholePage ? PDFPageFitRequest::Mode::page : PDFPageFitRequest::Mode::width);
            refresh();
        };
        callbacks.hasCloudClient = [this] { return host_.controller.cloudClient() != nullptr; };
        callbacks.startIndividualCloudAssessment = [this](CloudAssessmentMode mode) {
            host_.controller.startIndividualCloudAssessment(runMode(mode));
        };
        callbacks.openCloudBatch = [this](CloudAssessmentMode mode) { host_.controller.openCloudBatch(runMode(mode)); };
        callbacks.views = [this]() -> const PDFViewMap& {
            // The callback returns a reference, so the map needs a home that outlives the call.
            // The member is overwritten by the next call, and an earlier reference then shows the
            // new contents.
            views_ = host_.controller.storedViews();
            return views_;
        };
        // The callbacks are moved into the pane here, so they must be complete by this point. The
        // lines below need the finished pane for its drag session and its canvas slot.
        pane_ = new GradingStepPane(context, host.state, std::move(callbacks), parent);
        pane_->setObjectName(QStringLiteral("step-pane-marking"));
        // The workspace becomes a child of the pane it built, so Qt deletes it together with the
        // pane and nobody else has to own it.
        setParent(pane_);
        // The scan canvas, or a screen in its place while the selected answer has no pages.
        scanArea_ = new QStackedWidget;
        scanArea_->setObjectName(QStringLiteral("grading-scan-area"));
        canvas_ = new ScanScrollView;
        // A stacked widget makes its first page the current one, so the canvas is in front until a
        // refresh chooses between it and the placeholder.
        scanArea_->addWidget(canvas_);
        emptyScreen_ = new LinkStepPlaceholder(scanArea_);
        emptyScreen_->setObjectName(QStringLiteral("grading-scan-placeholder"));
        scanArea_->addWidget(emptyScreen_);
        pane_->setCanvas(scanArea_);
        // The exercise and solution beside the scan, as the link step shows them.
        ReferencePaneCallbacks references;
        references.write = [this](const Project& changed, const QString& name) { host_.controller.write(changed, name); };
        references.update = host.updateState;
        references.play = host.playSound;
        references.importUnavailable = [this](InputKind kind) {
            return WindowMenus::importUnavailableReason(host_.controller.menus().importConditions(), kind);
        };
        references.importFiles = [this](InputKind kind) {
            // The host may come without actions; an import request is then ignored.
            if (host_.actions)
                host_.actions->importFiles(kind);
        };
        // A change in the reference panes redraws the whole step, scan canvas included.
        references.changed = [this] { refresh(); };
        // The reference panes share the zoom store that refresh uses for the scan, and the drag
        // session of the pane's own actions.
        references_ = std::make_unique<ReferencePanes>(context.document, host.state, zooms_,
                                                       pane_->actions().dragSession(), std::move(references));
        comparison_ = new LinkStepReferenceView;
        references_->attach(*comparison_);
        pane_->setComparison(comparison_);
    }

    GradingStepPane* pane() const { return pane_; }

    // Brings the step in line with the current state. The order matters: the canvas description is
    // made first, then gets its zoom, callbacks, readiness and draw-ahead pages, and only then
    // goes to the canvas, which sees none of the changes made to it afterwards.
    void refresh()
    {
        const WindowState& s = host_.state();
        pane_->sidebar()->setVisible(s.sidebarVisible);
        pane_->refresh();
        const LinkingValues& linking = context_.document.derived().linking();
        const PDFViewMap views = host_.controller.storedViews();
        ScanCanvas c = GradingScanCanvas::make(linking, s, views);
        c.pageSizeCache = &host_.controller.scanPageSizeCache();
        const Student* student = WindowLookups::student(linking.project(), s);
        // The zoom and viewport of the pupil's pages, kept per pupil; a new answer starts at the
        // page width again.
        scanZoom_ = WindowLookups::sharedViewerZoom(
            zooms_, context_.document, WorkStep::marking, QStringLiteral("scan"),
            WindowLookups::scanViewIdentity(c.pages, student ? std::optional(student->id) : std::nullopt), false);
        // The canvas receives a bare pointer, and the scanZoom_ member holds a share in the zoom
        // behind it between refreshes.
        c.workspaceZoom = scanZoom_.get();
        // Must follow the making of the canvas description, because the callbacks copy its page
        // index, pages and question range.
        bindCorrections(c);
        c.assignmentDrop = pane_->actions().canvasDrop();
        c.pageFitRequest = fitRequest_;
        // A host without a readiness function is allowed; the canvas then has nothing to report
        // to.
        c.workspaceReady = host_.readiness ? host_.readiness(WorkspacePDFPane::scan) : std::nullopt;
        addDrawAhead(c, linking, s, views);
        // Handed no pages, the canvas reports the pane ready at once: the screen in its place has
        // nothing to wait for.
        canvas_->update(c);
        if (c.pages.isEmpty())
            showEmptyScreen(student);
        else
            scanArea_->setCurrentWidget(canvas_);
        // The reference documents are presented only while the state shows their pane, so a hidden
        // comparison costs no work here.
        if (ReferenceFrames::showsComparisonPane(s))
            references_->present(*comparison_);
    }

private:
    // Without pages: "Geen scanpagina" while no pupil is selected, else "Geen gekoppelde
    // pagina’s" ("Toets ontbreekt" for a pupil marked missing) with the way to the assign step.
    void showEmptyScreen(const Student* student)
    {
        const QString symbol = QStringLiteral("doc.text.viewfinder");
        if (!student) {
            emptyScreen_->present(symbol, QStringLiteral("Geen scanpagina"),
                                  QStringLiteral("Importeer een scan en koppel de pagina’s aan leerlingen en vragen."),
                                  false);
            // The same placeholder serves both cases. Clearing the action removes the button that
            // an earlier pupil without pages may have left on it.
            emptyScreen_->setAction({}, {}, {});
        } else {
            const bool missing = student->assignmentDisposition() == StudentAssignmentStatus::missing;
            emptyScreen_->present(symbol,
                                  missing ? QStringLiteral("Toets ontbreekt") : QStringLiteral("Geen gekoppelde pagina’s"),
                                  QStringLiteral("Wijs in Toewijzen een scanpagina toe aan deze leerling."), false);
            ProjectWindowController* controller = &host_.controller;
            emptyScreen_->setAction(
                QStringLiteral("Naar Toewijzen"), QStringLiteral("arrow.backward"),
                [controller] { controller->selectWorkStep(WorkStep::assignment); }, accent(WorkStep::marking));
        }
        scanArea_->setCurrentWidget(emptyScreen_);
    }

    // The pages the canvas prepares when the teacher goes to the answer before or after this one
    // in the sidebar's order: the page it opens at, the pages of its question's region, then the
    // pupil's other pages (the canvas keeps the pages beside the one in sight ready too), four at
    // most.
    void addDrawAhead(ScanCanvas& c, const LinkingValues& linking, const WindowState& s, const PDFViewMap& views) const
    {
        const GradingSidebarModel& rows = pane_->sidebarModel();
        // Without a selected student or question, or when the sidebar doesn't list the answer, the
        // position is -1 and nothing is prepared.
        const int at = s.studentID && s.questionNumber ? rows.indexOf(*s.studentID, *s.questionNumber) : -1;
        if (at < 0)
            return;
        const Project& project = linking.project();
        // The next answer comes first, so its pages lead the list, then the previous one. Each
        // walk passes over rows that are not complete answers. From row 4 of 7 it tries 5 and 6,
        // then 3, 2, 1 and 0; if row 5 is no answer and row 6 is, row 6 is taken.
        for (const int direction : {1, -1})
            for (int i = at + direction; i >= 0 && i < rows.rowCount(); i += direction) {
                const GradingSidebarRow& row = rows.row(i);
                if (row.kind != GradingSidebarRow::Kind::answer || !row.student || !row.question)
                    continue;
                // The lookups below read the selection from a window state, so the neighbour is
                // put into a copy. The real state keeps its own selection.
                WindowState next = s;
                next.studentID = row.student;
                next.questionNumber = row.question;
                const QList<PageRef> pages = WindowLookups::gradingPages(linking, next);
                QList<PageRef> wanted;
                // The page the answer would open at goes first; if there is no such target, the
                // first of its pages takes that place.
                if (const std::optional<PageRef> target = WindowLookups::scanTargetPage(linking, next, views))
                    wanted.append(*target);
                else if (!pages.isEmpty())
                    wanted.append(pages.first());
                if (const auto range = GradingScanCanvas::questionRange(linking, next, pages))
                    for (const PageRef& page : range->regions.keys())
                        if (!wanted.contains(page))
                            wanted.append(page);
                for (const PageRef& page : pages)
                    if (!wanted.contains(page))
                        wanted.append(page);
                // Cutting after the ordering keeps the most useful pages. With target P2, a region
                // on P2 and P3 and pages P1 to P5, the list is P2, P3, P1, P4, P5, and P5 is
                // dropped. The limit counts per neighbour and comes before the check below, so a
                // page already on the canvas still uses up one of the four places.
                wanted = wanted.mid(0, 4);
                for (const PageRef& page : std::as_const(wanted)) {
                    // Two answers often share pages, so a page that the canvas shows or that the
                    // other direction has already added is not listed twice.
                    if (c.pages.contains(page) || c.drawAhead.contains(page))
                        continue;
                    c.drawAhead.append(page);
                    // The scan data is stored once per scan, however many of its pages are listed.
                    if (!c.drawAheadSources.contains(page.scanID))
                        for (const ScanFile& scan : project.scans)
                            if (scan.id == page.scanID)
                                c.drawAheadSources.insert(scan.id, scan.data());
                }
                // Ends the walk in this direction at the first answer found; the other direction
                // still gets its turn.
                break;
            }
    }

    // What a render saw: a callback of an older render, or of another answer, does nothing.
    struct Snapshot {
        QUuid navigation;
        std::optional<QString> question;
        std::optional<QUuid> owner;
        PageRef target;
        QList<PageRef> pages;
        std::optional<ScanQuestionRange> range;
    };
    // True while the window is still in the marking step with the navigation, question and student
    // of the snapshot. The student is looked up in the current project, so one that has been
    // removed since counts as no student and the check fails. Pages and range are not compared.
    bool holds(const Snapshot& shot) const
    {
        const WindowState& s = host_.state();
        const Student* owner = WindowLookups::student(context_.document.project(), s);
        return WindowLookups::marking(s) && s.scanNavigationID == shot.navigation && s.questionNumber == shot.question &&
               (owner ? std::optional(owner->id) : std::nullopt) == shot.owner;
    }

    // The canvas's edits, for the answer the window shows now. A click, or a move of a score or a
    // header value, made on a canvas built for another navigation or question is dropped; the
    // moves act on the selected student, and comments at scores and beside answers on the student
    // selected when the canvas was built (none without one). Frame edits and drawn frames act only
    // on the answer the render showed.
    void bindCorrections(ScanCanvas& c)
    {
        // The values below are copied out of the state, because the callbacks run later, when this
        // reference may show another answer.
        const WindowState& s = host_.state();
        const QUuid navigation = s.scanNavigationID;
        const std::optional<QString> question = s.questionNumber;
        const std::optional<QUuid> owner = s.studentID;
        QPointer<GradingStepWorkspace> self(this);
        // Tests that the workspace still exists before it reads the state. Callbacks that use self
        // right after this check rely on that order.
        const auto sameNavigation = [self, navigation] {
            return self && self->host_.state().scanNavigationID == navigation;
        };
        // Checks only that the workspace is alive. A callback that must also stay with one
        // navigation or student adds that test itself.
        const auto edit = [self](const std::function<void(WorkflowActions&)>& action) {
            if (self)
                self->workflow_->run(action);
        };
        ScanCanvasCallbacks& cb = c.callbacks;
        cb.onMark = [self, sameNavigation, question](PageRef page, QPointF point) {
            // The navigation check stands first because it also covers a destroyed workspace; the
            // question is then compared in the live state.
            if (sameNavigation() && self->host_.state().questionNumber == question)
                self->pane_->actions().placeMark(page, point);
        };
        cb.onRemoveMark = [self](QUuid id) {
            if (self)
                self->pane_->actions().removeMark(id);
        };
        // The placement sound of a mark just placed comes when its page first draws it.
        cb.onMarkDisplayed = [self](QUuid id) {
            if (self)
                self->pane_->actions().sounds().didDisplayPlacement(id);
        };
        cb.onSaveComment = [edit](QUuid id, QString text) { edit([&](WorkflowActions& a) { a.saveComment(text, id); }); };
        // Removing a comment is saving it with an empty text, so both edits take the same path.
        cb.onRemoveComment = [edit](QUuid id) { edit([&](WorkflowActions& a) { a.saveComment(QString(), id); }); };
        cb.onMoveStroke = [edit](QUuid id, QPointF point) { edit([&](WorkflowActions& a) { a.moveStroke(id, point); }); };
        cb.onMoveComment = [edit](QUuid id, QPointF point) {
            // No page is passed for a move within the page; the callback below names the page the
            // comment goes to.
            edit([&](WorkflowActions& a) { a.moveComment(id, point, std::nullopt); });
        };
        cb.onMoveCommentToPage = [edit](QUuid id, PageRef page, QPointF point) {
            edit([&](WorkflowActions& a) { a.moveComment(id, point, page); });
        };
        cb.onMoveScore = [edit, sameNavigation](QString number, PageRef page, QPointF point,
                                                std::optional<double> snappedCenterX) {
            if (sameNavigation())
                edit([&](WorkflowActions& a) { a.moveScore(number, page, point, snappedCenterX); });
        };
        cb.onMovePaperAnnotation = [edit, sameNavigation](ExamPaperAnnotationKind kind, PageRef page,
                                                          std::optional<QPointF> point) {
            if (sameNavigation())
                edit([&](WorkflowActions& a) { a.movePaperAnnotation(kind, page, point); });
        };
        cb.onAlignScores = [edit](QString anchor, PageRef page) {
            edit([&](WorkflowActions& a) { a.alignScores(anchor, page); });
        };
        cb.onSaveScoreComment = [edit, owner](QString number, QString text) {
            // The owner is dereferenced inside the edit, so the test must come first. The edit
            // then names the student of this render, even if another one has been selected since.
            if (owner)
                edit([&](WorkflowActions& a) { a.saveScoreComment(text, number, *owner); });
        };
        cb.onAddQuestionComment = [edit, owner](QString number, PageRef page, QPointF near, QPointF at, QString text) {
            if (owner)
                edit([&](WorkflowActions& a) { a.addQuestionComment(text, number, page, near, at, *owner); });
        };
        cb.onMoveScoreComment = [edit, owner](QString number, PageRef page, QPointF point) {
            if (owner)
                edit([&](WorkflowActions& a) { a.moveScoreComment(number, page, point, *owner); });
        };
        // Taken after the canvas has its index, pages and range. The callbacks below copy it whole
        // and don't depend on the canvas description, which is gone once refresh returns.
        const Snapshot shot{navigation, question, owner, c.index, c.pages, c.questionRange};
        cb.onVisiblePageChanged = [self, shot](PageRef page) {
            if (!self)
                return;
            const LinkingValues& linking = self->context_.document.derived().linking();
            WindowState next = self->host_.state();
            // Runs first on a copy of the state, just to learn whether the visible page changes
            // anything. Only when it does is the same step repeated on the live state, so a report
            // without effect sends no update.
            if (LinkStepNavigation::followVisibleScanPage(next, linking, page, shot.target, shot.navigation))
                self->host_.updateState([&](WindowState& w) {
                    LinkStepNavigation::followVisibleScanPage(w, linking, page, shot.target, shot.navigation);
                });
        };
        // Without a question, a student and a question range the callback stays unset. This test
        // is also what allows the optionals of the snapshot to be dereferenced inside it.
        if (shot.question && shot.owner && shot.range)
            cb.onEditQuestionFragment = [self, shot](const QuestionFragmentEdit& fragmentEdit) {
                if (!self || !self->holds(shot))
                    return;
                self->pane_->actions().editQuestionFrame(
                    ScanAssignment::FrameEditContext{shot.pages, *shot.question, *shot.owner, *shot.range}, fragmentEdit);
            };
        // Drawing a frame needs a question and a student but no range, so it is also offered for
        // an answer that has no region on these pages yet.
        if (shot.question && shot.owner)
            cb.onPlaceQuestion = [self, shot](const AssignmentDropPlacement<int>& placed) {
                if (!self || !self->holds(shot))
                    return;
                // The placement refers to pages by integer, so it is resolved against the page
                // list of the render it was drawn on, not against the current one. If that gives
                // no placement, or the pane refuses it, the page below is left as it is.
                const auto placement = ScanAssignment::onPages(placed, shot.pages);
                if (!placement || !self->pane_->actions().placeQuestion(
                                      AssignmentDragItem::studentQuestion(*shot.owner, *shot.question), *placement))
                    return;
                // The step stays on the page the teacher drew on while the answer's pages change.
                if (self->host_.state().gradingScanPage != shot.target)
                    self->host_.updateState([target = shot.target](WindowState& w) { w.gradingScanPage = target; });
            };
    }

    // Held by reference, so the context must outlive the workspace; the host below is a copy.
    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<StepMounts::WindowWorkflow> workflow_;
    // Not owned: the pane is the QObject parent of this workspace.
    GradingStepPane* pane_;
    QStackedWidget* scanArea_;
    ScanScrollView* canvas_;
    LinkStepPlaceholder* emptyScreen_;
    PDFViewMap views_;
    // Initialised here so that it exists before the constructor body hands it to the reference
    // panes. Being shared, it lives as long as its last user.
    std::shared_ptr<WorkspacePDFZooms> zooms_ = std::make_shared<WorkspacePDFZooms>();
    std::shared_ptr<WorkspacePDFZoom> scanZoom_;
    std::unique_ptr<ReferencePanes> references_;
    LinkStepReferenceView* comparison_ = nullptr;
    // Empty until a fit is first chosen; no fit is requested of the canvas before that.
    std::optional<PDFPageFitRequest> fitRequest_;
};

} // namespace

// Builds the workspace and returns what the window needs: the pane, a function that refreshes it,
// and the scan as its PDF pane, the same one refresh asks the readiness for. Mounting itself
// doesn't refresh, so the canvas has no content until the returned function is called.
MountedStepPane mountGradingStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    // No delete is needed, as the constructor makes the workspace a child of its pane. The refresh
    // function holds the bare pointer, so it may be called only while that pane exists.
    auto* w = new GradingStepWorkspace(context, host, parent);
    return MountedStepPane{w->pane(), [w] { w->refresh(); }, {WorkspacePDFPane::scan}};
}

} // namespace zv
