// Which student holds which scan pages: assigning, and the names recognition proposed for a page.
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include "Zervikon/Workflow/SuggestedNames.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

namespace zv {

using namespace WorkflowInternal;

// Keeps the candidates that match a known name exactly, in the order recognition gave them:
// candidates Anna, Bob, Cas against a roster of Cas and Anna give Anna, Cas. A page without an
// analysis, or whose name field is suppressed, gives an empty list.
QStringList suggestedRosterNames(const Project& current, const PageRef& page, const std::optional<QSet<QString>>& roster)
{
    if (current.suppressedExamFields && current.suppressedExamFields->value(page).contains(ExamPaperField::name))
        return {};
    const auto analysis = current.ocr.constFind(page);
    if (analysis == current.ocr.cend())
        return {};
    QSet<QString> names;
    // A roster that is given replaces the students' names altogether. An empty one therefore
    // yields no suggestions, unlike an absent one.
    if (roster)
        names = *roster;
    else
        for (const Student& s : current.students)
            names.insert(s.name);
    QStringList candidates;
    // The list goes before the single name, even when the list is empty.
    if (analysis->suggestedNames)
        candidates = *analysis->suggestedNames;
    else if (analysis->suggestedName)
        candidates = {*analysis->suggestedName};
    QStringList result;
    for (const QString& c : candidates)
        if (names.contains(c))
            result.append(c);
    return result;
}

// Both fields must be cleared together: with only the list gone, suggestedRosterNames would fall
// back to the single name. Pages without an analysis are skipped and gain no entry.
void clearNameSuggestions(Project& project, const QSet<PageRef>& pages)
{
    for (const PageRef& p : pages) {
        const auto it = project.ocr.find(p);
        if (it == project.ocr.end())
            continue;
        it->suggestedName.reset();
        it->suggestedNames.reset();
    }
}

// Works in three passes: find the present holder of each page, refuse if a holder has corrections
// on it, then move the pages. The first two passes change nothing, so on false the project is as
// it was. An unknown student also gives false, but leaves failure unset.
bool WorkflowActions::assignPages(Project& changed, const QList<PageRef>& pages, const QUuid& studentID,
                                  QString* failure)
{
    const Project current = changed;
    const qsizetype target = indexOfStudent(current, studentID);
    if (target < 0)
        return false;
    struct Work {
        PageRef page;
        qsizetype source = -1;
    };
    QList<Work> work;
    for (const PageRef& page : pages) {
        qsizetype holder = -1;
        for (qsizetype i = 0; i < current.students.size(); ++i)
            if (current.students[i].pages.contains(page)) {
                holder = i;
                break;
            }
        // A page the target holds, or one the request names twice, is taken once.
        if (holder == target || std::any_of(work.cbegin(), work.cend(), [&](const Work& w) { return w.page == page; }))
            continue;
        // A holder of -1 marks a page nobody has. If P1 is requested twice along with P2, and the
        // target already holds P2, only one entry for P1 remains.
        work.append({page, holder});
    }
    for (const Work& w : work) {
        if (w.source < 0)
            continue;
        // A single corrected page stops the whole request, including pages that could have moved.
        const QList<ErrorMark> marks = current.students[w.source].paperMarks();
        if (std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return m.page == w.page; })) {
            if (failure)
                *failure = QStringLiteral(
                    "Wis eerst de correcties op deze pagina voordat je haar aan een andere leerling toewijst.");
            return false;
        }
    }
    for (const Work& w : work) {
        // The old holder lets go before the target receives the page, so the page is not held
        // twice. The indices found earlier stay valid because the student list keeps its length
        // and order.
        if (w.source >= 0)
            removePage(w.page, changed.students[w.source]);
        const auto analysis = changed.ocr.find(w.page);
        if (analysis != changed.ocr.end()) {
            analysis->cloudQuestionBounds.reset();
            analysis->suggestedName.reset();
            analysis->suggestedNames.reset();
        }
        Student& t = changed.students[target];
        QList<PageRef> held = t.pages;
        held.append(w.page);
        // Goes through setPages, as removePage does, instead of appending to the field directly.
        t.setPages(held);
    }
    ManualLinkingSets::mergeAssignedSets(changed);
    return true;
}

// Removes the page together with what the student stored for it: notes, boundaries, score
// placements and header positions. The steps build on each other: the boundaries are cut down to
// the remaining pages first, and questions that began on the page then find their new start in
// them.
void WorkflowActions::removePage(const PageRef& page, Student& student)
{
    // Collected before anything changes, because the last loop rewrites and removes entries of
    // questionPages and should not do so while iterating over it.
    QList<QString> starting;
    for (auto it = student.questionPages.cbegin(); it != student.questionPages.cend(); ++it)
        if (it.value() == page)
            starting.append(it.key());
    QList<PageRef> kept = student.pages;
    kept.removeAll(page);
    student.setPages(kept);
    student.clearMissingWorkIfUnassigned();
    if (student.followThroughNotes)
        student.followThroughNotes->removeIf([&](const ErrorMark& m) { return m.page == page; });
    if (student.questionNotes)
        student.questionNotes->removeIf([&](const ErrorMark& m) { return m.page == page; });
    if (student.questionBoundaryOverrides) {
        // Read after setPages, so the removed page is no longer among them. An override for which
        // retainingPages returns nothing is dropped.
        const QSet<PageRef> held(student.pages.cbegin(), student.pages.cend());
        QMap<QString, QuestionBoundaryOverride> restricted;
        for (auto it = student.questionBoundaryOverrides->cbegin(); it != student.questionBoundaryOverrides->cend(); ++it)
            if (auto r = it.value().retainingPages(held))
                restricted.insert(it.key(), *r);
        student.questionBoundaryOverrides = restricted;
    }
    if (student.scorePlacements)
        student.scorePlacements->removeIf([&](const auto& entry) { return entry.value().page == page; });
    if (student.examPaperAnnotationCenters)
        student.examPaperAnnotationCenters->remove(page);
    for (const QString& number : starting) {
        std::optional<QuestionBoundaryOverride> override;
        if (student.questionBoundaryOverrides && student.questionBoundaryOverrides->contains(number))
            override = student.questionBoundaryOverrides->value(number);
        // If question 3 began on the removed P1 and its remaining parts start on P2, it now starts
        // on P2. Without remaining parts it loses its start page.
        if (override && override->parts && !override->parts->isEmpty())
            student.questionPages[number] = override->parts->first().page;
        else
            student.questionPages.remove(number);
        // The half and the anchor belonged to the old start, so they go even when the question
        // gets a new start page.
        student.questionHalves.remove(number);
        if (student.questionAnchors)
            student.questionAnchors->remove(number);
        if ((!override || !override->parts) && student.questionBoundaryOverrides)
            student.questionBoundaryOverrides->remove(number);
    }
}

} // namespace zv
