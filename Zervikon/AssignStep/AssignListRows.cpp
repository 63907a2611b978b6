/*
 * Builds the rows of the assign step's list and keeps them until something they depend on changes.
 * buildAssignList first fills the lookups and page orders, then appends the rows section by
 * section, and last picks the row to keep in view. AssignListMemo stores three results, each built
 * on the one before: the sets, their visibility and the finished list. It learns of a changed
 * project only from the revision, so an edit must come with a new number.
 */
#include "Zervikon/AssignStep/AssignListRows.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Workflow/SidebarListRows.h"
#include "Zervikon/Model/StudentSort.h"

namespace zv {

// The pointer leads into sets and holds only while that list is unchanged; null means that no set
// has this id. setIndex stores positions, so the two must be filled together.
const AssignmentScanSet* AssignList::setWithID(const PageRef& id) const
{
    const auto it = setIndex.constFind(id);
    return it == setIndex.cend() ? nullptr : &sets[*it];
}

namespace AssignListKeys {
// A set is identified by a PageRef too, so the prefix keeps its heading's key apart from that of a
// page with the same reference.
QString page(const PageRef& p) { return QStringLiteral("page:") + p.workspacePageKey(); }
QString set(const PageRef& id) { return QStringLiteral("set:") + id.workspacePageKey(); }
QString reference(const ReferencePageRow& row)
{
    // The key uses the index from 0, while the row's title counts from 1.
    return QStringLiteral("reference:%1:%2").arg(int(row.kind)).arg(row.index);
}
QString student(const QUuid& id) { return QStringLiteral("student:") + id.toString(QUuid::WithoutBraces); }
} // namespace AssignListKeys

namespace {

using Row = AssignListRow;

// Appends the heading of one reference document and then either its pages or, when it has none, a
// row to import it. The search hides pages but leaves the heading.
void referenceSection(AssignList& list, const SidebarSearch& search, const AssignListInputs& in, InputKind kind)
{
    const qint64 count = kind == InputKind::solution ? in.solutionPages : in.exercisePages;
    // The shown page may lie past the end of a shorter document, so it is held to the last page:
    // shown 5 with 3 pages gives index 2. Without pages it becomes -1.
    const qint64 shown = std::min(kind == InputKind::solution ? in.solutionShown : in.exerciseShown, count - 1);
    Row head = SidebarListRows::heading<Row>(QStringLiteral("section:%1").arg(int(kind)), inputKindTitle(kind), QStringLiteral("doc.text"),
                       count > 0 ? std::optional<InputKind>(kind) : std::nullopt);
    list.rows.append(head);
    if (count < 1) {
        list.rows.append(SidebarListRows::importRow<Row>(kind,
                                   kind == InputKind::solution ? QStringLiteral("Importeer correctiemodel")
                                                               : QStringLiteral("Importeer toetsopgaven"),
                                   kind == InputKind::solution ? in.solutionImportBlocked : in.exerciseImportBlocked));
        return;
    }
    for (qint64 i = 0; i < count; ++i) {
        if (!AssignScanSets::referencePageMatches(kind, i, search))
            continue;
        Row r;
        r.kind = Row::Kind::referencePage;
        r.reference = ReferencePageRow{kind, i};
        r.key = AssignListKeys::reference(*r.reference);
        r.title = QStringLiteral("Pagina %1").arg(i + 1);
        r.current = in.reference == kind && shown == i;
        list.rows.append(r);
    }
}

} // namespace

// The scan rows come from visibility, while dragOrder, setIndex and the choice whether sets can
// move come from the full sets. A search or the issues-only filter thus narrows what is shown
// without changing those. Both arguments must belong to the same state of the project, or the rows
// would name sets that setIndex cannot find.
AssignList buildAssignList(const Project& project, const QList<AssignmentScanSet>& sets,
                           const AssignmentScanVisibility& visibility, const AssignListInputs& in)
{
    AssignList list;
    list.sets = sets;
    list.setIndex.reserve(sets.size());
    for (qsizetype i = 0; i < sets.size(); ++i) {
        list.setIndex.insert(sets[i].id, i);
        list.dragOrder += sets[i].pages;
    }
    for (const auto& shown : visibility.sets)
        for (const auto& page : shown.pages)
            list.visibleOrder.append(page.ref);
    // All students without pages are kept here; the search narrows only their rows, further down.
    for (const Student& s : StudentSorting::ordered(project.students, in.sort))
        if (s.pages.isEmpty())
            list.unassigned.append(s);
    const SidebarSearch search(in.search);
    // Only a capacity estimate: reference pages are not counted, and the list grows when it needs
    // more.
    list.rows.reserve(list.visibleOrder.size() + visibility.sets.size() + list.unassigned.size() + 16);

    // Class list and questions.
    list.rows.append(SidebarListRows::heading<Row>(QStringLiteral("section:assessment"), QStringLiteral("Leerlingen en opgaven"),
                             QStringLiteral("tablecells")));
    Row students;
    students.kind = Row::Kind::editor;
    students.key = QStringLiteral("editor:students");
    students.editor = ManualAssessmentEntryKind::students;
    students.symbol = QStringLiteral("person.2");
    students.title = project.students.isEmpty() ? QStringLiteral("Leerlingen handmatig toevoegen…")
                                                : QStringLiteral("Leerlingen (%1)").arg(project.students.size());
    // One optional does two jobs: a reason disables the row and is also its help text, and no
    // reason leaves the row enabled without help.
    students.enabled = !in.studentsEditorBlocked;
    students.help = in.studentsEditorBlocked;
    list.rows.append(students);
    // Starts as a copy of the students row, so each field that differs has to be set again below.
    // A field added to that row later is carried over too.
    Row questions = students;
    questions.enabled = !in.questionsEditorBlocked;
    questions.help = in.questionsEditorBlocked;
    questions.key = QStringLiteral("editor:questions");
    questions.editor = ManualAssessmentEntryKind::questions;
    questions.symbol = QStringLiteral("list.number");
    questions.title = project.questions.isEmpty() ? QStringLiteral("Opgaven handmatig toevoegen…")
                                                  : QStringLiteral("Opgaven (%1)").arg(project.questions.size());
    list.rows.append(questions);
    if (in.step == WorkStep::assignment)
        list.rows.append(SidebarListRows::importRow<Row>(InputKind::workbook, QStringLiteral("Importeer Excel-bestand"), in.workbookImportBlocked));

    referenceSection(list, search, in, InputKind::exercise);
    referenceSection(list, search, in, InputKind::solution);

    // Student work.
    list.rows.append(SidebarListRows::heading<Row>(QStringLiteral("section:scans"), QStringLiteral("Leerlingwerk"), QStringLiteral("doc.text"),
                             InputKind::scan));
    list.rows.append(SidebarListRows::importRow<Row>(InputKind::scan, QStringLiteral("Importeer leerlingwerk"), in.scanImportBlocked));
    // Counts all sets, not the visible ones: a search that leaves one of three sets in view still
    // lets it be dragged.
    const bool canMove = sets.size() > 1;
    // While a reference document is shown, no scan page is marked as current or as part of a
    // batch.
    const bool scans = !in.reference;
    using Placement = AssignmentSetDropPreview::Placement;
    // Compares the row as well as the set and placement, so an insertion line appears at one page
    // and not at each page of the set.
    const auto previewOf = [&](const PageRef& set, const std::optional<PageRef>& row, Placement p) {
        return in.preview && in.preview->set == set && in.preview->row == row && in.preview->placement == p;
    };
    for (const auto& shown : visibility.sets) {
        const AssignmentScanSet& set = shown.group;
        Row head;
        head.kind = Row::Kind::setHeading;
        head.key = AssignListKeys::set(set.id);
        head.set = set.id;
        head.number = set.number;
        head.title = AssignScanSets::setTitle(set);
        head.symbol = QStringLiteral("rectangle.on.rectangle");
        if (set.isLinked) {
            head.dot = LinkStatus::linked;
            head.help = QStringLiteral("Gekoppeld");
        }
        head.draggable = canMove && !in.recognitionRunning;
        // The heading ignores the preview's row.
        head.gapBefore = in.preview && in.preview->set == set.id && in.preview->placement == Placement::beforeSet;
        head.outline = in.preview && in.preview->set == set.id && in.preview->placement == Placement::intoSet;
        list.rows.append(head);
        for (qsizetype i = 0; i < shown.pages.size(); ++i) {
            const auto& page = shown.pages[i];
            Row r;
            r.kind = Row::Kind::scanPage;
            r.key = AssignListKeys::page(page.ref);
            r.page = page.ref;
            r.set = set.id;
            r.number = page.number;
            r.title = QStringLiteral("Pagina %1").arg(page.number);
            const auto status = visibility.statuses.constFind(page.ref);
            // Only proposed and unresolved links put a dot on a page; a linked set shows its dot
            // on the heading.
            if (status != visibility.statuses.cend() &&
                (*status == LinkStatus::proposed || *status == LinkStatus::unresolved))
                r.dot = *status;
            r.current = scans && in.current == page.ref;
            // A batch needs more than one selected page, and the current page keeps the stronger
            // mark. With pages 1, 2 and 3 selected and 2 current, 1 and 3 are marked for the
            // batch.
            const bool inBatch = scans && in.selected.size() > 1 && in.selected.contains(page.ref);
            r.markedForBatch = inBatch && !r.current;
            r.draggable = !in.recognitionRunning;
            // The help text is the first of these that exists: the suggested name, the title of
            // the page's origin, the row's own title. A suggestion also names a student when
            // rosterByName knows that name.
            const auto suggestion = visibility.suggestions.constFind(page.ref);
            if (suggestion != visibility.suggestions.cend()) {
                r.help = *suggestion;
                if (const auto id = visibility.rosterByName.constFind(*suggestion); id != visibility.rosterByName.cend())
                    r.suggestedStudent = *id;
            } else if (const auto origin = visibility.origins.constFind(page.ref); origin != visibility.origins.cend()) {
                r.help = origin->title;
            } else {
                r.help = r.title;
            }
            // The last page is taken from the shown pages, so the gap follows the last visible row
            // of the set even when a filter hides the pages after it.
            r.gapAfter = i + 1 == shown.pages.size() && in.preview && in.preview->set == set.id &&
                         in.preview->placement == Placement::afterSet;
            r.lineTop = previewOf(set.id, page.ref, Placement::beforePage);
            r.lineBottom = previewOf(set.id, page.ref, Placement::afterPage);
            list.rows.append(r);
        }
    }

    // Students without work.
    for (const UnassignedStudentSection& section : AssignScanSets::unassignedStudentSections(list.unassigned, search)) {
        // A section without a status uses -1 in its key.
        list.rows.append(SidebarListRows::heading<Row>(QStringLiteral("students:%1").arg(section.status ? int(*section.status) : -1),
                                 section.title, std::nullopt));
        for (const Student& s : section.students) {
            Row r;
            r.kind = Row::Kind::student;
            r.key = AssignListKeys::student(s.id);
            r.student = s.id;
            r.title = s.name;
            r.symbol = QStringLiteral("person");
            r.help = QStringLiteral("Sleep de leerling naar een setkop om toe te wijzen. Rechtsklik om de status te "
                                    "wijzigen.");
            r.draggable = !in.recognitionRunning;
            list.rows.append(r);
        }
    }

    // The row kept in view.
    if (!in.reference) {
        // A current page that the search or filter hides has no row, so no key is selected.
        if (in.current && list.visibleOrder.contains(*in.current))
            list.selectedKey = AssignListKeys::page(*in.current);
    } else {
        const InputKind kind = *in.reference;
        const qint64 count = kind == InputKind::solution ? in.solutionPages : in.exercisePages;
        // Held to the last page in the same way as in referenceSection, so the selected key is
        // that of the row marked current. Without pages the index is -1 and nothing is selected.
        const qint64 index = std::min(kind == InputKind::solution ? in.solutionShown : in.exerciseShown, count - 1);
        if (index >= 0 && AssignScanSets::referencePageMatches(kind, index, search))
            list.selectedKey = AssignListKeys::reference({kind, index});
    }
    return list;
}

// The temporary linking values last only for this call; the returned reference leads to the memo's
// own list, so it outlives them.
const AssignList& AssignListMemo::list(const Project& project, quint64 revision, const AssignListInputs& inputs)
{
    return list(LinkingValues(project), revision, inputs);
}

// Recomputes only the stages whose inputs changed. A new revision costs three computations, a new
// search text two (visibility and list), and a new current page one. The project itself is not
// compared, so another project under the same revision would get the stored list. The returned
// reference stays valid with the memo, but a later call may replace what it refers to.
const AssignList& AssignListMemo::list(const LinkingValues& linking, quint64 revision, const AssignListInputs& inputs)
{
    const Project& project = linking.project();
    // Emptying the keys is enough to force all three stages, because an empty optional differs
    // from any value; the old results stay in place until they are overwritten.
    if (revision_ != revision) {
        revision_ = revision;
        setsSort_.reset();
        visibilityKey_.reset();
        listInputs_.reset();
    }
    if (setsSort_ != inputs.sort) {
        sets_ = AssignScanSets::scanSets(linking, inputs.sort);
        setsSort_ = inputs.sort;
        visibilityKey_.reset();
        ++computations_;
    }
    // Holds exactly the inputs that visibility is computed from, so a change of selection, drop
    // preview or shown page does not repeat the search.
    const auto key = std::make_tuple(inputs.sort, inputs.search, inputs.issuesOnly);
    if (visibilityKey_ != key) {
        visibility_ = AssignScanSets::visibility(project, sets_, SidebarSearch(inputs.search), inputs.issuesOnly);
        visibilityKey_ = key;
        listInputs_.reset();
        ++computations_;
    }
    if (listInputs_ != inputs) {
        list_ = buildAssignList(project, sets_, visibility_, inputs);
        listInputs_ = inputs;
        ++computations_;
    }
    return list_;
}

} // namespace zv
