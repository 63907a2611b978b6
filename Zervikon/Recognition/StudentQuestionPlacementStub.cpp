// Placeholder until the question layout is built: a question's linked range is the parts of the
// student's boundary override on the given pages (in page order), unless its work is missing;
// anchors and recognised markers give no range yet.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Recognition/StudentQuestionPlacement.h"

namespace zv {

StudentQuestionPlacement Project::studentQuestionPlacement(const Student& student, const QList<PageRef>& pages) const
{
    QMap<QString, ScanQuestionRange> linked;
    if (!student.questionBoundaryOverrides)
        return StudentQuestionPlacement(linked);
    for (const Question& question : questions) {
        const auto it = student.questionBoundaryOverrides->constFind(question.number);
        if (it == student.questionBoundaryOverrides->constEnd() || !it->parts)
            continue;
        const bool missing = student.missingWorkQuestions && student.missingWorkQuestions->contains(question.number) &&
                             student.notAttempted && student.notAttempted->contains(question.number);
        if (missing)
            continue;
        ScanQuestionRange range;
        for (const PageRef& page : pages)
            for (const ScanFragment& part : *it->parts)
                if (part.page == page)
                    range.parts.append(part);
        if (!range.parts.isEmpty())
            linked.insert(question.number, range);
    }
    return StudentQuestionPlacement(linked);
}

} // namespace zv
