// Stub until question placement is built: ranges come from the student's boundary
// overrides only (parts, saved boundaries, per-page rectangles); links through a linked page and
// its anchor, and proposals from recognised markers, are not placed yet.
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include "Zervikon/Model/Project.h"

namespace zv {

// Each argument arrives by value and is moved into its member, so the calls below read the
// object's own data and a caller may change its lists afterwards.
StudentQuestionPlacement::StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                                                   QMap<PageRef, PageAnalysis> analyses,
                                                   QMap<PageRef, QSet<QString>> suppressedPages)
    : student_(std::move(student)), pages_(std::move(pages)), questionNumbers_(std::move(questionNumbers)),
      analyses_(std::move(analyses)), suppressedPages_(std::move(suppressedPages))
{
}

// Keeps the order of pages_. A page drops out only if suppressedPages_ has an entry for it that
// contains this exact question text: with pages 1, 2, 3 and the question suppressed on 2, the
// result is 1, 3.
QList<PageRef> StudentQuestionPlacement::pagesFor(const QString& question) const
{
    if (suppressedPages_.isEmpty())
        return pages_;
    QList<PageRef> pages;
    for (const PageRef& page : pages_) {
        const auto it = suppressedPages_.constFind(page);
        if (it == suppressedPages_.cend() || !it->contains(question))
            pages.append(page);
    }
    return pages;
}

// Missing work beats every saved override. An empty result means that no override places the
// question.
std::optional<ScanQuestionRange> StudentQuestionPlacement::linkedRange(const QString& question) const
{
    if (student_.isMissingWork(question) || !student_.questionBoundaryOverrides)
        return std::nullopt;
    const auto it = student_.questionBoundaryOverrides->constFind(question);
    if (it == student_.questionBoundaryOverrides->cend())
        return std::nullopt;
    const QList<PageRef> pages = pagesFor(question);
    // Once parts are present they decide the outcome: whatever fromParts gives is returned, and
    // the later sources are not tried.
    if (it->parts)
        return ScanQuestionRange::fromParts(*it->parts, pages);
    // Unlike parts, saved boundaries that yield no range fall through to the rectangles.
    if (auto range = ScanQuestionRange::fromSavedBoundaries(*it, pages))
        return range;
    if (it->fragments)
        return ScanQuestionRange::fromRegions(*it->fragments, pages);
    return std::nullopt;
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::proposedRange(const QString&) const
{
    return std::nullopt;
}

StudentQuestionPlacement studentQuestionPlacement(const Project& project, const Student& student, const QList<PageRef>& pages)
{
    QList<QString> numbers;
    numbers.reserve(project.questions.size());
    for (const Question& q : project.questions)
        numbers.append(q.number);
    // An absent suppression map becomes an empty one, which lets pagesFor return the full page
    // list at once.
    return StudentQuestionPlacement(student, pages, std::move(numbers), project.ocr,
                                    project.suppressedStudentQuestionPages.value_or(QMap<PageRef, QSet<QString>>()));
}

} // namespace zv
