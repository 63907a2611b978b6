/*
 * Builds the screen of the link step and redraws it from the project and the window state, neither
 * of which it keeps a copy of. User input leaves through callbacks_, which write to the project or
 * the window state, and refresh() then reads everything back into the list, the foot, the scan,
 * the reference panes and the header, in that order. rebuildScan() records what it put up in
 * shown_ and shownPages_, and rebuildHeader() and the fit menu rely on that record. Gestures on
 * the scan carry their own snapshot, which holds() compares with the live state before a guide is
 * removed or a question placed.
 */
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPane_p.h"

#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/LinkStep/ReferenceFrames.h"
#include "Zervikon/LinkStep/ReferencePanes.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/AssignmentHeading.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectWindow/RecognitionControls.h"
#include "Zervikon/Workflow/AssignmentHeader.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Workflow/SidebarSortMenu.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/BottomBarFrame.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/Chrome/SidebarSearchField.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <QHBoxLayout>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

namespace zv {
using LinkStepPaneInternal::studentByID;

// state is a function that is asked again at each use, so no result should be kept across an
// update. Members are initialised in their declaration order: callbacks_ has to come before
// ownPageSizes_, and that before pageSizes_, because each initialiser reads the earlier one. An
// own page size cache is made just when the callbacks bring none; pageSizes_ then points into
// ownPageSizes_, otherwise to the cache that was handed in.
LinkStepPane::LinkStepPane(ProjectDocument& document, std::function<const WindowState&()> state,
                           LinkStepCallbacks callbacks, Scheduler& clock, QWidget* parent)
    : QWidget(parent),
      document_(document),
      state_(std::move(state)),
      callbacks_(std::move(callbacks)),
      session_(std::make_unique<AssignmentDragSession>()),
      ownPageSizes_(callbacks_.pageSizeCache ? nullptr : std::make_unique<ScanPageSizeCache>()),
      pageSizes_(callbacks_.pageSizeCache ? callbacks_.pageSizeCache : ownPageSizes_.get()),
      zooms_(std::make_shared<WorkspacePDFZooms>())
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->setChildrenCollapsible(false);
    main->setHandleWidth(1);
    outer->addWidget(main);

    QWidget* sidebar = buildSidebar(main);
    main->addWidget(sidebar);

    QWidget* work = buildWorkArea(main, clock);
    main->addWidget(work);
    // Index 1 is the work area, added after the sidebar, so a wider window gives its extra width
    // to the scan and the documents.
    main->setStretchFactor(1, 1);
    // QSplitter treats these as weights when they don't add up to its real width: 340 and 1160
    // give the sidebar about 23 percent.
    main->setSizes({340, 1160});
    // split_ is created in buildWorkArea(), so this can't move above that call.
    split_->setSizes({600, 600});

    // Connected after both halves are built, because refresh() uses the widgets of each without
    // checking them for null. With this as the context object, the connection ends together with
    // the pane.
    connect(&document_, &ProjectDocument::changed, this, [this] { refresh(); });
    refresh();
}

// The sidebar: the class headings, the search, the list, the cloud review button and the foot.
QWidget* LinkStepPane::buildSidebar(QWidget* parent)
{
    auto* sidebar = new QWidget(parent);
    sidebar_ = sidebar;
    sidebar->setObjectName(QStringLiteral("link-sidebar"));
    sidebar->setMinimumWidth(300);
    const QColor tint = accent(WorkStep::linking);
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 8, 0, 0);
    sidebarColumn->setSpacing(8);
    // The headings get a function instead of a project, so they can ask for the project as it is
    // when an edit starts, not as it was when the sidebar was built.
    sidebarHeadings_ = SidebarHeadings::make(
        tint, [this]() -> const Project& { return project(); },
        [this](const Project& changed, const QString& name) {
            if (callbacks_.write)
                callbacks_.write(changed, name);
        },
        sidebar);
    sidebarColumn->addLayout(sidebarHeadings_.layout);
    search_ = new SidebarSearchControls(tr("Zoek opgave of leerling"), tr("Sorteer leerlingen"), tint, sidebar);
    search_->sortButton()->setObjectName(QStringLiteral("link-sort"));
    // The search text lives in the window state. rebuildList() reads it from there, both to build
    // the rows and to set the field again, so the state has to be updated before the refresh.
    search_->queryChanged = [this](const QString& query) {
        if (callbacks_.update)
            callbacks_.update([&](WindowState& s) { s.assignmentSearch = query; });
        refresh();
    };
    search_->menuItems = [this] { return sortMenuItems(); };
    sidebarColumn->addWidget(search_);
    list_ = new LinkStepListView(*session_, sidebar);
    list_->activated = [this](const LinkListRow& row) { activate(row); };
    list_->contextMenu = [this](const LinkListRow& row, const QPoint& at) { showMenu(rowMenuItems(row), at); };
    list_->prepareDrop = [this](const AssignmentDragItem& item) { prepareQuestionDrop(item); };
    sidebarColumn->addWidget(list_, 1);
    cloudReview_ = new QPushButton(Symbols::icon(QStringLiteral("cloud"), QColor(255, 149, 0)),
                                   tr("Cloudvoorstellen controleren"), sidebar);
    cloudReview_->setObjectName(QStringLiteral("link-cloud-review"));
    {
        QPalette orange = cloudReview_->palette();
        orange.setColor(QPalette::ButtonText, QColor(255, 149, 0).darker(115));
        cloudReview_->setPalette(orange);
    }
    // The click just raises a flag in the window state. Unlike the other state changes of the
    // sidebar, it does not call refresh() itself.
    connect(cloudReview_, &QPushButton::clicked, this, [this] {
        if (callbacks_.update)
            callbacks_.update([](WindowState& s) { s.showsCloudLinkingReview = true; });
    });
    auto* cloudRow = new QHBoxLayout;
    cloudRow->setContentsMargins(8, 0, 8, 0);
    cloudRow->addWidget(cloudReview_);
    sidebarColumn->addLayout(cloudRow);
    sidebarFoot_ = buildSidebarFoot(sidebar);
    sidebarColumn->addWidget(sidebarFoot_);
    return sidebar;
}

// The sidebar's foot: the question recognition's row, or the note that every question is linked.
QWidget* LinkStepPane::buildSidebarFoot(QWidget* parent)
{
    // The row and the label share this place: rebuildSidebarFoot() shows exactly one of them,
    // depending on the progress.
    auto* host = new QWidget(parent);
    auto* foot = new QVBoxLayout(host);
    foot->setContentsMargins(8, 0, 8, 6);
    recognition_ = new SidebarRecognitionRow(host);
    recognition_->setObjectName(QStringLiteral("link-recognition-row"));
    recognition_->mainButton()->setObjectName(QStringLiteral("link-recognize-questions"));
    recognition_->optionsButton()->setObjectName(QStringLiteral("link-recognition-options"));
    // The cloud choice is read from the row at the moment of the click, so the recognition that
    // starts matches what the row is displaying then.
    recognition_->onRecognize = [this] {
        if (callbacks_.recognizeQuestions)
            callbacks_.recognizeQuestions(recognition_->shown().cloud);
    };
    recognition_->onOptions = [this](QWidget* anchor) {
        if (callbacks_.openRecognitionMenu)
            callbacks_.openRecognitionMenu(anchor);
    };
    completion_ = new QLabel(QStringLiteral("Alle opgaven gekoppeld"), host);
    completion_->setObjectName(QStringLiteral("link-completion"));
    completion_->setAccessibleName(QStringLiteral("Alle opgaven gekoppeld"));
    completion_->setAlignment(Qt::AlignCenter);
    completion_->setMinimumHeight(int(RecognitionControls::sidebarActionHeight));
    QColor wash = accent(WorkStep::linking);
    wash.setAlphaF(0.1f);
    // HexArgb keeps the alpha set above; the plain colour name would drop it and paint the label
    // in the solid accent colour.
    completion_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; font-weight: 600; }")
                                   .arg(wash.name(QColor::HexArgb)));
    foot->addWidget(recognition_);
    foot->addWidget(completion_);
    return host;
}

// The work area: the header over the scan (or what stands in its place) beside the reference
// documents.
QWidget* LinkStepPane::buildWorkArea(QWidget* parent, Scheduler& clock)
{
    // Creates the widgets once; the rebuild methods later only switch, fill or hide them. split_
    // holds the scan area at index 0 and the comparison view at index 1.
    auto* work = new QWidget(parent);
    auto* column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AssignmentHeader(clock, work);
    actions_ = header_->actionsButton();
    actions_->setObjectName(QStringLiteral("link-actions"));
    column->addWidget(header_);
    auto* line = new QFrame(work);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    split_ = new QSplitter(Qt::Horizontal, work);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    // A stack of four: the scan frame, the placeholder, and the solution and exercise panes.
    // rebuildScan() picks the one on top. It must exist before buildScanFrame() runs, which uses
    // it as the parent.
    scanArea_ = new QStackedWidget(split_);
    scanArea_->addWidget(buildScanFrame());
    scanPlaceholder_ = new LinkStepPlaceholder(scanArea_);
    scanPlaceholder_->setObjectName(QStringLiteral("link-scan-placeholder"));
    connect(scanPlaceholder_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.importFiles)
            callbacks_.importFiles(InputKind::scan);
    });
    scanArea_->addWidget(scanPlaceholder_);
    inPlaceSolution_ = new LinkStepDocumentPane(InputKind::solution, scanArea_);
    inPlaceExercise_ = new LinkStepDocumentPane(InputKind::exercise, scanArea_);
    for (LinkStepDocumentPane* pane : {inPlaceSolution_, inPlaceExercise_})
        scanArea_->addWidget(pane);
    split_->addWidget(scanArea_);
    comparison_ = new LinkStepReferenceView(split_);
    split_->addWidget(comparison_);
    // The scan's share of the split beside the reference documents.
    comparisonSizing_ = new WorkspaceSplitSizing(state_().comparisonSplitFraction, true, comparison_);
    // Built after split_, comparison_ and session_, which it needs here or in attach(). The
    // callbacks are passed on as they stand now; setFileActions() can still change two of them
    // later because neither of those is in this list.
    references_ = std::make_unique<ReferencePanes>(
        document_, state_, zooms_, *session_,
        ReferencePaneCallbacks{callbacks_.write, callbacks_.update, callbacks_.play, callbacks_.importUnavailable,
                               callbacks_.importFiles, [this] { refresh(); },
                               [this](WorkspacePDFPane pane) { return readinessFor(pane); },
                               [this](WorkspacePDFPane pane) { reportPlaceholder(pane); }});
    references_->attach(*comparison_);
    for (LinkStepDocumentPane* pane : {inPlaceSolution_, inPlaceExercise_})
        pane->importFiles = [this](InputKind kind) {
            if (callbacks_.importFiles)
                callbacks_.importFiles(kind);
        };
    column->addWidget(split_, 1);
    return work;
}

// The scan with the proposal's bar below it.
QWidget* LinkStepPane::buildScanFrame()
{
    // The scan fills the frame's layout, while the proposal bar is a child outside that layout.
    // The frame learns of it through its bar field, and rebuildScan() calls placeBar() to position
    // it.
    auto* frame = new BottomBarFrame(scanArea_);
    scanFrame_ = frame;
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    scan_ = new ScanScrollView(std::nullopt, std::nullopt, frame);
    frameLayout->addWidget(scan_);
    proposalBar_ = new QWidget(frame);
    proposalBar_->setObjectName(QStringLiteral("link-proposal-bar"));
    auto* pair = new QHBoxLayout(proposalBar_);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    reject_ = new QPushButton(tr("Annuleren"), proposalBar_);
    accept_ = new QPushButton(tr("Accepteren"), proposalBar_);
    accept_->setToolTip(tr("Druk op Enter om het voorstel over te nemen"));
    QPalette prominent = accept_->palette();
    prominent.setColor(QPalette::Button, accent(WorkStep::linking));
    prominent.setColor(QPalette::ButtonText, CollegeColors::activeControlInk());
    accept_->setPalette(prominent);
    pair->addWidget(reject_);
    pair->addWidget(accept_);
    // Stays hidden until rebuildScan() finds a proposal for the selected question.
    proposalBar_->setVisible(false);
    frame->bar = proposalBar_;
    connect(reject_, &QPushButton::clicked, this, [this] { rejectProposal(); });
    connect(accept_, &QPushButton::clicked, this, [this] { acceptProposal(); });
    return frame;
}

// Destroying the unique_ptr members needs their complete types, which the includes at the top of
// this file supply.
LinkStepPane::~LinkStepPane()
{
}

const Project& LinkStepPane::project() const
{
    return document_.project();
}

// Asked of the document at each call and not stored, so the values belong to the project as it is
// now.
const LinkingValues& LinkStepPane::linking() const { return document_.derived().linking(); }

// Without a callback the pane behaves as if no recognition is running, which leaves breaking links
// enabled.
bool LinkStepPane::recognizing() const
{
    return callbacks_.recognitionRunning && callbacks_.recognitionRunning();
}

// Each kind other than solution yields the exercise pane, so callers should pass one of the two
// reference kinds.
LinkStepDocumentPane* LinkStepPane::documentPane(InputKind kind) const
{
    return kind == InputKind::solution ? inPlaceSolution_ : inPlaceExercise_;
}

QWidget* LinkStepPane::shownScanArea() const
{
    return scanArea_->currentWidget();
}

QString LinkStepPane::headingTitle() const
{
    return header_->title();
}

QString LinkStepPane::headingSubtitle() const
{
    return header_->detail();
}

// Brings the whole pane in line with the project and the window state. rebuildScan() has to run
// before rebuildHeader(), because the header takes the owner and the page list from what the scan
// recorded; in the other order it would name the previous student.
void LinkStepPane::refresh()
{
    // A rebuild can itself update the window state, as rebuildList() does for a finished step, and
    // that may lead back here. The nested call is dropped, not queued; the remaining rebuilds read
    // state_() again and so pick up the change.
    if (refreshing_)
        return;
    refreshing_ = true;
    sidebar_->setVisible(state_().sidebarVisible);
    rebuildList();
    rebuildSidebarFoot();
    rebuildScan();
    rebuildReference();
    rebuildHeader();
    refreshing_ = false;
    // A pending removal is confirmed once the event that asked for it is over.
    const WindowState& s = state_();
    // confirming_ stays set until the callback has returned, so refreshes in the meantime do not
    // queue a second confirmation. The callback has to clear fileToRemove and pageToRemove
    // whatever the answer is: the refresh after it would otherwise schedule the same confirmation
    // again.
    if ((s.fileToRemove || s.pageToRemove) && callbacks_.confirmPendingRemovals && !confirming_) {
        confirming_ = true;
        QPointer<LinkStepPane> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->callbacks_.confirmPendingRemovals();
            self->confirming_ = false;
            self->refresh();
        });
    }
}

// Can be called after construction, as both callbacks are looked up at the time of use. It does
// not refresh, so a removal that is already pending is noticed at the next refresh().
void LinkStepPane::setFileActions(std::function<QList<ActionMenuItem>(InputKind)> menu,
                                  std::function<void()> confirmPending)
{
    callbacks_.fileMenu = std::move(menu);
    callbacks_.confirmPendingRemovals = std::move(confirmPending);
}

void LinkStepPane::rebuildSidebarFoot()
{
    const ProgressCounts counts = WindowLookups::linkingProgress(linking(), state_());
    // With 12 of 12 questions completed the label appears; with 0 of 0 the equal counts do not
    // count as done, and the recognition row stays.
    const bool done = counts.total > 0 && counts.completed == counts.total;
    completion_->setVisible(done);
    recognition_->setVisible(!done);
    if (done)
        return;
    recognition_->display(RecognitionControls::row(linking(), WorkStep::linking, ScanRecognitionScope::questions,
                                                   recognizing(), callbacks_.cloudRecognitionReason),
                          accent(WorkStep::linking));
}

// Tells whether the window still shows what it showed when the snapshot was taken. Step,
// navigation, question and owner must agree; the pages and the range are not compared. The owner
// is looked up again in the present project, so a page that has since gone to another student
// makes the snapshot stale. Two missing owners count as equal.
bool LinkStepPane::holds(const ScanSnapshot& snapshot) const
{
    const WindowState& state = state_();
    if (state.workStep != snapshot.step || state.scanNavigationID != snapshot.navigation ||
        state.questionNumber != snapshot.question)
        return false;
    const Student* live = WindowLookups::owner(project(), WindowLookups::scanTargetPage(linking(), state, {}));
    return (live ? std::optional<QUuid>(live->id) : std::nullopt) == snapshot.owner;
}

std::optional<WorkspacePDFReadiness> LinkStepPane::readinessFor(WorkspacePDFPane pane) const
{
    return fadeReadiness_ ? fadeReadiness_(pane) : std::nullopt;
}

// Reports that a pane is ready when a placeholder stands where its PDF would be. refresh() can run
// many times for one readiness, so the id last reported per pane is remembered and the same id is
// not reported twice.
void LinkStepPane::reportPlaceholder(WorkspacePDFPane pane)
{
    const std::optional<WorkspacePDFReadiness> ready = readinessFor(pane);
    if (!ready || placeholderReports_.value(pane) == ready->id)
        return;
    // Noted before the timer fires, so a second refresh within the same event doesn't queue
    // another report. The report itself waits for the event loop and thus runs after the current
    // rebuild; the lambda holds its own copy of the function.
    placeholderReports_.insert(pane, ready->id);
    QTimer::singleShot(0, this, [report = ready->report] {
        if (report)
            report();
    });
}

std::shared_ptr<WorkspacePDFZoom> LinkStepPane::zoom(const QString& pane, const std::optional<QString>& identity)
{
    return WindowLookups::sharedViewerZoom(zooms_, document_, state_().workStep, pane, identity, true);
}

// reference picks whose menu items are returned; enabled comes from the header, which knows
// whether there are pages to fit.
QList<ActionMenuItem> LinkStepPane::fitItems(bool reference, bool enabled)
{
    if (reference)
        return references_->fitItems(enabled);
    // The action looks at the state again when it is chosen. If a reference document has taken the
    // scan's place since the menu was built, that document is fitted; without a target page
    // nothing happens.
    return fitMenuItems(
        enabled,
        [this](PDFPageFitRequest::Mode mode) {
            if (state_().assignmentReference)
                references_->fit(mode);
            else if (shown_.target)
                scan_->fitPaper(*shown_.target, mode);
        },
        tr("Maak de scan passend op paginabreedte"));
}

// The filter the list really uses: the user's setting weighed against the progress, so it can
// differ from linkingIssuesOnly in the window state.
bool LinkStepPane::effectiveIssuesOnly() const
{
    const ProgressCounts counts = WindowLookups::linkingProgress(linking(), state_());
    return SidebarSortMenu::effectiveIssuesOnly(state_().linkingIssuesOnly, counts.completed, counts.total);
}

QList<ActionMenuItem> LinkStepPane::sortMenuItems() const
{
    // Building the items changes nothing, but their actions run later and update the state and
    // refresh, which needs a pane that isn't const.
    auto* self = const_cast<LinkStepPane*>(this);
    const ProgressCounts counts = WindowLookups::linkingProgress(linking(), state_());
    const auto change = [self](const std::function<void(WindowState&)>& edit) {
        if (self->callbacks_.update)
            self->callbacks_.update(edit);
        self->refresh();
    };
    // The filter action flips the value found in the state when it is chosen, not the one that was
    // current when the menu was built.
    return SidebarSortMenu::items(
        WorkStep::linking, state_().assignmentStudentSort, state_().linkingIssuesOnly, counts.completed, counts.total,
        [change](StudentSort sort) { change([sort](WindowState& s) { s.assignmentStudentSort = sort; }); },
        [change] { change([](WindowState& s) { s.linkingIssuesOnly = !s.linkingIssuesOnly; }); });
}

// Also corrects the window state when the filter has outlived its use. As that update can change
// the state, the search text and the rows below are taken from a new call of state_().
void LinkStepPane::rebuildList()
{
    const Project& p = project();
    const WindowState& state = state_();
    const ProgressCounts counts = WindowLookups::linkingProgress(linking(), state);
    if (state.linkingIssuesOnly && !SidebarSortMenu::incomplete(counts.completed, counts.total) && callbacks_.update)
        // A finished step switches its filter off.
        callbacks_.update([](WindowState& s) { s.linkingIssuesOnly = false; });

    sidebarHeadings_.display(p);
    search_->field()->setQuery(state_().assignmentSearch);
    cloudReview_->setVisible(p.cloudLinkingProposals && !p.cloudLinkingProposals->isEmpty());

    // Holds the reasons why an import or an editor can't be used now. Without the matching
    // callback the gates keep their defaults.
    LinkListGates gates;
    if (callbacks_.importUnavailable) {
        gates.scanImportBlocked = callbacks_.importUnavailable(InputKind::scan);
        gates.exerciseImportBlocked = callbacks_.importUnavailable(InputKind::exercise);
        gates.solutionImportBlocked = callbacks_.importUnavailable(InputKind::solution);
    }
    if (callbacks_.editorUnavailable) {
        gates.studentsEditorBlocked = callbacks_.editorUnavailable(ManualAssessmentEntryKind::students);
        gates.questionsEditorBlocked = callbacks_.editorUnavailable(ManualAssessmentEntryKind::questions);
    }
    // The rows are built anew from the derived values and the state on each refresh, so a change
    // in either reaches the list without separate bookkeeping.
    list_->setRows(LinkStepListRows::build(linking(), state_(), effectiveIssuesOnly(), gates));
}

void LinkStepPane::activate(const LinkListRow& row)
{
    // Question and heading rows change what the window shows, import and editor rows start an
    // action outside this pane. The latter two do nothing while a modal window is open.
    switch (row.kind) {
    case LinkListRow::Kind::question:
        // Only a row other than the selected one changes the selection.
        if (row.row && LinkStepListRows::selection(state_()) != row.row)
            select(*row.row);
        break;
    case LinkListRow::Kind::heading:
        if (row.showsDocument && row.input)
            showDocument(*row.input);
        break;
    case LinkListRow::Kind::importRow:
        if (row.input && !QApplication::activeModalWidget() && callbacks_.importFiles)
            callbacks_.importFiles(*row.input);
        break;
    case LinkListRow::Kind::editor:
        if (!row.editor || QApplication::activeModalWidget())
            break;
        if (callbacks_.openManualEntry)
            callbacks_.openManualEntry(*row.editor);
        break;
    // A student's heading has no action of its own; what it offers is in its context menu, see
    // rowMenuItems().
    case LinkListRow::Kind::studentHeading: break;
    }
}

// An empty result means that the row has no menu, and showMenu() then opens nothing. A student's
// heading gets the item that breaks links, a document's heading the file menu of its kind.
QList<ActionMenuItem> LinkStepPane::rowMenuItems(const LinkListRow& row)
{
    if (row.kind == LinkListRow::Kind::studentHeading && row.student) {
        const bool running = recognizing();
        const Student* student = studentByID(project(), *row.student);
        // Looks at all pages of the student. A student who is no longer in the project counts as
        // having no links, which disables the item.
        const bool links = student && LinkStepLists::hasStudentQuestionLinks(
                                          linking(), *student, QSet<PageRef>(student->pages.cbegin(), student->pages.cend()));
        ActionMenuItem item;
        item.title = tr("Koppelingen verbreken");
        item.symbol = QStringLiteral("xmark.circle");
        // Breaking links waits for a running recognition. That reason also comes first in the help
        // text, even if there are no links either.
        item.enabled = !running && links;
        if (running)
            item.help = tr("Wacht tot de herkenning klaar is.");
        else if (!links)
            item.help = tr("Er is geen koppeling om te verbreken.");
        item.perform = [this, id = *row.student] { breakStudentQuestionLinks(id); };
        return {item};
    }
    if (row.kind != LinkListRow::Kind::heading || !callbacks_.fileMenu)
        return {};
    // Tested before row.input, because this heading is recognised by its key and maps to the
    // workbook.
    if (row.key == LinkStepListRows::assessmentKey)
        return callbacks_.fileMenu(InputKind::workbook);
    // A reference document without pages has nothing to remove.
    if (row.input && (row.showsDocument || *row.input == InputKind::scan))
        return callbacks_.fileMenu(*row.input);
    return {};
}

void LinkStepPane::showMenu(const QList<ActionMenuItem>& items, const QPoint& at)
{
    if (items.isEmpty())
        return;
    // A given openMenu callback replaces the native menu entirely.
    if (callbacks_.openMenu) {
        callbacks_.openMenu(items, at);
        return;
    }
    NativeActionMenu::runAt(items, at, this, accent(WorkStep::linking));
}

// Decides what fills the scan's place, in this order: a reference document opened there, a
// placeholder when there is no page to show, or else the scan. Each way out records its snapshot
// in shown_; the first two also empty shownPages_ and shownCanvas_, so nothing of an earlier scan
// lingers for the header and the fit menu.
void LinkStepPane::rebuildScan()
{
    const Project& p = project();
    const WindowState& state = state_();
    const std::optional<PageRef> target = WindowLookups::scanTargetPage(linking(), state, {});
    ScanSnapshot snapshot;
    snapshot.navigation = state.scanNavigationID;
    snapshot.question = state.questionNumber;
    snapshot.step = state.workStep;
    snapshot.target = target;
    // The snapshot stored here has no owner, so the header sees no student while a document stands
    // in the scan's place.
    if (state.assignmentReference) {
        scanArea_->setCurrentWidget(documentPane(*state.assignmentReference));
        proposalBar_->setVisible(false);
        shownPages_.clear();
        shownCanvas_ = {};
        shown_ = snapshot;
        return;
    }
    if (!target) {
        const Student* selected = WindowLookups::student(p, state);
        // Both cases lack a page but need another way on: a student marked missing is sent to the
        // assignment step, while otherwise importing student work is offered.
        if (selected && selected->assignmentDisposition() == StudentAssignmentStatus::missing) {
            scanPlaceholder_->present(QStringLiteral("doc.text.viewfinder"), tr("Toets ontbreekt"),
                                      tr("Wijs in Toewijzen een scanpagina toe aan deze leerling."), false);
            scanPlaceholder_->setAction(
                tr("Naar Toewijzen"), QStringLiteral("arrow.backward"),
                [this] {
                    if (callbacks_.selectWorkStep)
                        callbacks_.selectWorkStep(WorkStep::assignment);
                },
                accent(WorkStep::linking));
            scanPlaceholder_->setUnavailable(std::nullopt);
        } else {
            scanPlaceholder_->present(QStringLiteral("doc.badge.plus"), tr("Geen scanpagina"), tr("Importeer leerlingwerk"),
                                      true);
            // The same placeholder serves both cases, so the action and the reason left by the
            // other one have to be cleared.
            scanPlaceholder_->setAction({}, {}, {});
            scanPlaceholder_->setUnavailable(callbacks_.importUnavailable ? callbacks_.importUnavailable(InputKind::scan)
                                                                          : std::nullopt);
        }
        scanArea_->setCurrentWidget(scanPlaceholder_);
        proposalBar_->setVisible(false);
        shownPages_.clear();
        shownCanvas_ = {};
        shown_ = snapshot;
        // The canvas, which otherwise receives the readiness, is not updated on this path, so the
        // placeholder has to report in its stead.
        reportPlaceholder(WorkspacePDFPane::scan);
        return;
    }
    scanArea_->setCurrentWidget(scanFrame_);
    const Student* owner = WindowLookups::owner(p, target);
    ScanCanvas canvas;
    canvas.pages = LinkStepNavigation::scanNavigationPages(linking(), state, *target);
    // Only files with at least one page in the canvas are passed on: if the pages come from two of
    // five scans, sources gets two entries.
    for (const ScanFile& scan : p.scans)
        if (std::any_of(canvas.pages.cbegin(), canvas.pages.cend(), [&](const PageRef& r) { return r.scanID == scan.id; }))
            canvas.sources.insert(scan.id, scan.data());
    canvas.pageSizeCache = pageSizes_;
    canvas.index = *target;
    canvas.navigationID = state.scanNavigationID;
    canvas.guideInk = accentInk(WorkStep::linking);
    canvas.invertsPDFColors = WindowLookups::invertsPDFColors(state);
    canvas.activeQuestion = state.questionNumber;
    canvas.usesExplicitQuestionNavigation = state.workStep == WorkStep::linking;
    canvas.workspaceReady = readinessFor(WorkspacePDFPane::scan);
    // Stays empty without an owner or a selected question. An accepted link goes before a
    // proposal, so a proposed range is used only if the question has no linked one.
    std::optional<ScanQuestionRange> range;
    if (owner && state.questionNumber) {
        const StudentQuestionPlacement placement = studentQuestionPlacement(p, *owner, canvas.pages);
        range = placement.linkedRange(*state.questionNumber);
        if (!range)
            range = placement.proposedRange(*state.questionNumber);
    }
    canvas.questionRange = range;
    // A page being restored that is not where the question starts keeps the view on that page.
    const bool restoringOtherPage = state.restoredScanPage == target && range && range->start.page != *target;
    // Example: page 4 is restored and is the target, but the question starts on page 3. No focus
    // regions are set then, so the view isn't pulled to page 3, though questionRange still holds
    // the range. Without a restored page the regions are set.
    if (range && !restoringOtherPage)
        for (auto it = range->regions.cbegin(); it != range->regions.cend(); ++it)
            canvas.focusRegions.insert(it.key(), {it.value()});
    canvas.knownOCR = WindowLookups::knownText(p, canvas.pages);
    if (const auto zoom = this->zoom(QStringLiteral("scan"), WindowLookups::scanViewIdentity(
                                                                 canvas.pages, owner ? std::optional(owner->id) : std::nullopt)))
        canvas.workspaceZoom = zoom.get();
    // The snapshot must be complete from here on: the callbacks below capture it by value, and a
    // field filled in later would be missing from their copies.
    snapshot.owner = owner ? std::optional<QUuid>(owner->id) : std::nullopt;
    snapshot.pages = canvas.pages;
    snapshot.range = range;

    // Whether an item belongs here is tested against the project at the time of the drag, not the
    // one this canvas was built from.
    canvas.assignmentDrop = ScanCanvasDrop{
        [this](const AssignmentDragItem& item) { return AssignmentLinkDrag::belongsTo(item, project()); },
        [this](const AssignmentDragItem& item, PageRef page, QPointF point) { return drop(item, page, point); }};
    canvas.callbacks.onEditQuestionFragment = [this, snapshot](const QuestionFragmentEdit& edit) {
        editFrame(snapshot, edit);
    };
    // The copy lets a late gesture be judged by the view it began in. If the window has moved on,
    // false is returned and nothing is removed.
    canvas.callbacks.onRemoveGuide = [this, snapshot](PageRef page, std::optional<qint64> part,
                                                      std::optional<ExamPaperField>) {
        if (!holds(snapshot))
            return false;
        return removeScanGuide(page, part, snapshot.range);
    };
    canvas.callbacks.onVisiblePageChanged = [this, snapshot](PageRef page) {
        reportVisibleScanPage(page, snapshot.target, snapshot.navigation);
    };
    // The callback is set only with both values present, which is why it can dereference them
    // unchecked.
    if (snapshot.question && snapshot.owner)
        canvas.callbacks.onPlaceQuestion = [this, snapshot](const AssignmentDropPlacement<int>& placed) {
            if (!holds(snapshot))
                return;
            // The placement uses integer positions, so it is resolved with the page list this
            // canvas was given and not with a newer one. Without a result nothing is applied.
            if (const auto placement = ScanAssignment::onPages(placed, snapshot.pages))
                applyScanAssignment(AssignmentDragItem::studentQuestion(*snapshot.owner, *snapshot.question), *placement);
        };
    // Recorded before the canvas is updated, so code that reads these members during that call
    // finds the new view.
    shownPages_ = canvas.pages;
    shown_ = snapshot;
    shownCanvas_ = canvas;
    scan_->update(canvas);
    // A recognised region for the selected question offers "Annuleren" and "Accepteren".
    proposalBar_->setVisible(QuestionLinkEditing::activeQuestionProposal(linking(), state).has_value());
    // The bar is outside the layout and has to be positioned by hand. The cast holds because
    // buildScanFrame() puts a BottomBarFrame in scanFrame_.
    static_cast<BottomBarFrame*>(scanFrame_)->placeBar();
}

// Serves two separate places: the document that stands in for the scan, and the comparison view
// beside it. The minimum widths are set before the early return, so they are also adjusted when
// the comparison is hidden.
void LinkStepPane::rebuildReference()
{
    const WindowState& state = state_();
    const bool comparison = ReferenceFrames::showsComparisonPane(state);
    comparison_->setVisible(comparison);
    ComparisonSplit::setMinimumWidths(scanArea_, comparison_, comparison);
    if (state.assignmentReference)
        references_->show(*documentPane(*state.assignmentReference), true);
    if (!comparison)
        return;
    comparisonSizing_->set(state.comparisonSplitFraction, true);
    references_->present(*comparison_);
}

// Fills the title and the actions menu. Relies on shown_ and shownPages_ from the rebuildScan() of
// the same refresh.
void LinkStepPane::rebuildHeader()
{
    const Project& p = project();
    const WindowState& state = state_();
    const std::optional<InputKind> shown = state.assignmentReference;
    const Student* owner = shown_.owner ? studentByID(p, shown_.owner) : nullptr;
    // A student marked missing can have no page and thus no owner in shown_; the selection then
    // supplies the name, matching the placeholder's text.
    if (!shown && !owner)
        if (const Student* selected = WindowLookups::student(p, state);
            selected && selected->assignmentDisposition() == StudentAssignmentStatus::missing)
            owner = selected;
    const GradingHeadingValue title = AssignmentHeading::shownThing(shown, owner);
    const Question* q = WindowLookups::question(p, state);

    const auto status = QuestionLinkEditing::currentStatus(linking(), state);
    const bool canBreak = status.has_value();
    // In a document the proposal is the question's proposed frame in that document, on the scan it
    // is the student's proposed region. The accept item follows whichever of the two is on view.
    bool hasProposal = false;
    if (shown) {
        if (q) {
            const auto placement = WindowLookups::referencePlacement(
                p, state, *q, *shown, QuestionLinkEditing::referencePageCount(p, state, *shown));
            hasProposal = placement && placement->proposed;
        }
    } else {
        hasProposal = QuestionLinkEditing::activeQuestionProposal(linking(), state).has_value();
    }
    const bool canFit = shown ? QuestionLinkEditing::referencePageCount(p, state, *shown) > 0 : !shownPages_.isEmpty();
    const bool canMarkMissing = QuestionLinkEditing::canMarkMissing(p, state);

    QList<ActionMenuItem> items;
    ActionMenuItem breaking;
    // The same action covers three situations, and the title names the one at hand. Without a
    // status the item keeps the last title but is disabled and explains why.
    breaking.title = status == LinkStatus::proposed       ? tr("Verwerp voorstel")
                     : status == LinkStatus::notAttempted ? tr("Wis markering ‘Niet gemaakt’")
                                                          : tr("Verbreek opgavekoppeling");
    breaking.keyEquivalent = QStringLiteral("c");
    breaking.symbol = QStringLiteral("xmark.circle");
    breaking.enabled = canBreak;
    if (!canBreak)
        breaking.help = tr("Er is geen koppeling om te verbreken.");
    breaking.perform = [this] { removeCurrentQuestionLink(); };
    items.append(breaking);
    ActionMenuItem accepting;
    accepting.title = tr("Neem voorstel over");
    accepting.keyEquivalent = QStringLiteral("\r");
    accepting.symbol = QStringLiteral("checkmark.circle");
    accepting.enabled = hasProposal;
    accepting.help = hasProposal ? tr("Druk op Enter om het voorstel over te nemen")
                                 : tr("Er is geen voorstel om te bevestigen.");
    accepting.perform = [this] { acceptProposal(); };
    items.append(accepting);
    items.append(fitItems(shown.has_value(), canFit));
    // The mark concerns a student's work, so the item is left out while a reference document is
    // shown.
    if (!shown) {
        ActionMenuItem missing;
        missing.title = tr("Niet gemaakt");
        missing.keyEquivalent = QStringLiteral("n");
        missing.symbol = QStringLiteral("xmark.circle");
        missing.enabled = canMarkMissing;
        // The first reason that applies is given: no student or question selected, then already
        // marked, and otherwise no work assigned yet.
        if (!canMarkMissing)
            missing.help = !state.studentID || !q                   ? tr("Selecteer eerst een leerling en opgave.")
                           : status == LinkStatus::notAttempted ? tr("Deze opgave is al als niet gemaakt gemarkeerd.")
                                                                : tr("Wijs eerst leerlingwerk toe aan deze leerling.");
        missing.perform = [this] { markCurrentQuestionMissing(); };
        items.append(missing);
    }
    header_->display(title, LinkStepLists::questionHeading(p, state, shown, owner), items,
                     canFit || canBreak || hasProposal || canMarkMissing, state.reduceMotion);
}

// Lets the window state follow the page the user scrolls to. The step is first tried on a copy,
// and update is called only if it reports a change, so scrolling within the same situation doesn't
// touch the state. The target and navigation come from the canvas that reports, not from the
// present state.
void LinkStepPane::reportVisibleScanPage(const PageRef& page, const std::optional<PageRef>& target,
                                         const QUuid& navigation)
{
    WindowState next = state_();
    if (!callbacks_.update || !LinkStepNavigation::followVisibleScanPage(next, linking(), page, target, navigation))
        return;
    callbacks_.update([&](WindowState& s) { LinkStepNavigation::followVisibleScanPage(s, linking(), page, target, navigation); });
}

// Brings the right view up for a dragged question. Outside the linking step, and for other kinds
// of items, it does nothing.
void LinkStepPane::prepareQuestionDrop(const AssignmentDragItem& item)
{
    const WindowState& state = state_();
    if (state.workStep != WorkStep::linking)
        return;
    if (item.kind == AssignmentDragItem::Kind::studentQuestion) {
        const Student* owner = WindowLookups::owner(project(), WindowLookups::scanTargetPage(linking(), state, {}));
        // If the scan of student A is shown, dragging another question of A leaves the selection
        // alone, while dragging one of student B selects B's row. An open reference document also
        // leads to a selection, since the scan is then out of sight.
        if (!state.assignmentReference && owner && owner->id == item.studentID)
            return;
        select(StudentQuestionRow{item.studentID, item.number});
    } else if (item.kind == AssignmentDragItem::Kind::referenceQuestion) {
        // A question of the document already in the scan's place needs no switch; otherwise, for
        // example a solution question while the exercise is open, its row is selected.
        if (state.assignmentReference == item.referenceKind)
            return;
        select(ReferenceQuestionRow{item.referenceKind, item.number});
    }
}

// Every selection made in this file goes through here, by click or by drag. Without an update
// callback the selection can't be stored, so there is nothing to redraw either.
void LinkStepPane::select(const AssignmentQuestionRow& row)
{
    if (!callbacks_.update)
        return;
    callbacks_.update([&](WindowState& s) { LinkStepNavigation::selectQuestion(s, linking(), row); });
    refresh();
}

// Setting assignmentReference is enough: on the refresh rebuildScan() puts that document in the
// scan's place, and rebuildReference() fills it. The selected question and student are not changed
// here.
void LinkStepPane::showDocument(InputKind kind)
{
    if (!callbacks_.update)
        return;
    callbacks_.update([kind](WindowState& s) { s.assignmentReference = kind; });
    refresh();
}

} // namespace zv
