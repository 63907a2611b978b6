/*
 * Builds the sidebar of the assign step and keeps it in line with the window state and the
 * project. Edits leave through change(), which hands them to the window's changeState callback and
 * then redraws; document changes reach the same refresh() through valueChanged. refresh() collects
 * the inputs, asks the memo for the matching list, gives it to the view and then settles what
 * depends on it: the stored order around a hidden page, the revealed selection and the bottom row.
 * The pane reads the state record through state_ and changes it only by way of the callback.
 */
#include "Zervikon/AssignStep/AssignStepPane.h"

#include "Zervikon/AssignStep/AssignListModel.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Workflow/SidebarSortMenu.h"
#include "Zervikon/Chrome/ActionMenuAnchor.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/SidebarSearchField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

AssignStepPane::AssignStepPane(const ProjectWindowContext& context, std::function<const WindowState&()> state,
                               AssignStepCallbacks callbacks, QObject* window, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(state)), callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("assign-step-sidebar"));
    // Until the first refresh() this points at the empty member, so currentList() has something to
    // return and refresh() can tell its first run by the address.
    shown_ = &empty_;
    // The step's own changes go through the window and come back as a redraw.
    AssignStepCallbacks forwarded = callbacks_;
    // Only the copy is redirected. callbacks_ keeps the window's own changeState, which change()
    // calls; redirecting that one would make change() call itself without end.
    forwarded.changeState = [this](const std::function<void(WindowState&)>& edit) { change(edit); };
    // Made before the list, which takes a reference to it, and before the first refresh(), which
    // asks it for the current page and the recognition state.
    actions_ = std::make_unique<AssignStepActions>(context_.document, context_.alerts, window ? window : this, state_,
                                                   forwarded);

    const QColor tint = zv::accent(WorkStep::assignment);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 6);
    layout->setSpacing(8);

    headings_ = SidebarHeadings::make(
        tint, [this]() -> const Project& { return context_.document.project(); },
        [this](const Project& changed, const QString& name) {
            // The whole document value is copied and only its project replaced, so everything else
            // in the document is written back as it was.
            MarkingDocument value = context_.document.value();
            value.project = changed;
            context_.document.write(value, name);
        },
        this);
    className_ = headings_.className;
    examTitle_ = headings_.examTitle;
    className_->setOnAddStudent([this] { actions_->addStudent(); });
    layout->addLayout(headings_.layout);

    auto* controls = new SidebarSearchControls(QStringLiteral("Zoek leerling, pagina of bestand"),
                                               QStringLiteral("Sorteer sets"), tint, this);
    search_ = controls->field();
    sort_ = controls->sortButton();
    sort_->setObjectName(QStringLiteral("assign-sort"));
    controls->queryChanged = [this](const QString& query) {
        // The edit holds the query by reference, so changeState has to apply it before returning.
        change([&](WindowState& s) { s.assignmentSearch = query; });
    };
    controls->menuItems = [this] { return sortMenuItems(); };
    layout->addWidget(controls);

    list_ = new AssignListView(*actions_, this);
    layout->addWidget(list_, 1);
    // A selected page is revealed below its set's header where both fit.
    reveal_ = new SidebarSelectionReveal(list_, context_.preferences, context_.clock);
    // Gives the distance from a scan page up to the heading of its set. With the heading in row 4
    // and pages in rows 5 to 7, row 7 passes rows 6 and 5, meets the heading and answers 3. Rows
    // that are not scan pages have no answer.
    reveal_->setRowsFromHeader([list = list_](const QModelIndex& index) -> std::optional<int> {
        const AssignListModel* model = list->listModel();
        const AssignListRow* row = model->row(index.row());
        if (!row || row->kind != AssignListRow::Kind::scanPage)
            return std::nullopt;
        for (int above = index.row() - 1; above >= 0; --above) {
            const AssignListRow* r = model->row(above);
            if (r && r->kind == AssignListRow::Kind::setHeading)
                return index.row() - above;
            // Any other kind of row between means the page does not stand directly under a set
            // heading, so the search ends without a distance.
            if (!r || r->kind != AssignListRow::Kind::scanPage)
                break;
        }
        return std::nullopt;
    });

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    recognition_ = new SidebarRecognitionRow(this);
    recognition_->onRecognize = [this] { recognizeNames(); };
    recognition_->onOptions = [this](QWidget* anchor) { openRecognitionMenu(anchor); };
    completion_ = new QLabel(QStringLiteral("Alle sets toegewezen"), this);
    completion_->setObjectName(QStringLiteral("assign-completion"));
    completion_->setAccessibleName(QStringLiteral("Alle sets toegewezen"));
    completion_->setAlignment(Qt::AlignCenter);
    completion_->setMinimumHeight(28);
    QColor wash = tint;
    wash.setAlphaF(0.1);
    // HexArgb writes the alpha into the colour string; the default format holds only red, green
    // and blue and would paint the tint at full strength.
    completion_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; font-weight: 600; }")
                                   .arg(wash.name(QColor::HexArgb)));
    // Both widgets have the same stretch, but refresh() shows just one of them, and a hidden
    // widget takes no room in the layout, so the visible one fills the row.
    bottom->addWidget(recognition_, 1);
    bottom->addWidget(completion_, 1);
    layout->addLayout(bottom);

    // The first redraw comes last because it uses every widget made above.
    connect(&context_.document, &ProjectDocument::valueChanged, this, &AssignStepPane::refresh);
    refresh();
}

AssignStepPane::~AssignStepPane() = default;

// Redraws even without a changeState callback; the record is then unchanged and is simply shown
// again.
void AssignStepPane::change(const std::function<void(WindowState&)>& edit)
{
    if (callbacks_.changeState)
        callbacks_.changeState(edit);
    refresh();
}

bool AssignStepPane::effectiveIssuesOnly() const
{
    const Project::Counts counts = context_.document.derived().assignmentSetCounts();
    return SidebarSortMenu::effectiveIssuesOnly(state_().assignmentIssuesOnly, counts.completed, counts.total);
}

// Takes a snapshot of the state that shapes the list. The memo sees only this value, the linking
// and the document revision, so a state field that is to affect the rows has to be copied here.
AssignListInputs AssignStepPane::inputs() const
{
    const WindowState& s = state_();
    const Project& project = context_.document.project();
    AssignListInputs in;
    in.step = s.workStep;
    in.search = s.assignmentSearch;
    in.sort = s.assignmentStudentSort;
    // The effective flag, not the stored one, so the list is not filtered once every set is
    // assigned.
    in.issuesOnly = effectiveIssuesOnly();
    in.reference = s.assignmentReference;
    in.selected = s.selectedScanPages;
    in.current = actions_->currentPage();
    in.preview = s.assignmentSetDropPreview;
    in.recognitionRunning = actions_->recognitionRunning();
    in.exercisePages = s.referencePageCounts->pageCount(WindowLookups::referenceData(project, InputKind::exercise));
    in.solutionPages = s.referencePageCounts->pageCount(WindowLookups::referenceData(project, InputKind::solution));
    // The page scrolled into view wins over the browsed page, and page 0 stands in when neither is
    // known. With 3 in view and 1 browsed the answer is 3; with only 1 browsed it is 1.
    const auto shown = [&](InputKind kind) {
        return s.referenceVisiblePages.contains(kind) ? s.referenceVisiblePages.value(kind)
                                                      : s.referenceBrowsePages.value(kind, 0);
    };
    in.exerciseShown = shown(InputKind::exercise);
    in.solutionShown = shown(InputKind::solution);
    // The window's one gate of every import path.
    const WindowMenus::ImportConditions gate{
        AutomaticWork::importDialogAvailable(s),
        actions_->callbacks().recognition ? actions_->callbacks().recognition().scope : std::nullopt};
    in.workbookImportBlocked = WindowMenus::importUnavailableReason(gate, InputKind::workbook);
    in.scanImportBlocked = WindowMenus::importUnavailableReason(gate, InputKind::scan);
    in.exerciseImportBlocked = WindowMenus::importUnavailableReason(gate, InputKind::exercise);
    in.solutionImportBlocked = WindowMenus::importUnavailableReason(gate, InputKind::solution);
    in.studentsEditorBlocked = WindowMenus::assessmentEditorUnavailableReason(gate, ManualAssessmentEntryKind::students);
    in.questionsEditorBlocked = WindowMenus::assessmentEditorUnavailableReason(gate, ManualAssessmentEntryKind::questions);
    return in;
}

void AssignStepPane::recognizeNames()
{
    // The window puts the run behind the local model's download offer; while one waits for the
    // download, a second is dropped.
    if (callbacks_.recognizeScans && !state_().queuedQwenRecognition)
        callbacks_.recognizeScans(ScanRecognitionScope::names);
}

// Opens the menu at the top and trailing edge found for the anchor; without a position or a
// callback nothing happens.
void AssignStepPane::openRecognitionMenu(QWidget* anchor)
{
    ActionMenuAnchor::Location location;
    location.setView(anchor);
    const auto position = location.position();
    if (position && callbacks_.openRecognitionMenu)
        callbacks_.openRecognitionMenu(ActionMenuPosition{position->top, position->trailing});
}

QList<ActionMenuItem> AssignStepPane::sortMenuItems() const
{
    // The handlers need the non-const change(). Building the items alters nothing; the state
    // changes only when an item is chosen, so the pane has to be alive at that moment.
    auto* self = const_cast<AssignStepPane*>(this);
    const Project::Counts counts = context_.document.derived().assignmentSetCounts();
    return SidebarSortMenu::items(
        WorkStep::assignment, state_().assignmentStudentSort, state_().assignmentIssuesOnly, counts.completed,
        counts.total,
        [self](StudentSort sort) { self->change([&](WindowState& st) { st.assignmentStudentSort = sort; }); },
        [self] { self->change([](WindowState& st) { st.assignmentIssuesOnly = !st.assignmentIssuesOnly; }); });
}

// Calls callbacks_.changeState directly, not change(), which would start another refresh() from
// inside this one. The order matters: the filter is switched off before inputs() is read, and the
// previous order is saved before the new list replaces it.
void AssignStepPane::refresh()
{
    const WindowState& s = state_();
    const Project& project = context_.document.project();
    const Project::Counts counts = context_.document.derived().assignmentSetCounts();
    // A project without sets counts as complete here: 0 of 0 and 5 of 5 switch the filter off, 4
    // of 5 leaves it on.
    const bool complete = !(counts.total > 0 && counts.completed < counts.total);
    if (complete && s.assignmentIssuesOnly && callbacks_.changeState) {
        // A finished step switches its filter off.
        callbacks_.changeState([](WindowState& st) { st.assignmentIssuesOnly = false; });
    }

    className_->display(project.className);
    examTitle_->display(project.examTitle);
    // Outside the assignment step no value is passed at all, which differs from false; within the
    // step it is false while recognition runs.
    className_->setCanAddStudent(s.workStep == WorkStep::assignment ? std::optional<bool>(!actions_->recognitionRunning())
                                                                    : std::nullopt);
    search_->setQuery(s.assignmentSearch);

    // A copy, because shown_ moves on to the new list below while the old order is still needed
    // for the comparison.
    const QList<PageRef> oldOrder = shown_->visibleOrder;
    const bool first = shown_ == &empty_;
    // The address of the memo's list is kept, so that list has to stay in place until the next
    // call replaces shown_.
    shown_ = &memo_.list(context_.document.derived().linking(), context_.document.revision(), inputs());
    list_->setList(shown_, s.workStep);

    // The order around a current page that the filter hides, for the keyboard.
    if (!first && oldOrder != shown_->visibleOrder && callbacks_.changeState) {
        const std::optional<PageRef> current = actions_->currentPage();
        // An order is kept only while the filter is in effect, the sort is not the workbook's, no
        // reference document is shown and there is a current page. Otherwise next stays empty and
        // a stored order is cleared.
        const bool keeps = effectiveIssuesOnly() && s.assignmentStudentSort != StudentSort::workbook &&
                           !s.assignmentReference && current;
        std::optional<AssignmentHiddenPageOrder> next;
        if (keeps && !shown_->visibleOrder.contains(*current)) {
            // Take the order A, B, C with B current. When the filter drops B, the old order still
            // holds it, so A, B, C is stored with B. If C goes next, the old order A, C no longer
            // holds B, and the stored one is kept. Once B is visible again, it is cleared.
            if (oldOrder.contains(*current))
                next = AssignmentHiddenPageOrder{*current, oldOrder};
            else
                next = s.assignmentHiddenPageOrder;
        }
        if (next != s.assignmentHiddenPageOrder)
            callbacks_.changeState([&](WindowState& st) { st.assignmentHiddenPageOrder = next; });
    }

    // A redraw with the same selection leaves the scroll position alone. A reveal still under way
    // is aimed again, because the row may have another index in the new list.
    if (shown_->selectedKey != shownSelectedKey_ || reveal_->isRunning()) {
        shownSelectedKey_ = shown_->selectedKey;
        if (shownSelectedKey_) {
            const int row = list_->listModel()->indexOfKey(*shownSelectedKey_);
            if (row >= 0)
                reveal_->reveal(list_->listModel()->index(row));
        }
    }

    // Unlike the test for the filter, this needs at least one set: 0 of 0 shows the recognition
    // row, not the completion mark.
    const bool done = counts.total > 0 && counts.completed == counts.total;
    completion_->setVisible(done);
    recognition_->setVisible(!done);
    if (!done)
        recognition_->display(RecognitionControls::row(context_.document.derived().linking(), WorkStep::assignment,
                                                       ScanRecognitionScope::names,
                                                       actions_->recognitionRunning(), {}),
                              zv::accent(WorkStep::assignment));

    // A pending removal is confirmed once the event that asked for it is over.
    if ((s.fileToRemove || s.pageToRemove) && !confirming_) {
        // Set before the timer is queued, so redraws in the meantime, also during the
        // confirmation, do not queue a second one. It is cleared before the last refresh(), which
        // can then take up a removal that is still pending.
        confirming_ = true;
        QPointer<AssignStepPane> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->actions_->confirmPendingRemovals();
            self->confirming_ = false;
            self->refresh();
        });
    }
}

} // namespace zv
