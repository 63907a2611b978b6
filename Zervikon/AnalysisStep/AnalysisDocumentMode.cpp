/*
 * Works out which student and question the document mode shows, and the heading and visible page
 * that go with them. selection() comes first: hasPreview(), placeholderTitle(), pageInView() and
 * heading() work on its pointers, which lead into the caller's project and student list and hold
 * only while those stay in place. reportVisiblePage() stores a page in the window state, and
 * pageInView() uses it only for the same student and question.
 */
#include "Zervikon/AnalysisStep/AnalysisDocumentMode.h"

namespace zv::AnalysisDocumentMode {

Selection selection(const Project& project, const WindowState& state, const QList<Student>& students)
{
    Selection s;
    for (const Student& student : students)
        if (state.analysisStudentID && student.id == *state.analysisStudentID) {
            s.student = &student;
            break;
        }
    // An id that is not in the list falls back to the first student, so only an empty list leaves
    // the pointer null.
    if (!s.student && !students.isEmpty())
        s.student = &students.first();
    if (state.analysisQuestionNumber)
        for (const Question& question : project.questions)
            if (question.number == *state.analysisQuestionNumber) {
                s.question = &question;
                break;
            }
    if (!s.question && !project.questions.isEmpty())
        s.question = &project.questions.first();
    return s;
}

bool hasPreview(const Selection& selection)
{
    return selection.student && selection.student->assignmentDisposition() != StudentAssignmentStatus::missing;
}

QString placeholderTitle(const Selection& selection)
{
    return selection.student ? QStringLiteral("Toets ontbreekt") : QStringLiteral("Geen gekoppelde pagina’s");
}

qint64 pageInView(const WindowState& state, const Selection& selection, qint64 targetPageIndex)
{
    // Optionals compare equal when both are empty, so a report made without a question matches a
    // selection without one.
    const std::optional<QString> number = selection.question ? std::optional(selection.question->number) : std::nullopt;
    if (state.visibleAnalysisPage && selection.student && state.visibleAnalysisPage->student == selection.student->id &&
        state.visibleAnalysisPage->question == number)
        return state.visibleAnalysisPage->index;
    return targetPageIndex;
}

Heading heading(const Project& project, const QList<Student>& students, const Selection& selection,
                std::optional<qint64> pageInView, const QList<PageRef>& correctionPages)
{
    Heading h;
    std::optional<qint64> section;
    if (selection.student) {
        h.title.id = selection.student->id.toString(QUuid::WithoutBraces).toUpper();
        h.title.title = selection.student->name;
        // The section is the place in the list passed in, not in project.students.
        for (qsizetype i = 0; i < students.size(); ++i)
            if (students[i].id == selection.student->id)
                section = i;
    } else {
        h.title.title = QStringLiteral("Document");
    }
    // For the third student and the second question the position becomes (2, 1); without a
    // question it stays unset.
    if (section && selection.question)
        for (qsizetype i = 0; i < project.questions.size(); ++i)
            if (project.questions[i].id == selection.question->id)
                h.title.position = std::pair<qint64, qint64>(*section, i);
    // With 2 pages only 0 and 1 are valid; any other index returns the title alone and keeps the
    // access below in bounds.
    if (!pageInView || *pageInView < 0 || *pageInView >= correctionPages.size())
        return h;
    const PageRef ref = correctionPages[*pageInView];
    for (const ScanFile& scan : project.scans) {
        if (scan.id != ref.scanID)
            continue;
        // The label counts the place within the scan's pages, while the id uses the page's own
        // index; the two may differ.
        const qsizetype position = scan.pages().indexOf(ref);
        if (position < 0)
            return h;
        AnalysisHeadingValue page;
        page.id = scan.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(ref.pageIndex);
        page.title = AnalysisOverprint::pageLabel(position);
        if (section)
            page.position = std::pair<qint64, qint64>(*section, *pageInView);
        h.page = page;
        return h;
    }
    return h;
}

bool reportVisiblePage(WindowState& state, const QUuid& student, const std::optional<QString>& question, qint64 index)
{
    if (state.workStep != WorkStep::analysis || state.analysisMode != AnalysisWorkspaceMode::document)
        return false;
    // A late report from another student's preview must not overwrite the state; with no student
    // chosen, any is accepted.
    if (state.analysisStudentID && *state.analysisStudentID != student)
        return false;
    if (state.analysisQuestionNumber && (!question || *state.analysisQuestionNumber != *question))
        return false;
    const VisibleAnalysisPage v{student, question, index};
    if (state.visibleAnalysisPage == v)
        return false;
    state.visibleAnalysisPage = v;
    return true;
}

} // namespace zv::AnalysisDocumentMode
