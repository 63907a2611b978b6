/*
 * Flattens the project, the window state and the gates into one list of rows. LinkStepLists
 * decides which questions appear and with what status; the code here turns those entries into
 * rows, adds headings, editor rows and import rows around them, and gives each row a key. The view
 * looks rows up by key and compares keys to tell an update in place from a new list, so a key must
 * be distinct within one build and must not depend on anything that changes while the row stands
 * for the same thing.
 */
#include "Zervikon/LinkStep/LinkStepListRows.h"

#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Workflow/SidebarListRows.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

namespace zv::LinkStepListRows {

namespace {

using Row = LinkListRow;

// The count only picks the title: 0 gives the invitation to add by hand, 12 gives "Leerlingen
// (12)". It stays out of the key, so the row remains the same row when the number changes.
Row editorRow(ManualAssessmentEntryKind kind, qsizetype count, const std::optional<QString>& blocked)
{
    const bool students = kind == ManualAssessmentEntryKind::students;
    Row r;
    r.kind = Row::Kind::editor;
    r.key = students ? QStringLiteral("editor:students") : QStringLiteral("editor:questions");
    r.editor = kind;
    r.symbol = students ? QStringLiteral("person.2") : QStringLiteral("list.number");
    if (students)
        r.title = count > 0 ? QStringLiteral("Leerlingen (%1)").arg(count) : QStringLiteral("Leerlingen handmatig toevoegen…");
    else
        r.title = count > 0 ? QStringLiteral("Opgaven (%1)").arg(count) : QStringLiteral("Opgaven handmatig toevoegen…");
    // A gate with a value disables the row, and that same text becomes its tooltip.
    r.enabled = !blocked;
    r.help = blocked;
    return r;
}

Row questionRow(const AssignmentQuestionEntry& entry, const std::optional<AssignmentQuestionRow>& selected, bool draggable)
{
    Row r;
    r.kind = Row::Kind::question;
    r.row = entry.row;
    r.key = key(entry.row);
    r.title = entry.question.displayLabel();
    r.dot = entry.status;
    // An empty selection compares unequal to every row, so no separate check is needed.
    r.selected = selected == entry.row;
    r.draggable = draggable;
    if (draggable)
        r.help = QStringLiteral("Sleep naar de juiste plek op de pagina");
    // The variant fills either student or input, never both.
    if (const auto* s = std::get_if<StudentQuestionRow>(&entry.row))
        r.student = s->studentID;
    else
        r.input = std::get<ReferenceQuestionRow>(entry.row).kind;
    return r;
}

} // namespace

// The kind goes in as its enum number. Both numbers are placed so that a percent sign in a
// question number is not taken for a placeholder: arg with two strings replaces in one pass, and
// the chained form inserts the question number last.
QString key(const AssignmentQuestionRow& row)
{
    if (const auto* s = std::get_if<StudentQuestionRow>(&row))
        return QStringLiteral("question:%1:%2").arg(s->studentID.toString(QUuid::WithoutBraces), s->questionNumber);
    const auto& r = std::get<ReferenceQuestionRow>(row);
    return QStringLiteral("reference:%1:%2").arg(int(r.kind)).arg(r.questionNumber);
}

QString headingKey(InputKind kind)
{
    return QStringLiteral("section:%1").arg(int(kind));
}

QString studentKey(const QUuid& id)
{
    return QStringLiteral("student:") + id.toString(QUuid::WithoutBraces);
}

std::optional<AssignmentQuestionRow> selection(const WindowState& state)
{
    if (!state.questionNumber)
        return std::nullopt;
    if (state.assignmentReference)
        return ReferenceQuestionRow{*state.assignmentReference, *state.questionNumber};
    if (state.studentID)
        return StudentQuestionRow{*state.studentID, *state.questionNumber};
    return std::nullopt;
}

QList<LinkListRow> build(const Project& project, const WindowState& state, bool issuesOnly, const LinkListGates& gates)
{
    // The temporary LinkingValues lives until the inner build returns. That is long enough,
    // because the rows own their strings and values.
    return build(LinkingValues(project), state, issuesOnly, gates);
}

QList<LinkListRow> build(const LinkingValues& linking, const WindowState& state, bool issuesOnly,
                         const LinkListGates& gates)
{
    const Project& project = linking.project();
    const SidebarSearch search(state.assignmentSearch);
    const std::optional<AssignmentQuestionRow> selected = selection(state);
    QList<Row> rows;

    // The heading and the two editor rows ignore the search and the issues-only flag, and their
    // counts cover the whole project.
    rows.append(SidebarListRows::heading<Row>(assessmentKey, QStringLiteral("Leerlingen en opgaven"), QStringLiteral("tablecells")));
    rows.append(editorRow(ManualAssessmentEntryKind::students, project.students.size(), gates.studentsEditorBlocked));
    rows.append(editorRow(ManualAssessmentEntryKind::questions, project.questions.size(), gates.questionsEditorBlocked));

    for (const ReferenceQuestionGroup& group : LinkStepLists::referenceGroups(project, state, search, issuesOnly)) {
        Row head = SidebarListRows::heading<Row>(headingKey(group.kind), inputKindTitle(group.kind), QStringLiteral("doc.text"));
        head.input = group.kind;
        head.showsDocument = group.count > 0;
        head.allLinked = group.count > 0 && group.allLinked;
        rows.append(head);
        // Without pages the import row comes directly under the heading. The questions of the
        // group still follow it, but they are not draggable, since questionRow gets count > 0 as
        // that flag.
        if (group.count == 0) {
            const bool solution = group.kind == InputKind::solution;
            rows.append(SidebarListRows::importRow<Row>(group.kind,
                                  solution ? QStringLiteral("Importeer correctiemodel") : QStringLiteral("Importeer toetsopgaven"),
                                  solution ? gates.solutionImportBlocked : gates.exerciseImportBlocked));
        }
        for (const AssignmentQuestionEntry& entry : group.rows)
            rows.append(questionRow(entry, selected, group.count > 0));
    }

    // Ordered once for all students; sections picks each student's own pages out of it.
    const QList<PageRef> pages = WindowLookups::orderedScanPages(linking);
    for (const AssignmentQuestionSection& section : LinkStepLists::sections(linking, state, search, issuesOnly, pages)) {
        Row head;
        head.kind = Row::Kind::studentHeading;
        head.key = studentKey(section.person.id);
        head.title = section.person.name;
        head.student = section.person.id;
        if (section.person.assignmentDisposition() == StudentAssignmentStatus::missing)
            head.trailing = QStringLiteral("Toets ontbreekt");
        head.allLinked = section.allLinked;
        rows.append(head);
        // A student without pages in the ordered scans has nothing to drop on, so the questions
        // are listed but cannot be dragged.
        for (const AssignmentQuestionEntry& entry : section.rows)
            rows.append(questionRow(entry, selected, !section.pages.isEmpty()));
    }

    // Student sections do not depend on this test, so they can stand above the import heading.
    if (project.scans.isEmpty()) {
        Row head = SidebarListRows::heading<Row>(scansKey, QStringLiteral("Leerlingwerk"), QStringLiteral("doc.text"));
        head.input = InputKind::scan;
        rows.append(head);
        rows.append(SidebarListRows::importRow<Row>(InputKind::scan, QStringLiteral("Importeer leerlingwerk"), gates.scanImportBlocked));
    }
    return rows;
}

} // namespace zv::LinkStepListRows
