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

namespace {

std::optional<QByteArray> referencePDF(const Project& project, InputKind kind)
{
    return kind == InputKind::solution ? project.solution : project.exercise;
}

QStringList questionNumbers(const QList<Question>& questions)
{
    QStringList numbers;
    for (const Question& q : questions)
        numbers.append(q.number);
    return numbers;
}

// What one document's recognition found, and what it was found on.
struct ReferenceResult {
    InputKind kind = InputKind::exercise;
    QByteArray data;
    QStringList numbers;
    QList<Question> startedWith;
    qint64 pageCount = 0;
    QMap<QString, ReferenceLocation> primary;
    QMap<QString, QList<ReferenceLocation>> sections;

    // Merged into `project` while it still holds the same document and question list.
    bool mergeInto(Project& project, bool preserving) const
    {
        const std::optional<QByteArray> current = referencePDF(project, kind);
        if (!current || !(current->constData() == data.constData() || *current == data) ||
            questionNumbers(project.questions) != numbers)
            return false;
        QList<Question> merged = ReferenceRecognitionMerge::apply(project.questions, startedWith, kind, pageCount,
                                                                  primary, sections, preserving);
        if (merged == project.questions)
            return false;
        project.questions = std::move(merged);
        return true;
    }
};

} // namespace

Edit recognizeReferenceQuestions(Project& project, const QList<InputKind>& references, bool preservingConfirmed,
                                 const ModelReader&, std::stop_token stop)
{
    QList<ReferenceResult> results;
    for (const InputKind kind : references) {
        throwIfCancelled(stop);
        if (kind != InputKind::exercise && kind != InputKind::solution)
            continue;
        const std::optional<QByteArray> data = referencePDF(project, kind);
        if (!data || data->isEmpty())
            continue;
        const qint64 pageCount = pdf::Document::open(*data).pageCount();
        const bool due = std::any_of(project.questions.cbegin(), project.questions.cend(), [&](const Question& q) {
            return q.savedReferenceParts(kind, pageCount).isEmpty();
        });
        if (pageCount == 0 || !due)
            continue;
        ReferenceResult result{kind, *data, questionNumbers(project.questions), project.questions, pageCount, {}, {}};
        result.primary = Recognition::referenceLocations(*data, project.questions, stop);
        throwIfCancelled(stop);
        result.sections = ReferenceContinuations::locations(*data, project.questions, result.primary, stop);
        throwIfCancelled(stop);
        result.mergeInto(project, preservingConfirmed);
        results.append(std::move(result));
    }
    return [results, preservingConfirmed](Project& window) {
        bool changed = false;
        for (const ReferenceResult& result : results)
            changed = result.mergeInto(window, preservingConfirmed) || changed;
        return changed;
    };
}

} // namespace zv::OrderedQuestionRecognition
