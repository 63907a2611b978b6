// The reference side of a question recognition run: the headings of the exercise and solution PDFs
// that still have questions without a frame, merged into the questions' frames.
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Recognition/ReferenceContinuations.h"
#include "Zervikon/Recognition/ReferenceLocations.h"
#include "Zervikon/Recognition/ReferenceRecognitionMerge.h"

#include <algorithm>

namespace zv::OrderedQuestionRecognition {

QStringList ReferenceHeadings::questionNumbers() const
{
    QStringList numbers;
    numbers.reserve(startedWith.size());
    for (const Question& q : startedWith)
        numbers.append(q.number);
    return numbers;
}

// The caller passes in its own list, so the same result can be merged into questions that changed
// after startedWith was copied. That copy is the baseline against which later changes are
// detected.
QList<Question> ReferenceHeadings::merged(const QList<Question>& current) const
{
    return ReferenceRecognitionMerge::apply(current, startedWith, kind, pageCount, primary, sections,
                                            preservesExistingFrames);
}

void recognizeReferenceQuestions(Project& project, const QList<InputKind>& references, bool preservingConfirmed,
                                 std::stop_token stop, const std::function<void(const ReferenceHeadings&)>& found)
{
    // The kinds are handled in the order given, and each search works on the questions as merged
    // for the kind before it.
    for (const InputKind kind : references) {
        throwIfCancelled(stop);
        if (kind != InputKind::exercise && kind != InputKind::solution)
            continue;
        const std::optional<QByteArray> data = kind == InputKind::solution ? project.solution : project.exercise;
        if (!data || data->isEmpty())
            continue;
        const qint64 pageCount = pdf::Document::open(*data).pageCount();
        // One question without saved frames is enough to search the whole PDF. When every question
        // has one, or there are no questions, the PDF is skipped.
        const bool due = std::any_of(project.questions.cbegin(), project.questions.cend(), [&](const Question& q) {
            return q.savedReferenceParts(kind, pageCount).isEmpty();
        });
        if (pageCount == 0 || !due)
            continue;
        ReferenceHeadings result;
        result.kind = kind;
        result.data = *data;
        // Copied before the searches run and left unmerged, so the receiver of the result can
        // still compare against the starting state.
        result.startedWith = project.questions;
        result.pageCount = pageCount;
        result.preservesExistingFrames = preservingConfirmed;
        result.primary = Recognition::referenceLocations(*data, project.questions, stop);
        // A cancelled search comes back as an empty map, which looks the same as a PDF without
        // headings. This check ends the run before such a map is merged.
        throwIfCancelled(stop);
        result.sections = ReferenceContinuations::locations(*data, project.questions, result.primary, stop);
        throwIfCancelled(stop);
        project.questions = result.merged(project.questions);
        // Reported once per searched PDF, after its frames are in the project.
        if (found)
            found(result);
    }
}

} // namespace zv::OrderedQuestionRecognition
