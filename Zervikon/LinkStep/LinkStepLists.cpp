/*
 * Works out which questions the link step lists for each reference document and each student,
 * their link status, and whether everything is linked. A question without a linked or proposed
 * place becomes unresolved only when there is a sign that looking for it is over or that a page is
 * already known; until then its status stays empty. The search and the issues-only flag hide rows
 * but must not change the allLinked result, so that is checked against all questions when rows are
 * hidden. breakingStudentQuestionLinks returns a changed copy and leaves the given project as it
 * was.
 */
#include "Zervikon/LinkStep/LinkStepLists.h"

#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QCoreApplication>

#include <algorithm>

namespace zv {

QString defaultLabel(LinkStatus status)
{
    switch (status) {
    case LinkStatus::linked:
        return QCoreApplication::translate("LinkStep", "Gekoppeld");
    case LinkStatus::notAttempted:
        return QCoreApplication::translate("LinkStep", "Niet gemaakt");
    case LinkStatus::proposed:
        return QCoreApplication::translate("LinkStep", "Voorstel");
    case LinkStatus::unresolved:
        return QCoreApplication::translate("LinkStep", "Niet automatisch gekoppeld");
    }
    // The switch has no default, so a compiler can warn when a status is added; this line serves
    // values outside the enum.
    return {};
}

namespace LinkStepLists {
namespace {

// True only when every page has been searched; no pages counts as not searched. A page without an
// OCR entry fails. If the entry carries the flag, its value decides; if not, having boxes is
// enough. Two pages flagged true and a third with no flag but with boxes give true.
bool questionSearchComplete(const Project& project, const QList<PageRef>& pages)
{
    if (pages.isEmpty())
        return false;
    for (const PageRef& page : pages) {
        const auto analysis = project.ocr.constFind(page);
        if (analysis == project.ocr.constEnd())
            return false;
        if (analysis->questionSearchComplete) {
            if (!*analysis->questionSearchComplete)
                return false;
        } else if (!analysis->boxes) {
            return false;
        }
    }
    return true;
}

bool isMissing(const Student& student)
{
    return student.assignmentDisposition() == StudentAssignmentStatus::missing;
}

} // namespace

// Filtering keeps the sorted order. The result holds copies, so pointers to these students are not
// pointers into the project.
QList<Student> students(const Project& project, const WindowState& state)
{
    QList<Student> result;
    for (const Student& s : StudentSorting::ordered(project.students, state.assignmentStudentSort))
        if (s.requiresQuestionLinking())
            result.append(s);
    return result;
}

std::optional<GradingHeadingValue> questionHeading(const Project& project, const WindowState& state,
                                                   std::optional<InputKind> shown, const Student* owner)
{
    const Question* question = WindowLookups::question(project, state);
    if (!question)
        return std::nullopt;
    GradingHeadingValue value{question->id.toString(QUuid::WithoutBraces), question->displayLabel(), {}, {}};
    std::optional<qint64> section;
    // Sections are numbered as the list shows them: exercise 0, solution 1, then the students from
    // 2 on, so the third listed student gets 2 + 2 = 4. An owner who is not listed gets no
    // section, and the heading then has no position.
    if (shown == InputKind::exercise || shown == InputKind::solution)
        section = shown == InputKind::exercise ? 0 : 1;
    else if (owner) {
        const QList<Student> listed = students(project, state);
        const auto at = std::find_if(listed.begin(), listed.end(), [&](const Student& s) { return s.id == owner->id; });
        if (at != listed.end())
            section = 2 + (at - listed.begin());
    }
    const auto row = std::find_if(project.questions.begin(), project.questions.end(),
                                  [&](const Question& q) { return q.id == question->id; });
    if (section && row != project.questions.end())
        value.position = GradingHeadingPosition{*section, row - project.questions.begin()};
    return value;
}

QList<AssignmentQuestionSection> sections(const Project& project, const WindowState& state,
                                          const SidebarSearch& search, bool issuesOnly,
                                          const QList<PageRef>& allPages)
{
    return sections(LinkingValues(project), state, search, issuesOnly, allPages);
}

QList<AssignmentQuestionSection> sections(const LinkingValues& linking, const WindowState& state,
                                          const SidebarSearch& search, bool issuesOnly,
                                          const QList<PageRef>& allPages)
{
    const Project& project = linking.project();
    // The linking values keep ranges for the project's own records, not for copies.
    QHash<QUuid, const Student*> records;
    // The loop variable must be a reference, because its address is stored; the pointers hold as
    // long as project.students is not changed.
    for (const Student& s : project.students)
        records.insert(s.id, &s);
    QList<AssignmentQuestionSection> result;
    for (const Student& student : students(project, state)) {
        // A match on the name alone brings in all questions of the student. Otherwise each
        // question is tested with name and label joined, so one search can draw on both.
        const bool nameMatches = search.matches(student.name);
        QList<Question> candidates;
        for (const Question& q : project.questions)
            if (nameMatches || search.matches(student.name + QLatin1Char(' ') + q.displayLabel()))
                candidates.append(q);
        if (candidates.isEmpty())
            continue;
        const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
        // Built by walking allPages, so the pages take that order and not the order in
        // student.pages; pages missing from allPages drop out.
        QList<PageRef> pages;
        for (const PageRef& p : allPages)
            if (own.contains(p))
                pages.append(p);
        const StudentQuestionRanges placement = linking.ranges(*records.value(student.id, &student), pages);
        const bool searched = questionSearchComplete(project, pages);

        AssignmentQuestionSection section{student, pages, {}, false};
        for (const Question& q : candidates) {
            // The first test that holds wins: a question marked as missing work is notAttempted
            // even if it also has a linked range, and a linked range goes before a proposed one.
            // If none holds, the status stays empty.
            std::optional<LinkStatus> status;
            if (student.isMissingWork(q.number))
                status = LinkStatus::notAttempted;
            else if (placement.linkedRange(q.number))
                status = LinkStatus::linked;
            else if (placement.proposedRange(q.number))
                status = LinkStatus::proposed;
            else if (searched || student.questionPages.contains(q.number) || isMissing(student))
                status = LinkStatus::unresolved;
            // An empty status differs from both values, so questions that are still undecided are
            // hidden as well.
            if (issuesOnly && status != LinkStatus::proposed && status != LinkStatus::unresolved)
                continue;
            section.rows.append({StudentQuestionRow{student.id, q.number}, q, status});
        }
        // A student with nothing left to show loses the whole section, heading included.
        if (section.rows.isEmpty())
            continue;
        bool all = std::all_of(section.rows.cbegin(), section.rows.cend(), [](const AssignmentQuestionEntry& e) {
            return e.status == LinkStatus::linked || e.status == LinkStatus::notAttempted;
        });
        // The rows alone prove nothing about hidden questions. With 10 questions and a search that
        // leaves 2, both linked, the first test is true, but 2 differs from 10, so all 10 are
        // checked against the placement.
        if (all && section.rows.size() != project.questions.size())
            all = std::all_of(project.questions.cbegin(), project.questions.cend(), [&](const Question& q) {
                return student.isMissingWork(q.number) || placement.linkedRange(q.number).has_value();
            });
        section.allLinked = all;
        result.append(std::move(section));
    }
    return result;
}

// Both groups are always returned, exercise first, even without pages or rows, so that the caller
// can still show their headings.
QList<ReferenceQuestionGroup> referenceGroups(const Project& project, const WindowState& state,
                                              const SidebarSearch& search, bool issuesOnly)
{
    QList<ReferenceQuestionGroup> result;
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        ReferenceQuestionGroup group;
        group.kind = kind;
        const std::optional<QByteArray>& data = kind == InputKind::exercise ? project.exercise : project.solution;
        group.count = state.referencePageCounts->pageCount(data);
        const auto completed = state.completedReferenceRequests.constFind(kind);
        // A finished search counts only if it was for the request that the project would make now;
        // one for an earlier request leaves its questions undecided.
        const bool current = completed != state.completedReferenceRequests.constEnd() &&
                             *completed == WindowLookups::referenceRequest(project, kind);
        // Updated before the search and issues filters skip a question, so it also covers
        // questions that get no row.
        bool everyFramed = group.count > 0 && !project.questions.isEmpty();
        for (const Question& q : project.questions) {
            const auto placement = WindowLookups::referencePlacement(project, state, q, kind, group.count);
            if (!placement || placement->proposed)
                everyFramed = false;
            if (!search.matches(inputKindTitle(kind) + QLatin1Char(' ') + q.displayLabel()))
                continue;
            // Without a placement, a document with no pages gives no status, because there is
            // nothing to link to yet. With pages, the question is unresolved once the current
            // search is done or a page is recorded for it.
            std::optional<LinkStatus> status;
            if (placement)
                status = placement->proposed ? LinkStatus::proposed : LinkStatus::linked;
            else if (group.count == 0)
                status = std::nullopt;
            else if (current || q.referencePage(kind))
                status = LinkStatus::unresolved;
            if (issuesOnly && (status == LinkStatus::linked || !status))
                continue;
            group.rows.append({ReferenceQuestionRow{kind, q.number}, q, status});
        }
        // all_of is true for no rows. With 8 linked questions and issuesOnly set, 0 rows remain, 0
        // differs from 8, and everyFramed decides, so the heading keeps its dot.
        bool all = group.count > 0 && !project.questions.isEmpty() &&
                   std::all_of(group.rows.cbegin(), group.rows.cend(),
                               [](const AssignmentQuestionEntry& e) { return e.status == LinkStatus::linked; });
        if (all && group.rows.size() != project.questions.size())
            all = everyFramed;
        group.allLinked = all;
        result.append(std::move(group));
    }
    return result;
}

bool hasStudentQuestionLinks(const Project& project, const Student& student, const QSet<PageRef>& pages)
{
    return hasStudentQuestionLinks(LinkingValues(project), student, pages);
}

bool hasStudentQuestionLinks(const LinkingValues& linking, const Student& student, const QSet<PageRef>& pages)
{
    // Marks for missing work count as links too. A listed number counts only if isMissingWork
    // confirms it.
    if (student.missingWorkQuestions)
        for (const QString& number : *student.missingWorkQuestions)
            if (student.isMissingWork(number))
                return true;
    return AssignmentLinkRemoval::questions(pages, linking);
}

// Gives no project when the student is unknown or has nothing to break, so a caller can tell that
// from a real change.
std::optional<Project> breakingStudentQuestionLinks(const Project& project, const QUuid& studentID)
{
    const auto found = std::find_if(project.students.cbegin(), project.students.cend(),
                                    [&](const Student& s) { return s.id == studentID; });
    if (found == project.students.cend())
        return std::nullopt;
    const QSet<PageRef> pages(found->pages.cbegin(), found->pages.cend());
    if (!hasStudentQuestionLinks(project, *found, pages))
        return std::nullopt;
    Project changed = project;
    AssignmentLinkRemoval::removeQuestions(pages, changed);
    // The position found in the original is used in the copy, which relies on removeQuestions
    // leaving the order of the students alone.
    Student& student = changed.students[found - project.students.cbegin()];
    // The loop runs over its own copy of the set, because clearMissingWork changes the student's
    // marks while the loop goes on.
    if (student.missingWorkQuestions)
        for (const QString& number : QSet<QString>(*student.missingWorkQuestions))
            student.clearMissingWork(number);
    return changed;
}

} // namespace LinkStepLists
} // namespace zv
