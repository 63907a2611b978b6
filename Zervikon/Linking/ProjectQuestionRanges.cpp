/*
 * Arranges the pages of students in linking-set order and collects the question ranges placed on
 * them. pageHolders turns the roster into a table from page to student indices,
 * studentsOrderedPages walks the sets once and deals each page out to its holders, and
 * projectQuestionRanges asks LinkingValues for the ranges on the resulting lists. Roster position
 * ties these steps together, so holders and linking must describe the same project.
 */
#include "Zervikon/Linking/ProjectQuestionRanges.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"

#include <QHash>
#include <QVarLengthArray>

namespace zv {

// The pointer refers into the students list, so it holds only while that list exists unchanged.
const ProjectQuestionRanges::Entry* ProjectQuestionRanges::of(const QUuid& studentID) const
{
    for (const Entry& e : students)
        if (e.studentID == studentID)
            return &e;
    return nullptr;
}

QList<PageRef> linkingOrderedPages(const Project& project, const Student& student)
{
    return linkingOrderedPages(ManualLinkingSets::groups(project), student);
}

QList<PageRef> linkingOrderedPages(const QList<QList<PageRef>>& groups, const Student& student)
{
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    // The order comes from the groups, not from the student: groups (a, b), (c) and pages c, a
    // give a, c.
    QList<PageRef> pages;
    for (const QList<PageRef>& set : groups)
        for (const PageRef& page : set)
            if (own.contains(page))
                pages.append(page);
    return pages;
}

QHash<PageRef, QVarLengthArray<qsizetype, 2>> pageHolders(const Project& project)
{
    QHash<PageRef, QVarLengthArray<qsizetype, 2>> holders;
    for (qsizetype i = 0; i < project.students.size(); ++i)
        for (const PageRef& page : project.students[i].pages) {
            auto& h = holders[page];
            // A page listed twice by one student must be entered once, or studentsOrderedPages
            // would append it twice.
            if (!h.contains(i))
                h.append(i);
        }
    return holders;
}

ProjectQuestionRanges projectQuestionRanges(const Project& project)
{
    return projectQuestionRanges(LinkingValues(project));
}

QList<QList<PageRef>> studentsOrderedPages(const LinkingValues& linking,
                                           const QHash<PageRef, QVarLengthArray<qsizetype, 2>>& holders)
{
    // One list per student up front, so a student without pages in the sets keeps an empty list
    // and the indices stay valid.
    QList<QList<PageRef>> ordered(linking.project().students.size());
    for (const QList<PageRef>& set : linking.groups())
        for (const PageRef& page : set) {
            const auto it = holders.constFind(page);
            if (it != holders.cend())
                for (qsizetype i : *it)
                    ordered[i].append(page);
        }
    return ordered;
}

ProjectQuestionRanges projectQuestionRanges(const LinkingValues& linking)
{
    const Project& project = linking.project();
    const QList<QList<PageRef>> ordered = studentsOrderedPages(linking, pageHolders(project));

    ProjectQuestionRanges result;
    result.students.reserve(project.students.size());
    for (qsizetype i = 0; i < project.students.size(); ++i) {
        const Student& s = project.students[i];
        result.students.append({s.id, ordered[i], linking.ranges(s, ordered[i])});
    }
    return result;
}

} // namespace zv
