/*
 * Carries out the assign step's edits on scans, students and reference pages and builds the menu
 * items that start them. An edit checks its conditions, changes a copy of the project and hands
 * the whole copy to write; changes of the view go through the changeState callback instead. Where
 * an alert comes in between, the conditions are tested again on the project as it is afterwards.
 * Menu actions keep pages and ids rather than pointers into the project, and the methods they call
 * repeat the checks made while the menu was built.
 */
#include "Zervikon/AssignStep/AssignStepActions.h"

#include "Zervikon/AssignStep/AssignSelection.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/PupilPageDetachment.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/Workflow/SuggestedNames.h"
#include "Zervikon/Workflow/WorkflowActions.h"

namespace zv {

namespace {

QSet<PageRef> setOf(const QList<PageRef>& pages) { return QSet<PageRef>(pages.cbegin(), pages.cend()); }

const Student* studentWithID(const Project& project, const QUuid& id)
{
    for (const Student& s : project.students)
        if (s.id == id)
            return &s;
    return nullptr;
}

// The first student with the id who has no scan pages yet.
const Student* freeStudent(const Project& project, const QUuid& id)
{
    for (const Student& s : project.students)
        if (s.id == id && s.pages.isEmpty())
            return &s;
    return nullptr;
}

// Grouping, splitting and removing work in both steps; links and student status are held to the
// assignment step by inAssignStep or by the proposal's own check.
bool usesLinkingWorkspace(WorkStep step) { return step == WorkStep::assignment || step == WorkStep::linking; }

// The pages must be exactly the sheet of the anchor. Both sides are compared as sets, so order
// plays no part, but one page gained or lost refuses the list, which catches a set captured before
// the project changed.
bool isOneLinkingSheet(const QList<PageRef>& pages, const PageRef& anchor, const Project& project)
{
    return !pages.isEmpty() && setOf(pages) == BookletSupport::linkingSheet(anchor, project);
}

ActionMenuItem item(QString title, std::optional<QString> symbol, std::function<void()> perform)
{
    ActionMenuItem i;
    i.title = std::move(title);
    i.symbol = std::move(symbol);
    i.perform = std::move(perform);
    return i;
}

// Leaves the item untouched when nothing runs, so a caller can still disable it for a reason of
// its own.
void disableWhile(ActionMenuItem& i, bool running)
{
    if (running) {
        i.enabled = false;
        i.help = AssignStepActions::waitText;
    }
}

} // namespace

AssignStepActions::AssignStepActions(ProjectDocument& document, WindowAlerts& alerts, QObject* window,
                                     std::function<const WindowState&()> state, AssignStepCallbacks callbacks)
    : document_(document), alerts_(alerts), window_(window), state_(std::move(state)), callbacks_(std::move(callbacks))
{
}

const Project& AssignStepActions::project() const { return document_.project(); }

// The window's own answer goes first; without that callback the page is derived from the linking
// values and the state.
std::optional<PageRef> AssignStepActions::currentPage() const
{
    if (callbacks_.currentPage)
        return callbacks_.currentPage();
    return WindowLookups::currentPage(document_.derived().linking(), state(), {});
}

// Looks at the run's progress, whereas recognitionScopeSet looks at its scope. The two are
// separate fields, so a guard has to pick the one it means.
bool AssignStepActions::recognitionRunning() const
{
    return callbacks_.recognition && callbacks_.recognition().progress.has_value();
}

// A run over questions uses input of every kind, a run with another scope only the scans and the
// workbook. During the latter a page of the exercise document can still be removed. Without a
// scope nothing is in use.
bool AssignStepActions::recognitionUses(InputKind kind) const
{
    if (!callbacks_.recognition)
        return false;
    const auto run = callbacks_.recognition();
    if (!run.scope)
        return false;
    return *run.scope == ScanRecognitionScope::questions || kind == InputKind::scan || kind == InputKind::workbook;
}

bool AssignStepActions::inAssignStep() const { return state().workStep == WorkStep::assignment; }

// Without the callback the edit is dropped silently, so code after a call reads state() again
// instead of assuming the change was made.
void AssignStepActions::change(const std::function<void(WindowState&)>& edit)
{
    if (callbacks_.changeState)
        callbacks_.changeState(edit);
}

// Starts from the document's current value and replaces only the project in it. The project is
// taken whole, so a copy made before some other write would undo that write; callers therefore
// copy the project after their last alert.
void AssignStepActions::write(const Project& changed, const QString& actionName)
{
    MarkingDocument value = document_.value();
    value.project = changed;
    document_.write(value, actionName);
}

void AssignStepActions::fail(const QString& description)
{
    change([&](WindowState& s) { s.failure = description; });
}

// Answers true without an alert when detaching these pages needs no confirmation. A name chooses
// the text about linking to another student, no name the text about detaching. The project may
// differ once the alert closes, so callers test their conditions again after a true answer.
bool AssignStepActions::confirmDetachment(const QSet<PageRef>& pages, const std::optional<QString>& name)
{
    if (!PupilPageDetachment::requiresConfirmation(pages, project()))
        return true;
    if (name)
        return alerts_.confirm(window_, QStringLiteral("Leerlingwerk koppelen aan %1?").arg(*name),
                               QStringLiteral("Bij het opnieuw koppelen worden de bijbehorende scores, correctietekens en "
                                              "opmerkingen gewist."),
                               QStringLiteral("Koppel opnieuw en wis correcties"));
    return alerts_.confirm(window_, QStringLiteral("Leerlingwerk losmaken?"),
                           QStringLiteral("Bij het losmaken worden de bijbehorende scores, correctietekens en opmerkingen "
                                          "gewist."),
                           QStringLiteral("Maak los en wis correcties"));
}

// --- Assigning sets ------------------------------------------------------------------------------

bool AssignStepActions::canAssignSheet(const QSet<PageRef>& pages, const QUuid& student) const
{
    return ScanAssignment::canAssignSheet(project(), pages, student);
}

// Edits the project passed in, which callers make a copy, so a refusal leaves the document as it
// was. A refusal with a reason is shown through fail, one without stays silent. The parameter
// hides the project() method inside this body.
bool AssignStepActions::assignPages(Project& project, const QList<PageRef>& pages, const QUuid& student)
{
    QString failure;
    if (WorkflowActions::assignPages(project, pages, student, &failure))
        return true;
    if (!failure.isEmpty())
        fail(failure);
    return false;
}

// Links a set to a student without pages. With replacingLink the present link gives way to the new
// one in a single write, after a confirmation where corrections would be lost; without it the
// pages are assigned directly and nothing is asked.
void AssignStepActions::assignScanSet(const AssignmentScanSet& set, const QUuid& student, bool replacingLink)
{
    // Everything is checked on the project as it is when the step runs, and again after an alert.
    const auto allowed = [&](const Project& p) {
        // The student may have received pages, or the set may have been split or merged, since the
        // menu was built; either one ends the action here.
        return inAssignStep() && !recognitionRunning() && freeStudent(p, student) &&
               isOneLinkingSheet(set.pages, set.id, p);
    };
    if (!allowed(project()))
        return;
    if (replacingLink) {
        if (!PupilPageDetachment::canReassignSet(setOf(set.pages), student, project()))
            return;
        // The dereference holds because allowed has just found this free student in the same
        // project.
        if (!confirmDetachment(setOf(set.pages), freeStudent(project(), student)->name))
            return;
        const Project& fresh = project();
        if (!allowed(fresh) || !PupilPageDetachment::canReassignSet(setOf(set.pages), student, fresh))
            return;
        Project copy = fresh;
        if (PupilPageDetachment::reassignSet(set.pages, student, copy))
            write(copy, QStringLiteral("Koppel opnieuw"));
        return;
    }
    if (!canAssignSheet(setOf(set.pages), student))
        return;
    Project copy = project();
    if (assignPages(copy, set.pages, student))
        write(copy, QStringLiteral("Wijs toe"));
}

// Undoes the link of one whole set. A partial list is refused, because the pages must equal the
// linking sheet of the first one; an empty list has no first page and returns before that test.
void AssignStepActions::detachScanSet(const QList<PageRef>& pages)
{
    if (pages.isEmpty())
        return;
    const QSet<PageRef> members = setOf(pages);
    const auto allowed = [&](const Project& p) {
        if (!inAssignStep() || recognitionRunning() || members != BookletSupport::linkingSheet(pages.first(), p))
            return false;
        // One page held by a student is enough to go on. A set nobody holds has no link to undo
        // and is refused.
        for (const Student& s : p.students)
            for (const PageRef& page : s.pages)
                if (members.contains(page))
                    return true;
        return false;
    };
    if (!allowed(project()) || !confirmDetachment(members, std::nullopt))
        return;
    const Project& fresh = project();
    if (!allowed(fresh))
        return;
    Project copy = fresh;
    if (!PupilPageDetachment::apply(copy, members))
        return;
    // The recognised names go together with the link. activeStudentProposal works from such names,
    // so left in place they could propose the same student again straight away. Pages without an
    // analysis are skipped.
    for (const PageRef& page : members)
        if (const auto analysis = copy.ocr.find(page); analysis != copy.ocr.end()) {
            analysis->suggestedName.reset();
            analysis->suggestedNames.reset();
            analysis->cloudQuestionBounds.reset();
        }
    // Done on the same copy before the write, so that detaching, clearing the names and tidying
    // the sets form one change of the document.
    ManualLinkingSets::mergeAssignedSets(copy);
    write(copy, QStringLiteral("Maak los"));
    // Navigation is reset only when scans are in view and one of the detached pages is selected; a
    // reference document or an unrelated selection keeps its place.
    const WindowState& s = state();
    if (!s.assignmentReference && s.selectedScanPages.intersects(members))
        change([](WindowState& st) { WorkspacePosition::resetScanNavigation(st); });
}

namespace {
// The operation's pages in linking order, selected with the first active.
QList<PageRef> inLinkingOrder(const Project& project, const QSet<PageRef>& pages)
{
    // Walks the ordered list and not the set, since a QSet has no dependable order and callers
    // make the first page the active one. Pages that are no longer in the project drop out.
    QList<PageRef> ordered;
    for (const PageRef& p : WindowLookups::orderedScanPages(project))
        if (pages.contains(p))
            ordered.append(p);
    return ordered;
}
} // namespace

// Asks for no confirmation, so a single check before the copy is enough. When the pages cannot be
// grouped nothing is written and the selection stays as it is.
void AssignStepActions::makeScanSet(const QSet<PageRef>& pages)
{
    if (!usesLinkingWorkspace(state().workStep) || recognitionRunning())
        return;
    Project copy = project();
    if (!ManualLinkingSets::group(pages, copy))
        return;
    write(copy, QStringLiteral("Maak set"));
    // Read from the project after the write, because grouping can change the linking order; the
    // first page in the new order becomes the active one.
    const QList<PageRef> ordered = inLinkingOrder(project(), pages);
    if (!ordered.isEmpty())
        selectScanPages(setOf(ordered), ordered.first());
}

void AssignStepActions::splitScanSet(const QSet<PageRef>& pages)
{
    // Used before and after the alert. It takes the project as an argument but reads the step and
    // the recognition anew at each call, so a run started in the meantime also stops the split.
    const auto allowed = [&](const Project& p) {
        return usesLinkingWorkspace(state().workStep) && !recognitionRunning() &&
               ManualLinkingSets::canSplit(pages, p);
    };
    if (!allowed(project()))
        return;
    // The question is about the pages the split would detach, which are worked out separately and
    // need not be the same as the pages passed in.
    if (!confirmDetachment(ManualLinkingSets::pagesDetachedBySplit(pages, project()), std::nullopt))
        return;
    if (!allowed(project()))
        return;
    Project copy = project();
    if (!ManualLinkingSets::split(pages, copy))
        return;
    write(copy, QStringLiteral("Splits af als nieuwe set"));
    const QList<PageRef> ordered = inLinkingOrder(project(), pages);
    if (!ordered.isEmpty())
        selectScanPages(setOf(ordered), ordered.first());
}

// --- Menus ---------------------------------------------------------------------------------------

QList<PageRef> AssignStepActions::pagesForModelHint(const Project& project, const WindowState& state)
{
    // The result follows the project's page order, so it does not depend on the hash order of the
    // selection. Selected pages that have left the project are not in it.
    QList<PageRef> pages;
    if (state.selectedScanPages.isEmpty())
        return pages;
    for (const PageRef& p : project.allPages())
        if (state.selectedScanPages.contains(p))
            pages.append(p);
    return pages;
}

// Finds the one student the selection points to by recognised name. It takes the state as an
// argument, so reportVisibleScanPage can ask about a selection that has not been applied yet.
std::optional<Student> AssignStepActions::activeStudentProposal(const Project& project,
                                                                const QList<QList<PageRef>>& sheets,
                                                                const WindowState& state)
{
    if (state.workStep != WorkStep::assignment || state.assignmentReference || state.selectedScanPages.isEmpty())
        return std::nullopt;
    // A single selected page that already has an owner rules out a proposal, so a link just
    // accepted is not proposed again.
    for (const Student& s : project.students)
        for (const PageRef& p : s.pages)
            if (state.selectedScanPages.contains(p))
                return std::nullopt;
    // Restricts the recognised names to students of this project; a name that was read but is not
    // on the class list cannot become a proposal.
    QSet<QString> roster;
    for (const Student& s : project.students)
        roster.insert(s.name);
    // One set of first names per selected page, read over the page's linking sheet.
    std::optional<QString> name;
    QSet<PageRef> sheetUnion;
    for (const PageRef& page : pagesForModelHint(project, state)) {
        const QSet<PageRef> sheet = BookletSupport::linkingSheet(page, sheets);
        QSet<QString> names;
        // Only the first roster name of a page counts. Pages without one are skipped, so a sheet
        // with its name on the front page alone still gives one name.
        for (const PageRef& p : sheet)
            if (const QStringList read = AssignScanSets::modelSuggestedNames(project, p, roster); !read.isEmpty())
                names.insert(read.first());
        // Each sheet must give exactly one name, and the same one as the sheets before it. Two
        // sheets reading {A} and {A} propose A; {A} and {B} propose nobody, nor does one sheet
        // reading {A, B} or a sheet without a name.
        if (names.size() != 1 || (name && *names.cbegin() != *name))
            return std::nullopt;
        name = *names.cbegin();
        sheetUnion |= sheet;
    }
    if (!name)
        return std::nullopt;
    // The test covers the whole sheets and not just the selected pages, because acceptNameProposal
    // assigns the sheets in full.
    for (const Student& s : project.students)
        if (s.name == *name)
            return ScanAssignment::canAssignSheet(project, sheetUnion, s.id) ? std::optional(s) : std::nullopt;
    return std::nullopt;
}

std::optional<Student> AssignStepActions::activeStudentProposal() const
{
    return activeStudentProposal(project(), document_.derived().linking().sheets(), state());
}

// True as soon as a run has a scope, whether or not it reports progress. Accepting and rejecting a
// proposal use this test, as do drops on the canvas and removing a frame.
bool AssignStepActions::recognitionScopeSet() const
{
    return callbacks_.recognition && callbacks_.recognition().scope.has_value();
}

// Widens the pages to their whole linking sheets. If pages 1 and 2 form a sheet, passing page 2
// gives 1 and 2. Collecting them in a set first keeps a page single when two of the passed pages
// share a sheet, and the walk over allPages restores the order.
QList<PageRef> AssignStepActions::sheetPages(const QList<PageRef>& pages) const
{
    const QList<QList<PageRef>> sheets = document_.derived().linking().sheets();
    QSet<PageRef> sheetPages;
    for (const PageRef& p : pages)
        sheetPages |= BookletSupport::linkingSheet(p, sheets);
    QList<PageRef> ordered;
    for (const PageRef& p : project().allPages())
        if (sheetPages.contains(p))
            ordered.append(p);
    return ordered;
}

// Returns true only when the link was written. The proposal is worked out anew at this moment, so
// a menu item or key press that comes late cannot accept one that no longer holds.
bool AssignStepActions::acceptNameProposal()
{
    if (recognitionScopeSet())
        return false;
    const std::optional<Student> student = activeStudentProposal();
    if (!student)
        return false;
    const QList<PageRef> pages = sheetPages(pagesForModelHint(project(), state()));
    if (!canAssignSheet(setOf(pages), student->id))
        return false;
    // The student is chosen in the window before the pages are assigned, so the choice stands even
    // if the assignment is then refused.
    change([&](WindowState& s) { s.studentID = student->id; });
    Project copy = project();
    if (!assignPages(copy, pages, student->id))
        return false;
    write(copy, QStringLiteral("Wijs toe"));
    return true;
}

// Clears the names on the same widened pages that accepting would assign. The proposal is read
// over the whole sheet, so clearing only the selected page could leave it standing on a name from
// another page.
void AssignStepActions::rejectNameProposal()
{
    if (recognitionScopeSet() || !activeStudentProposal())
        return;
    Project copy = project();
    clearNameSuggestions(copy, setOf(sheetPages(pagesForModelHint(project(), state()))));
    write(copy, QStringLiteral("Verwerp voorstel"));
}

// Lists, in this order, breaking the link, the students who can take the set, the edits of the
// selection and the removal. Students who cannot take it are left out, while a running recognition
// keeps the items visible but disabled.
QList<ActionMenuItem> AssignStepActions::setContextItems(const AssignmentScanSet& set,
                                                         const QList<Student>& remaining) const
{
    // Building the menu changes nothing, but its actions do so later and need a non-const pointer.
    // They hold it bare, so the menu must not outlive this object.
    auto* self = const_cast<AssignStepActions*>(this);
    const bool running = recognitionRunning();
    const QSet<PageRef> members = setOf(set.pages);
    const Project& p = project();
    bool linked = false;
    // One page held by a student makes the whole set count as linked, which turns the student
    // items below from assigning into linking again.
    for (const Student& s : p.students)
        for (const PageRef& page : s.pages)
            linked = linked || members.contains(page);

    QList<ActionMenuItem> items;
    if (linked) {
        items.append(item(QStringLiteral("Koppeling verbreken"), QStringLiteral("person.badge.minus"),
                          [self, pages = set.pages] { self->detachScanSet(pages); }));
        disableWhile(items.last(), running);
    }
    bool firstTarget = true;
    for (const Student& s : remaining) {
        // These are the tests assignScanSet makes for the same two cases, so a listed student is
        // refused later only if something has changed since.
        const bool passes = linked ? PupilPageDetachment::canReassignSet(members, s.id, p)
                                   : ScanAssignment::canAssignSheet(p, members, s.id);
        if (!passes)
            continue;
        // The set and the id are copied into the action, since the project can be replaced before
        // the item is chosen; assignScanSet looks the student up again by id.
        ActionMenuItem i = item(linked ? QStringLiteral("Koppel aan ") + s.name : s.name, std::nullopt,
                                [self, set, id = s.id, linked] { self->assignScanSet(set, id, linked); });
        // A flag rather than the loop position marks the first student, because earlier ones may
        // have been skipped. Without a link there is no item above to separate from.
        i.startsNewGroup = linked && firstTarget;
        firstTarget = false;
        disableWhile(i, running);
        items.append(i);
    }
    const WindowState& st = state();
    // The editing items act on the whole selection, which can reach beyond this set, so they
    // appear only when the selection shares a page with it.
    if (!st.assignmentReference && st.selectedScanPages.intersects(members)) {
        QList<ActionMenuItem> editing = scanSetEditingItems(st.selectedScanPages);
        if (!editing.isEmpty() && !items.isEmpty())
            editing.first().startsNewGroup = true;
        items += editing;
    }
    // While a reference document is in view the remembered scan selection is passed as empty, so
    // it has no say in what is removed.
    const QSet<PageRef> selected = st.assignmentReference ? QSet<PageRef>() : st.selectedScanPages;
    const QList<QList<PageRef>> targets = BookletRemoval::targets(set.pages, selected, p);
    // Two targets give "Verwijder 2 sets…"; one or none gives "Verwijder set…". Choosing the item
    // only records the request in the window state and removes nothing yet.
    ActionMenuItem removal = item(targets.size() < 2 ? QStringLiteral("Verwijder set…")
                                                     : QStringLiteral("Verwijder %1 sets…").arg(targets.size()),
                                  QStringLiteral("trash"), [self, number = set.number, targets] {
                                      self->change([&](WindowState& s) { s.bookletToRemove = BookletToRemove{number, targets}; });
                                  });
    removal.startsNewGroup = !items.isEmpty();
    // A running recognition goes before the lack of targets, so the user reads the reason that
    // will pass by itself.
    if (running) {
        disableWhile(removal, true);
    } else if (targets.isEmpty()) {
        removal.enabled = false;
        removal.help = QStringLiteral("Er is geen set om te verwijderen.");
    }
    items.append(removal);
    return items;
}

// An edit that the pages do not allow is left out, one that must wait for the recognition is shown
// disabled. The result can therefore be empty, and callers test for that before they start a new
// group.
QList<ActionMenuItem> AssignStepActions::scanSetEditingItems(const QSet<PageRef>& pages) const
{
    auto* self = const_cast<AssignStepActions*>(this);
    const bool running = recognitionRunning();
    QList<ActionMenuItem> items;
    if (ManualLinkingSets::canGroup(pages, project())) {
        items.append(item(QStringLiteral("Maak set"), QStringLiteral("rectangle.on.rectangle"),
                          [self, pages] { self->makeScanSet(pages); }));
        disableWhile(items.last(), running);
    }
    if (ManualLinkingSets::canSplit(pages, project())) {
        items.append(item(QStringLiteral("Splits af als nieuwe set"), QStringLiteral("plus.rectangle.on.rectangle"),
                          [self, pages] { self->splitScanSet(pages); }));
        disableWhile(items.last(), running);
    }
    return items;
}

ActionMenuItem AssignStepActions::pageRemovalItem(const PageToRemove& page, bool startsNewGroup) const
{
    auto* self = const_cast<AssignStepActions*>(this);
    // Anything other than a reference row counts as a scan page. The kind decides when the item is
    // disabled: an exercise page is blocked by a run over questions only, a scan page by a run of
    // either sort.
    const InputKind kind = std::holds_alternative<ReferencePageRow>(page.page) ? std::get<ReferencePageRow>(page.page).kind
                                                                              : InputKind::scan;
    ActionMenuItem i = item(QStringLiteral("Verwijder pagina"), QStringLiteral("trash"),
                            [self, page] { self->change([&](WindowState& s) { s.pageToRemove = page; }); });
    i.startsNewGroup = startsNewGroup;
    disableWhile(i, recognitionUses(kind));
    return i;
}

QList<ActionMenuItem> AssignStepActions::pageRowItems(const PageRef& page, qint64 number) const
{
    const WindowState& st = state();
    // A row inside the selection edits the whole selection, a row outside it only itself. With
    // pages 2 and 3 selected, the menu of page 3 edits both and that of page 5 only page 5. The
    // removal item concerns the one page in both cases.
    const bool inSelection = !st.assignmentReference && st.selectedScanPages.contains(page);
    QList<ActionMenuItem> items = scanSetEditingItems(inSelection ? st.selectedScanPages : QSet<PageRef>{page});
    items.append(pageRemovalItem(PageToRemove{PageToRemove::Scan{page, number}}, !items.isEmpty()));
    return items;
}

QList<ActionMenuItem> AssignStepActions::assignmentStatusMenu(const Student& student) const
{
    auto* self = const_cast<AssignStepActions*>(this);
    const bool running = recognitionRunning();
    const auto current = student.assignmentDisposition();
    QList<ActionMenuItem> items;
    // The order of this table is the order in the menu.
    const struct {
        StudentAssignmentStatus status;
        const char* symbol;
    } rows[] = {{StudentAssignmentStatus::makeup, "clock"},
                {StudentAssignmentStatus::exempt, "checkmark.shield"},
                {StudentAssignmentStatus::missing, "exclamationmark.triangle"}};
    for (const auto& row : rows) {
        ActionMenuItem i = item(title(row.status), QString::fromLatin1(row.symbol),
                                [self, status = row.status, id = student.id] { self->setAssignmentStatus(status, id); });
        // A student without a status matches none of the rows, so all three are off and the item
        // to clear the status below is left out.
        i.state = current == row.status ? ActionMenuItemState::on : ActionMenuItemState::off;
        disableWhile(i, running);
        items.append(i);
    }
    if (current) {
        ActionMenuItem clear = item(QStringLiteral("Wis leerlingstatus"), QStringLiteral("arrow.uturn.backward"),
                                    [self, id = student.id] { self->setAssignmentStatus(std::nullopt, id); });
        clear.startsNewGroup = true;
        disableWhile(clear, running);
        items.append(clear);
    }
    return items;
}

ActionMenuItem AssignStepActions::removeFileMenu(const ImportedFileRemoval& file, const QString& title) const
{
    auto* self = const_cast<AssignStepActions*>(this);
    ActionMenuItem i = item(QStringLiteral("Verwijder bestand…"), QStringLiteral("trash"), [self, file, title] {
        self->change([&](WindowState& s) { s.fileToRemove = FileToRemove{file, title}; });
    });
    // Depends on the kind of file, so an exercise file stays removable during a run that uses only
    // the scans and the workbook.
    disableWhile(i, recognitionUses(file.inputKind()));
    return i;
}

QList<ActionMenuItem> AssignStepActions::scanHeadingItems() const
{
    if (project().scans.isEmpty())
        return {};
    auto* self = const_cast<AssignStepActions*>(this);
    ActionMenuItem i = item(QStringLiteral("Verwijder al het leerlingwerk…"), QStringLiteral("trash"), [self] {
        self->change([](WindowState& s) {
            s.fileToRemove = FileToRemove{ImportedFileRemoval::studentWork(), QStringLiteral("Leerlingwerk")};
        });
    });
    disableWhile(i, recognitionRunning());
    return {i};
}

QList<ActionMenuItem> AssignStepActions::assessmentHeadingItems() const
{
    if (!project().workbook)
        return {};
    auto* self = const_cast<AssignStepActions*>(this);
    // The name is copied into the action, as the request needs a title to show; a workbook stored
    // without a name gets a general one.
    const QString name = project().workbookName.value_or(QStringLiteral("Excel-puntenblad"));
    ActionMenuItem i = item(QStringLiteral("Verwijder Excel-bestand…"), QStringLiteral("trash"), [self, name] {
        self->change([&](WindowState& s) { s.fileToRemove = FileToRemove{ImportedFileRemoval::workbook(), name}; });
    });
    disableWhile(i, recognitionRunning());
    return {i};
}

// --- Students' status ----------------------------------------------------------------------------

void AssignStepActions::setAssignmentStatus(std::optional<StudentAssignmentStatus> status, const QUuid& id)
{
    // Gives the student when the change may go ahead, else null. A student with pages has no
    // status to set here, and asking for the status already held does nothing, which includes
    // clearing one that is not there.
    const auto allowed = [&](const Project& p) -> const Student* {
        if (!inAssignStep() || recognitionRunning())
            return nullptr;
        const Student* s = studentWithID(p, id);
        if (!s || !s->pages.isEmpty() || s->assignmentDisposition() == status)
            return nullptr;
        return s;
    };
    const Student* s = allowed(project());
    if (!s)
        return;
    // Only this status asks first. The pointer s is not used after the alert, because the project
    // it points into may have been replaced by then; allowed finds the student again by id.
    if (status == StudentAssignmentStatus::missing) {
        const bool confirmed = alerts_.confirm(
            window_, QStringLiteral("Toets van %1 ontbreekt?").arg(s->name),
            QStringLiteral("Er is geen leerlingwerk aan deze leerling toegewezen. De leerling telt mee in de "
                           "vervolgstappen en houdt de status Ontbrekend tot er leerlingwerk is toegewezen."),
            QStringLiteral("Markeer als ontbrekend"));
        if (!confirmed || !allowed(project()))
            return;
    }
    Project copy = project();
    if (copy.setAssignmentStatus(status, id))
        write(copy, QStringLiteral("Wijzig leerlingstatus"));
}

// --- Drops ---------------------------------------------------------------------------------------

bool AssignStepActions::canDrop(const AssignmentDragItem& item, const AssignmentScanSet& set,
                                const std::optional<PageRef>& row, AssignmentSetDropPosition position) const
{
    // Answers for one position of the pointer and changes nothing. applyDrop asks again at the
    // moment of the drop, since a recognition can start during the drag.
    if (!inAssignStep() || recognitionRunning())
        return false;
    const Project& p = project();
    const QSet<PageRef> dragged = setOf(item.pages);
    switch (item.kind) {
    case AssignmentDragItem::Kind::student: {
        // A student belongs to a whole set, so only its header accepts one; page rows and the gaps
        // between sets do not.
        if (row || position != AssignmentSetDropPosition::onHeader)
            return false;
        const Student* s = studentWithID(p, item.studentID);
        return s && s->pages.isEmpty() && ScanAssignment::canAssignSheet(p, setOf(set.pages), item.studentID);
    }
    case AssignmentDragItem::Kind::scanSet:
        // On the header a dragged set is merged into this one; anywhere else it is moved in the
        // order of the sets.
        if (!row && position == AssignmentSetDropPosition::onHeader)
            return ManualLinkingSets::canMergeSet(dragged, set.id, p);
        // Moving a set needs the list in stored order. Sorted by name, the sets follow their
        // owners, so a new stored position would not show where the set was dropped.
        if (state().assignmentStudentSort != StudentSort::workbook || item.pages.isEmpty())
            return false;
        // A drop on any page row counts as behind the set, just as placement and applyDrop take
        // it.
        return ManualLinkingSets::canReorder(item.pages.first(), set.id,
                                             row.has_value() || position == AssignmentSetDropPosition::after, p);
    case AssignmentDragItem::Kind::scanPages: {
        if (!row)
            return ManualLinkingSets::canMove(dragged, set.id, p);
        // Only when all dragged pages are in this set is it a reordering around the row. A drag
        // with pages from two sets is a move into this set, even if some are here already.
        const bool own = setOf(set.pages).contains(dragged);
        if (own)
            return ManualLinkingSets::canReorderPages(dragged, *row, position == AssignmentSetDropPosition::after, p);
        return ManualLinkingSets::canMove(dragged, set.id, p);
    }
    case AssignmentDragItem::Kind::studentQuestion:
    case AssignmentDragItem::Kind::referenceQuestion:
        return false;
    }
    return false;
}

std::optional<AssignmentSetDropPreview::Placement> AssignStepActions::placement(const AssignmentDragItem& item,
                                                                               const AssignmentScanSet& set,
                                                                               const std::optional<PageRef>& row,
                                                                               AssignmentSetDropPosition position) const
{
    using P = AssignmentSetDropPreview::Placement;
    // Follows the same choices as canDrop and applyDrop. The three have to stay in step, or the
    // preview would announce another result than the drop gives. Whether the drop is allowed at
    // all is left to canDrop.
    switch (item.kind) {
    case AssignmentDragItem::Kind::student: return P::intoSet;
    case AssignmentDragItem::Kind::scanSet:
        if (row)
            return P::afterSet;
        return position == AssignmentSetDropPosition::onHeader ? P::intoSet
               : position == AssignmentSetDropPosition::before ? P::beforeSet
                                                               : P::afterSet;
    case AssignmentDragItem::Kind::scanPages:
        if (!row || !setOf(set.pages).contains(setOf(item.pages)))
            return P::intoSet;
        return position == AssignmentSetDropPosition::after ? P::afterPage : P::beforePage;
    default: return std::nullopt;
    }
}

void AssignStepActions::showDrop(const AssignmentDragItem& item, const AssignmentScanSet& set,
                                 const std::optional<PageRef>& row, AssignmentSetDropPosition position)
{
    const auto place = placement(item, set, row, position);
    if (!place)
        return;
    const AssignmentSetDropPreview preview{set.id, row, *place};
    // Repeated calls over the same spot leave the state alone, so the window is not changed for
    // each small move of the pointer.
    if (state().assignmentSetDropPreview != preview)
        change([&](WindowState& s) { s.assignmentSetDropPreview = preview; });
}

void AssignStepActions::clearDrop(const AssignmentScanSet& set, const std::optional<PageRef>& row)
{
    const auto& preview = state().assignmentSetDropPreview;
    // Clears only the preview of this very target. When the pointer has already reached the next
    // row and its preview is set, a late call for the row it left must not wipe the new one.
    if (preview && preview->set == set.id && preview->row == row)
        change([](WindowState& s) { s.assignmentSetDropPreview.reset(); });
}

void AssignStepActions::applyDrop(const AssignmentDragItem& item, const AssignmentScanSet& set,
                                  const std::optional<PageRef>& row, AssignmentSetDropPosition position)
{
    if (!canDrop(item, set, row, position))
        return;
    // Taken before the write, because a merge or reordering can change the page that would be
    // derived afterwards.
    const std::optional<PageRef> current = currentPage();
    Project copy = project();
    const QSet<PageRef> dragged = setOf(item.pages);
    switch (item.kind) {
    case AssignmentDragItem::Kind::student:
        // assignScanSet makes and writes its own copy, so the one above stays unused for a
        // student. The set needs no replacing here, as canDrop has tested it for a plain
        // assignment.
        assignScanSet(set, item.studentID, false);
        return;
    case AssignmentDragItem::Kind::scanSet: {
        const bool merged = !row && position == AssignmentSetDropPosition::onHeader;
        const bool done = merged ? ManualLinkingSets::mergeSet(dragged, set.id, copy)
                                 : ManualLinkingSets::reorder(item.pages.first(), set.id,
                                                              row.has_value() || position == AssignmentSetDropPosition::after,
                                                              copy);
        if (!done)
            return;
        write(copy, merged ? QStringLiteral("Voeg sets samen") : QStringLiteral("Verplaats set"));
        break;
    }
    case AssignmentDragItem::Kind::scanPages: {
        if (row && setOf(set.pages).contains(dragged)) {
            if (!ManualLinkingSets::reorderPages(dragged, *row, position == AssignmentSetDropPosition::after, copy))
                return;
            write(copy, QStringLiteral("Verplaats pagina’s"));
            break;
        }
        if (!ManualLinkingSets::move(dragged, set.id, copy))
            return;
        write(copy, QStringLiteral("Verplaats pagina’s"));
        // Pages moved to another set become the selection, with the first dragged page active. The
        // return skips the step at the end, which would bring back the page seen before the drop.
        if (!item.pages.isEmpty())
            selectScanPages(dragged, item.pages.first());
        return;
    }
    default: return;
    }
    // After a merge or a reordering the pane returns to the page that was in view. A reference
    // document in view is left alone.
    if (current && !state().assignmentReference)
        change([&](WindowState& s) {
            s.scanPage = current;
            WorkspacePosition::resetScanNavigation(s);
        });
}

// Both functions hold a bare pointer to this object, so the result must not be used after it is
// gone.
ScanCanvasDrop AssignStepActions::canvasDrop()
{
    ScanCanvasDrop drop;
    drop.names = [this](const AssignmentDragItem& item) {
        return item.kind == AssignmentDragItem::Kind::student && studentWithID(project(), item.studentID);
    };
    drop.drop = [this](const AssignmentDragItem& item, PageRef page, QPointF point) {
        return dropOnScan(item, page, point);
    };
    return drop;
}

bool AssignStepActions::dropOnScan(const AssignmentDragItem& item, const PageRef& page, QPointF point)
{
    if (item.kind != AssignmentDragItem::Kind::student)
        return false;
    const Project& p = project();
    // The list stays empty when the page has no analysis or no recognised boxes; the region is
    // then worked out without them.
    QList<QRectF> boxes;
    if (const auto analysis = p.ocr.constFind(page); analysis != p.ocr.constEnd() && analysis->boxes)
        for (const PDFTextBox& box : *analysis->boxes)
            boxes.append(box.bounds);
    const std::optional<QRectF> rect = ScanAssignment::region(p, state(), item, page, point, boxes);
    if (!rect)
        return false;
    QString failure;
    // The changed project comes back as a value, so a refusal has touched nothing. A failure text
    // is shown, and a refusal without one only returns false.
    const auto applied = ScanAssignment::apply(p, state(), item, AssignmentDropPlacement<PageRef>(page, {{page, *rect}}),
                                               recognitionScopeSet(), &failure);
    if (!applied) {
        if (!failure.isEmpty())
            fail(failure);
        return false;
    }
    write(applied->project, QStringLiteral("Wijs toe"));
    // Student, page, selection and anchor are set in one change, so that they all belong to the
    // page dropped on and a following Shift click measures from it.
    change([&](WindowState& s) {
        s.studentID = applied->studentID;
        s.scanPage = page;
        s.selectedScanPages = {page};
        s.scanRangeAnchor = page;
        WorkspacePosition::resetScanNavigation(s);
    });
    return true;
}

// --- The scan pane's frames and the sheet's link ----------------------------------------------------

void AssignStepActions::editExamHeader(const QUuid& navigation, const QList<PageRef>& shownPages, const PageRef& page,
                                       ExamPaperField field, const QRectF& rect)
{
    // The navigation id ties the edit to the view in which the drag began. Once the pane has moved
    // on, the ids differ and the late result is dropped instead of landing on another page.
    if (navigation != state().scanNavigationID || !inAssignStep() || !shownPages.contains(page) || recognitionRunning())
        return;
    // The frames the canvas shows, the defaults of a sheet front among them.
    const std::optional<ExamPaperHeader> header = ExamPaperAnnotations::header(page, project());
    // Only a frame that the page already shows can be moved; a field without one is refused, so
    // this method does not add frames.
    if (!header || !(*header)[field])
        return;
    Project copy = project();
    // Name frames are stored as one rectangle per page, the others per page and then per field.
    // Both maps are optional and are created at the first edit; a later edit of the same frame
    // replaces its rectangle.
    if (field == ExamPaperField::name) {
        if (!copy.manualNameRegions)
            copy.manualNameRegions.emplace();
        copy.manualNameRegions->insert(page, rect);
    } else {
        if (!copy.manualExamScoreRegions)
            copy.manualExamScoreRegions.emplace();
        (*copy.manualExamScoreRegions)[page].insert(field, rect);
    }
    write(copy, QStringLiteral("Verplaats kader"));
}

bool AssignStepActions::removeScanGuide(const PageRef& page, std::optional<ExamPaperField> field)
{
    if (!inAssignStep() || recognitionScopeSet() || !field)
        return false;
    // A name counts for the whole sheet, so its frame goes from all of the sheet's pages. Any
    // other frame belongs to the one page given.
    const QSet<PageRef> pages = *field == ExamPaperField::name
                                    ? BookletSupport::linkingSheet(page, document_.derived().linking().sheets())
                                    : QSet<PageRef>{page};
    Project copy = project();
    if (!AssignmentLinkRemoval::removeHeaders(pages, copy, field))
        return false;
    write(copy, QStringLiteral("Verwijder kader"));
    return true;
}

void AssignStepActions::reportVisibleScanPage(const PageRef& page, const std::optional<PageRef>& target,
                                              const QUuid& navigation)
{
    const LinkingValues& linking = document_.derived().linking();
    // The step is tried on a copy of the state first. If the visible page gives nothing to follow,
    // the window is not changed at all, and otherwise the copy shows the selection for which a
    // student can be proposed.
    WindowState next = state();
    if (!LinkStepNavigation::followVisibleScanPage(next, linking, page, target, navigation))
        return;
    // The pupil whose name was read on the sheet now selected.
    const std::optional<Student> proposed =
        next.selectedScanPages == QSet<PageRef>{page} ? activeStudentProposal(project(), linking.sheets(), next)
                                                      : std::nullopt;
    // The step is repeated on the window's own state instead of storing the copy, so only its
    // edits are made there. The student changes only when there is a proposal; without one the
    // earlier choice stays.
    change([&](WindowState& w) {
        LinkStepNavigation::followVisibleScanPage(w, linking, page, target, navigation);
        if (proposed)
            w.studentID = proposed->id;
    });
}

bool AssignStepActions::canBreakAssignedName() const
{
    if (!inAssignStep() || state().assignmentReference || recognitionRunning())
        return false;
    const std::optional<PageRef> page = currentPage();
    if (!page)
        return false;
    const Project& p = project();
    const QSet<PageRef> sheet = BookletSupport::linkingSheet(*page, document_.derived().linking().sheets());
    // A frame or an owner is enough by itself: frames can be removed from a sheet without a
    // student, and a link can be broken on a sheet without frames.
    for (const PageRef& member : sheet)
        if (ExamPaperAnnotations::header(member, p, QSet<PageRef>()))
            return true;
    for (const Student& s : p.students)
        if (std::any_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& held) { return sheet.contains(held); }))
            return true;
    return false;
}

AssignStepActions::LinkActions AssignStepActions::linkActions(std::optional<InputKind> shown, bool canFit,
                                                              std::function<void(bool)> fit)
{
    const bool canBreak = canBreakAssignedName();
    // No proposal is offered while a reference document is shown, since it would concern scans
    // that are out of view.
    const bool hasProposal = !shown && activeStudentProposal().has_value();
    const bool acceptAllowed = hasProposal && !recognitionScopeSet();
    ActionMenuItem breaking = item(QStringLiteral("Koppelingen verbreken"), QStringLiteral("xmark.circle"),
                                   [this] { removeActiveAssignmentLink(); });
    breaking.keyEquivalent = QStringLiteral("c");
    breaking.enabled = canBreak;
    // Outside the assign step a running recognition is not the reason, so the text there says that
    // there is no link.
    if (!canBreak)
        breaking.help = inAssignStep() && recognitionRunning() ? waitText
                                                               : QStringLiteral("Er is geen koppeling om te verbreken.");
    ActionMenuItem accepting = item(QStringLiteral("Neem voorstel over"), QStringLiteral("checkmark.circle"),
                                    [this] { acceptNameProposal(); });
    accepting.keyEquivalent = QStringLiteral("\r");
    accepting.enabled = acceptAllowed;
    // Three cases: ready to accept, a proposal that has to wait for the recognition, and no
    // proposal.
    accepting.help = acceptAllowed ? QStringLiteral("Druk op Enter om het voorstel over te nemen")
                     : hasProposal ? waitText
                                   : QStringLiteral("Er is geen voorstel om te bevestigen.");
    LinkActions actions;
    actions.items = {breaking, accepting};
    actions.items += WindowMenus::fitMenuItems(shown.has_value(), canFit, false, std::move(fit));
    // The menu as a whole is of use as soon as one of its actions is; with nothing to fit, break
    // or accept it is disabled.
    actions.enabled = canFit || canBreak || acceptAllowed;
    return actions;
}

// The result tells whether the request was handled, not whether a link was removed. Cancelling the
// alert also gives true; only a sheet with nothing to break at the start gives false.
bool AssignStepActions::removeActiveAssignmentLink()
{
    if (!canBreakAssignedName())
        return false;
    if (!alerts_.confirmAssignmentLinkRemoval(window_, breakSheetText))
        return true;
    // The project and the page in view as they are after the alert.
    if (!canBreakAssignedName())
        return true;
    // The dereference holds because canBreakAssignedName, called just before, is true only with a
    // current page.
    const QSet<PageRef> sheet = BookletSupport::linkingSheet(*currentPage(), document_.derived().linking().sheets());
    Project copy = project();
    if (AssignmentLinkRemoval::removeHeaders(sheet, copy)) {
        write(copy, QStringLiteral("Koppelingen verbreken"));
        change([&](WindowState& s) { WorkspacePosition::restoreReferencePage(s, project(), std::nullopt); });
    }
    return true;
}

// --- Removals and the reference pages ------------------------------------------------------------

namespace {
// Drops the removed pages from the selection and the page in view, then keeps a document in view
// when no scan page is left. The stored views matter only in the grade step, where nothing is removed.
void repairAfterRemoval(WindowState& s, const Project& project, const QList<PageRef>& before,
                        const std::optional<PageRef>& current)
{
    LinkStepNavigation::repairScanSelection(s, project, before, current);
    // Comes after the selection is repaired, so scanPage may already be the replacement page. An
    // anchor on a removed page would no longer be found in the list, and a Shift click could not
    // measure from it.
    if (s.scanRangeAnchor && !project.allPages().contains(*s.scanRangeAnchor))
        s.scanRangeAnchor = s.scanPage;
    LinkStepNavigation::ensureAvailableLinkingDocument(s, project, {});
}
} // namespace

void AssignStepActions::removeImportedFile(const ImportedFileRemoval& file)
{
    if (!usesLinkingWorkspace(state().workStep) || recognitionUses(file.inputKind()))
        return;
    // The page order and the page in view are recorded before the removal, because afterwards the
    // project no longer tells where the removed pages stood.
    const QList<PageRef> before = WindowLookups::orderedScanPages(project());
    const std::optional<PageRef> current = currentPage();
    Project copy = project();
    file.apply(copy);
    write(copy, QStringLiteral("Verwijder bestand"));
    change([&](WindowState& s) {
        const auto c = file.removalCase();
        // A document that is gone cannot stay in view. This comes before the repair, whose last
        // step sees to it that an available document is shown.
        if ((s.assignmentReference == InputKind::exercise && c == ImportedFileRemoval::Case::exercise) ||
            (s.assignmentReference == InputKind::solution && c == ImportedFileRemoval::Case::solution))
            s.assignmentReference.reset();
        repairAfterRemoval(s, project(), before, current);
    });
}

void AssignStepActions::removeAssignmentPage(const PageToRemove& page)
{
    if (!usesLinkingWorkspace(state().workStep))
        return;
    if (const auto* reference = std::get_if<ReferencePageRow>(&page.page)) {
        const InputKind kind = reference->kind;
        if (recognitionUses(kind))
            return;
        const WindowState& st = state();
        // The page actually in view goes before the one remembered for browsing, and a document
        // not opened yet counts as being at index 0. It is read before the write, while the old
        // page numbers still apply.
        const qint64 old = st.referenceVisiblePages.contains(kind) ? st.referenceVisiblePages.value(kind)
                                                                   : st.referenceBrowsePages.value(kind, 0);
        Project copy = project();
        // Only the copy is edited, so after an error the document is unchanged and the description
        // is shown to the user.
        try {
            ImportedFileRemoval::removeReferencePage(reference->index, kind, copy);
        } catch (const PDFSupportError& e) {
            fail(e.description());
            return;
        } catch (const FileWriteError& e) {
            fail(e.description());
            return;
        }
        write(copy, QStringLiteral("Verwijder pagina"));
        // Counted on the data after the write. At zero the document has no page left, so its
        // remembered page is dropped and it is taken out of view.
        const qint64 count = state().referencePageCounts->pageCount(WindowLookups::referenceData(project(), kind));
        change([&](WindowState& s) {
            s.referenceVisiblePages.remove(kind);
            if (count <= 0) {
                s.referenceBrowsePages.remove(kind);
                if (s.assignmentReference == kind)
                    s.assignmentReference.reset();
            }
        });
        if (count > 0) {
            // Keeps the same page in view under its new index. Removing index 2 while 5 is shown
            // gives 4. Removing index 5 of six pages while it is shown leaves five, so min(5, 4)
            // gives 4, the new last page.
            const qint64 shown = std::min(reference->index < old ? old - 1 : old, count - 1);
            // With the document in view the page is chosen through selectReferencePage, which also
            // asks the viewer to fit it; otherwise only the remembered page is corrected and the
            // view stays where it is.
            if (state().assignmentReference == kind)
                selectReferencePage({kind, shown});
            else
                change([&](WindowState& s) { s.referenceBrowsePages.insert(kind, shown); });
        }
        change([&](WindowState& s) { LinkStepNavigation::ensureAvailableLinkingDocument(s, project(), {}); });
        return;
    }
    if (recognitionUses(InputKind::scan))
        return;
    const PageRef ref = std::get<PageToRemove::Scan>(page.page).page;
    const QList<PageRef> before = WindowLookups::orderedScanPages(project());
    const std::optional<PageRef> current = currentPage();
    Project copy = project();
    try {
        BookletRemoval::removePage(ref, copy);
    } catch (const PDFSupportError& e) {
        fail(e.description());
        return;
    }
    write(copy, QStringLiteral("Verwijder pagina"));
    change([&](WindowState& s) { repairAfterRemoval(s, project(), before, current); });
}

void AssignStepActions::confirmPendingRemovals()
{
    // The request is copied out and cleared before the alert opens, so it cannot be taken up twice
    // and cancelling leaves nothing pending. The removal itself checks the step and the
    // recognition again after the alert.
    if (const auto file = state().fileToRemove) {
        change([](WindowState& s) { s.fileToRemove.reset(); });
        const bool all = file->file.removalCase() == ImportedFileRemoval::Case::studentWork;
        QString message;
        switch (file->file.removalCase()) {
        case ImportedFileRemoval::Case::scan:
            message = QStringLiteral("De pagina’s en bijbehorende koppelingen en correcties worden uit het project verwijderd.");
            break;
        case ImportedFileRemoval::Case::workbook:
            message = QStringLiteral("De geïmporteerde leerlingen, opgaven en scores blijven in het project.");
            break;
        case ImportedFileRemoval::Case::exercise:
        case ImportedFileRemoval::Case::solution:
            message = QStringLiteral("De koppelingen aan dit document worden verwijderd.");
            break;
        case ImportedFileRemoval::Case::studentWork:
            message = QStringLiteral("Alle scans, bijbehorende koppelingen en correcties worden uit dit project verwijderd.");
            break;
        }
        if (alerts_.confirm(window_, file->question(), message,
                            all ? QStringLiteral("Verwijder leerlingwerk") : QStringLiteral("Verwijder bestand")))
            removeImportedFile(file->file);
    }
    // Read anew after the file has been dealt with, so both requests can be handled in one call,
    // each with its own question.
    if (const auto page = state().pageToRemove) {
        change([](WindowState& s) { s.pageToRemove.reset(); });
        const bool scan = std::holds_alternative<PageToRemove::Scan>(page->page);
        if (alerts_.confirm(window_, page->title(),
                            scan ? QStringLiteral("Alleen deze pagina en de bijbehorende koppelingen en correcties worden "
                                                  "verwijderd.")
                                 : QStringLiteral("Alleen deze pagina en de bijbehorende opgavekoppelingen worden "
                                                  "verwijderd."),
                            QStringLiteral("Verwijder pagina")))
            removeAssignmentPage(*page);
    }
}

void AssignStepActions::selectReferencePage(const ReferencePageRow& row)
{
    change([&](WindowState& s) { AssignSelection::selectReferencePage(s, row); });
}

void AssignStepActions::selectScanPage(const PageRef& page, const QList<PageRef>& visibleOrder, bool shift, bool command)
{
    const std::optional<PageRef> current = currentPage();
    change([&](WindowState& s) {
        AssignSelection::selectAssignmentScanPage(s, page, visibleOrder, {shift, command}, current);
    });
}

void AssignStepActions::selectScanPages(const QSet<PageRef>& pages, const PageRef& active)
{
    const std::optional<PageRef> current = currentPage();
    // Without an anchor the active page becomes the start of the next Shift range. No proposal is
    // passed either, so the chosen student stays.
    change([&](WindowState& s) { AssignSelection::selectScanPages(s, pages, active, std::nullopt, current); });
}

void AssignStepActions::importFiles(InputKind kind) const
{
    if (callbacks_.importFiles)
        callbacks_.importFiles(kind);
}

void AssignStepActions::openManualEntry(ManualAssessmentEntryKind kind) const
{
    if (callbacks_.openManualEntry)
        callbacks_.openManualEntry(kind);
}

void AssignStepActions::addStudent() const
{
    // Unlike the two requests above, this one is held back while a recognition reports progress.
    if (callbacks_.addStudent && !recognitionRunning())
        callbacks_.addStudent();
}

} // namespace zv
