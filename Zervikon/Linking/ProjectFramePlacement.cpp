/*
 * Places question frames in two stages: checks that throw, then writes that follow the last check.
 * The student path edits a copy of the student and assigns it back in one step, then cleans up the
 * cloud bounds and suppressions, which the project holds outside the student. The reference path
 * tests each fragment against the opened PDF and then edits the question in place. Both find the
 * question by its number and keep no state between calls.
 */
#include "Zervikon/Linking/ProjectFramePlacement.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Linking/FramePlacementError.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ScanQuestionRange.h"

#include <algorithm>

namespace zv::ProjectFramePlacement {

void setStudentParts(const QList<ScanFragment>& fragments, const QUuid& studentID, const QString& number,
                     const std::optional<PageRef>& expectedFirstPage, Project& project)
{
    if (std::none_of(project.questions.cbegin(), project.questions.cend(),
                     [&](const Question& q) { return q.number == number; }))
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    const auto found = std::find_if(project.students.cbegin(), project.students.cend(),
                                    [&](const Student& s) { return s.id == studentID; });
    if (found == project.students.cend())
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    const qsizetype index = found - project.students.cbegin();

    // The student's pages are taken in the project's page order, not in the order the student
    // holds them. A page the project no longer has drops out here, so no fragment can be placed on
    // it.
    const QSet<PageRef> own(found->pages.cbegin(), found->pages.cend());
    QList<PageRef> pages;
    for (const PageRef& page : project.allPages())
        if (own.contains(page))
            pages.append(page);
    const auto range = ScanQuestionRange::fromParts(fragments, pages, false);
    if (!range || range->parts.isEmpty())
        throw FramePlacementError(FramePlacementError::Case::unusableFragments);
    const PageRef first = range->parts.front().page;
    if (expectedFirstPage && *expectedFirstPage != first)
        throw FramePlacementError(FramePlacementError::Case::unusableFragments);

    Student student = *found;
    student.clearMissingWork(number);
    // Read before the new link is stored below, since afterwards the old start page is gone. A
    // question linked to page 3 keeps its anchor if the parts start on page 3 again; a start on
    // page 4, or no earlier link, drops it.
    const auto linked = student.questionPages.constFind(number);
    if ((linked == student.questionPages.cend() || *linked != first) && student.questionAnchors)
        student.questionAnchors->remove(number);
    student.questionPages.insert(number, first);
    const QuestionBoundaryOverride* existing = nullptr;
    if (student.questionBoundaryOverrides) {
        const auto it = student.questionBoundaryOverrides->constFind(number);
        if (it != student.questionBoundaryOverrides->cend())
            existing = &*it;
    }
    // Must be decided before the insert below, because the pointer refers to the entry that the
    // insert replaces. Saving an identical list again therefore keeps the second correction.
    const bool sameParts = existing && existing->parts && *existing->parts == range->parts;
    if (!sameParts && student.secondCorrections)
        student.secondCorrections->remove(number);
    // Starts from an empty override, so start, end, sides and fragments of an earlier one do not
    // survive beside the parts.
    QuestionBoundaryOverride placed;
    placed.parts = range->parts;
    if (!student.questionBoundaryOverrides)
        student.questionBoundaryOverrides.emplace();
    student.questionBoundaryOverrides->insert(number, placed);
    project.students[index] = std::move(student);

    for (const PageRef& page : project.students[index].pages) {
        // Looked up without inserting first: the subscript below would create an empty analysis
        // for a page that has none. All the student's pages are visited, including those the new
        // parts do not touch.
        const auto analysis = project.ocr.constFind(page);
        if (analysis == project.ocr.cend() || !analysis->cloudQuestionBounds ||
            !analysis->cloudQuestionBounds->contains(number))
            continue;
        project.ocr[page].cloudQuestionBounds->remove(number);
    }
    if (project.suppressedStudentQuestionPages)
        for (const ScanFragment& part : range->parts) {
            const auto set = project.suppressedStudentQuestionPages->constFind(part.page);
            if (set != project.suppressedStudentQuestionPages->cend() && set->contains(number))
                (*project.suppressedStudentQuestionPages)[part.page].remove(number);
        }
}

void setReferenceParts(const QList<ReferenceFragment>& fragments, const QString& number, InputKind kind,
                       Project& project)
{
    const std::optional<QByteArray>& data = kind == InputKind::exercise ? project.exercise : project.solution;
    if (!data)
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    const pdf::Document document = pdf::Document::open(*data);
    if (!document.isValid() || document.isLocked())
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    if (fragments.isEmpty())
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    const auto question = std::find_if(project.questions.begin(), project.questions.end(),
                                       [&](const Question& q) { return q.number == number; });
    if (question == project.questions.end())
        throw FramePlacementError(FramePlacementError::Case::projectChanged);
    const qint64 pageCount = document.pageCount();
    for (const ReferenceFragment& f : fragments) {
        // Page indices count from 0: with three pages, 0 to 2 pass and 3 is refused.
        if (f.page < 0 || f.page >= pageCount)
            throw FramePlacementError(FramePlacementError::Case::projectChanged);
        // A fragment that clipping would alter is refused, not stored trimmed as a student's
        // fragment is.
        const auto clipped = f.clippedToPage();
        if (!clipped || !(*clipped == f))
            throw FramePlacementError(FramePlacementError::Case::projectChanged);
    }

    Question& q = *question;
    // The page is set before the parts: by the rule in ModelStandIns.cpp, a changed page clears
    // the question's frames of this kind, so the reverse order would wipe the new parts.
    q.setReferencePage(fragments.front().page, kind);
    q.setReferenceParts(fragments, kind, Question::ReferenceFrameOrigin::manual);
    // Bound by reference so that the removals reach the question itself; suppressions on pages
    // without a new fragment stay.
    std::optional<QSet<qint64>>& suppressed =
        kind == InputKind::exercise ? q.suppressedExercisePages : q.suppressedSolutionPages;
    if (suppressed)
        for (const ReferenceFragment& f : fragments)
            suppressed->remove(f.page);
}

} // namespace zv::ProjectFramePlacement
