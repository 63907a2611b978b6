/*
 * Moves a page set from its holders to a student without pages, or just detaches it. reassignSet
 * checks the request, lets apply strip the pages and what refers to them from the holders, and
 * only then gives the pages to the target. canReassignSet and requiresConfirmation only read the
 * project; reassignSet calls the first itself, while asking the user is left to its caller.
 */
#include "Zervikon/Linking/PupilPageDetachment.h"

#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"

#include <algorithm>

namespace zv::PupilPageDetachment {

namespace {

bool holdsAny(const Student& s, const QSet<PageRef>& set)
{
    return std::any_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& p) { return set.contains(p); });
}

// Looks at marks and score placements by page, whether or not the student holds that page.
bool hasMarksOrPlacements(const Student& s, const QSet<PageRef>& set)
{
    const QList<ErrorMark> marks = s.paperMarks();
    if (std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return set.contains(m.page); }))
        return true;
    return s.scorePlacements &&
           std::any_of(s.scorePlacements->cbegin(), s.scorePlacements->cend(), [&](const ScorePlacement& p) { return set.contains(p.page); });
}

} // namespace

bool canReassignSet(const QSet<PageRef>& set, const QUuid& target, const Project& project)
{
    if (project.students.isEmpty())
        return false;
    const auto it = std::find_if(project.students.cbegin(), project.students.cend(),
                                 [&](const Student& s) { return s.id == target && s.pages.isEmpty(); });
    if (it == project.students.cend())
        return false;
    const qsizetype targetIndex = it - project.students.cbegin();
    bool held = false;
    for (const Student& s : project.students)
        held = held || holdsAny(s, set);
    if (!held)
        return false;
    // Holders are passed over because apply clears their references to the set. It does not reach
    // a student who holds none of the pages, so marks of such a student would stay behind on the
    // target's pages; the move is refused instead.
    for (qsizetype i = 0; i < project.students.size(); ++i) {
        const Student& s = project.students[i];
        if (i == targetIndex || holdsAny(s, set))
            continue;
        if (hasMarksOrPlacements(s, set))
            return false;
    }
    return true;
}

bool reassignSet(const QList<PageRef>& pages, const QUuid& target, Project& project)
{
    // A repeated page makes the set smaller than the list: a, b, a gives 2 against 3 and is
    // refused.
    const QSet<PageRef> set(pages.cbegin(), pages.cend());
    if (pages.isEmpty() || set.size() != pages.size())
        return false;
    // The pages must be exactly the linking sheet of the first page; a part of a sheet or two
    // sheets together are refused.
    if (set != BookletSupport::linkingSheet(pages.first(), project))
        return false;
    if (!canReassignSet(set, target, project))
        return false;
    const auto it = std::find_if(project.students.begin(), project.students.end(), [&](const Student& s) { return s.id == target; });
    if (it == project.students.end())
        return false;
    const qsizetype targetIndex = it - project.students.begin();
    // Must come before setPages. apply strips every holder of these pages, so in the other order
    // the target would lose them too.
    if (!apply(project, set))
        return false;
    project.students[targetIndex].setPages(pages);
    for (const PageRef& p : pages)
        if (auto analysis = project.ocr.find(p); analysis != project.ocr.end()) {
            analysis->suggestedName.reset();
            analysis->suggestedNames.reset();
            analysis->cloudQuestionBounds.reset();
        }
    ManualLinkingSets::mergeAssignedSets(project);
    return true;
}

bool apply(Project& project, const QSet<PageRef>& pages)
{
    // Pages that the project does not list are ignored; if none is left, nothing is changed.
    QSet<PageRef> present;
    for (const PageRef& p : project.allPages())
        if (pages.contains(p))
            present.insert(p);
    if (present.isEmpty())
        return false;
    const QMap<QString, qint64> maximums = BookletRemoval::maximumTable(project);
    bool changed = false;
    for (Student& student : project.students) {
        if (!holdsAny(student, present))
            continue;
        BookletRemoval::removeReferences(student, [&](const PageRef& p) { return present.contains(p); }, maximums);
        changed = true;
    }
    return changed;
}

bool requiresConfirmation(const QSet<PageRef>& set, const Project& project)
{
    for (const Student& s : project.students) {
        if (!holdsAny(s, set))
            continue;
        // holdsAny has shown that the student has a page, so all_of is not true merely for an
        // empty list. With pages 1, 2, 3 and set 1, 2 the student keeps page 3, and missing work
        // is no reason to ask.
        const bool losesAll = std::all_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& p) { return set.contains(p); });
        if (losesAll && s.missingWorkQuestions &&
            std::any_of(s.missingWorkQuestions->cbegin(), s.missingWorkQuestions->cend(),
                        [&](const QString& q) { return s.isMissingWork(q); }))
            return true;
        const QList<ErrorMark> marks = s.paperMarks();
        if (std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return set.contains(m.page); }))
            return true;
        // A link to a page of the set counts only when points were awarded for that question; the
        // same goes for score placements below.
        for (auto it = s.questionPages.cbegin(); it != s.questionPages.cend(); ++it)
            if (set.contains(it.value()) && s.awardedPoints(it.key()))
                return true;
        if (s.scorePlacements)
            for (auto it = s.scorePlacements->cbegin(); it != s.scorePlacements->cend(); ++it)
                if (set.contains(it->page) && s.awardedPoints(it.key()))
                    return true;
    }
    return false;
}

} // namespace zv::PupilPageDetachment
