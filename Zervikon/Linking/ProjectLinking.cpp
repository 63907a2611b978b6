// Project-wide linking: marking an answer as missing work, assigned-set and link progress.
#include "Zervikon/Linking/ProjectLinking.h"

#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>

namespace zv {

namespace {

// Gives the position of the first student with this id, or -1. Callers test for a negative index
// before they use it on the list.
qsizetype indexOfStudent(const QList<Student>& students, const QUuid& id)
{
    const auto it = std::find_if(students.cbegin(), students.cend(), [&](const Student& s) { return s.id == id; });
    return it == students.cend() ? -1 : it - students.cbegin();
}

bool hasQuestion(const QList<Question>& questions, const QString& label)
{
    return std::any_of(questions.cbegin(), questions.cend(), [&](const Question& q) { return q.number == label; });
}

// No score, no score comment and no paper mark: the answer may become missing work as it is.
bool scoresAllowMissing(const Student& s, const QString& label)
{
    // Kept in a local so that the begin and end iterators below belong to the same list.
    const QList<ErrorMark> paper = s.paperMarks();
    return !s.scores.contains(label) && !(s.scoreComments && s.scoreComments->contains(label))
        && std::none_of(paper.cbegin(), paper.cend(), [&](const ErrorMark& m) { return m.questionID == label; });
}

// The project's labels, each once, in question order.
QList<QString> distinctLabels(const QList<Question>& questions)
{
    // A label borne by two questions is entered at its first place only: 1, 2, 2, 3 gives 1, 2, 3.
    QList<QString> labels;
    for (const Question& q : questions)
        if (!labels.contains(q.number))
            labels.append(q.number);
    return labels;
}

} // namespace

// Tests the same conditions as markQuestionMissing without changing the project. The two must stay
// in step, or an answer reported as markable here could be refused there.
bool canMarkQuestionMissing(const Project& project, const QString& question, const QUuid& studentID, bool replacingCorrection)
{
    const qsizetype i = indexOfStudent(project.students, studentID);
    if (i < 0)
        return false;
    const Student& s = project.students[i];
    if (s.isMissingWork(question))
        return false;
    // With replacingCorrection an existing score, comment or paper mark does not block, because
    // markQuestionMissing resets the correction.
    if (!replacingCorrection && !scoresAllowMissing(s, question))
        return false;
    if (!hasQuestion(project.questions, question))
        return false;
    // A student with no pages, or with pages that the project does not list, is refused.
    const QList<PageRef> projectPages = project.allPages();
    const QSet<PageRef> known(projectPages.cbegin(), projectPages.cend());
    return std::any_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& p) { return known.contains(p); });
}

bool markQuestionMissing(Project& project, const QString& question, const QUuid& studentID, bool replacingCorrection)
{
    // Every check comes before the first change, so a false result leaves the project as it was.
    const qsizetype i = indexOfStudent(project.students, studentID);
    if (i < 0 || !hasQuestion(project.questions, question))
        return false;
    if (project.students.at(i).isMissingWork(question))
        return false;
    if (!replacingCorrection && !scoresAllowMissing(project.students.at(i), question))
        return false;
    const QList<PageRef> projectPages = project.allPages();
    const QSet<PageRef> known(projectPages.cbegin(), projectPages.cend());
    // Only the student's pages that the project lists are handed to the link removal.
    QSet<PageRef> ownPages;
    for (const PageRef& p : project.students.at(i).pages)
        if (known.contains(p))
            ownPages.insert(p);
    if (ownPages.isEmpty())
        return false;

    // The removal gets the whole project to change, so the reference to the student is taken after
    // it. Index i is used again, which relies on the roster keeping its order.
    AssignmentLinkRemoval::removeQuestions(ownPages, project, question);
    Student& s = project.students[i];
    s.resetCorrection(question);
    // The set is optional and created on first use. Calling emplace on an existing set would empty
    // it, hence the test.
    if (!s.notAttempted)
        s.notAttempted.emplace();
    s.notAttempted->insert(question);
    if (!s.missingWorkQuestions)
        s.missingWorkQuestions.emplace();
    s.missingWorkQuestions->insert(question);
    return true;
}

Project::Counts assignmentSetCounts(const Project& project) { return assignmentSetCounts(LinkingValues(project)); }

// The sheets are fetched once, so the assigned count and the total refer to the same list.
Project::Counts assignmentSetCounts(const LinkingValues& linking)
{
    const auto sheets = linking.sheets();
    return Project::Counts{linking.project().assignedSets(sheets).size(), sheets.size()};
}

bool canRecognizeScanQuestions(const Project& project)
{
    if (project.questions.isEmpty())
        return false;
    const auto sheets = BookletSupport::linkingSheets(project);
    // Without the empty test a project with no sheets would pass, as 0 equals 0. With 3 sheets of
    // which 2 are assigned the result is false.
    return !sheets.isEmpty() && project.assignedSets(sheets).size() == sheets.size();
}

Project::LinkCounts studentLinkCounts(const Project& project) { return studentLinkCounts(LinkingValues(project)); }

// Pages are counted over the scans and questions over the roster; both parts use the same holders
// table.
Project::LinkCounts studentLinkCounts(const LinkingValues& linking)
{
    const Project& project = linking.project();
    Project::LinkCounts counts;
    const auto holders = pageHolders(project);
    QSet<PageRef> distinct;
    // A page that occurs in two scans counts once, and a page held by two students still adds only
    // 1 to the held pages.
    for (const ScanFile& scan : project.scans)
        for (const PageRef& page : scan.pages())
            if (!distinct.contains(page)) {
                distinct.insert(page);
                if (holders.contains(page))
                    ++counts.pages;
            }
    counts.totalPages = distinct.size();

    // Only whether each question has a linked range counts, not the range itself.
    const QList<QList<PageRef>> ordered = studentsOrderedPages(linking, holders);
    const QList<QString> labels = distinctLabels(project.questions);
    qint64 counted = 0;
    for (qsizetype i = 0; i < project.students.size(); ++i) {
        const Student& s = project.students[i];
        if (ordered[i].isEmpty()) {
            if (s.pages.isEmpty() && s.assignmentStatus == StudentAssignmentStatus::missing)
                ++counted;
            continue;
        }
        ++counted;
        // Fetched once per student. A label that is both linked and missing work adds 1, not 2.
        const QSet<QString> linked = linking.linkedQuestions(s, ordered[i]);
        for (const QString& label : labels)
            if (s.isMissingWork(label) || linked.contains(label))
                ++counts.questions;
    }
    counts.totalQuestions = labels.size() * counted;
    return counts;
}

} // namespace zv
