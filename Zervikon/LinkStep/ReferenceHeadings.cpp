// The link step's search for the questions' headings on a reference PDF: the primary locations,
// then the pages each question continues on, and their merge into the questions' frames.
#include "Zervikon/LinkStep/ReferenceHeadingRecognition.h"

#include "Zervikon/Recognition/ReferenceContinuations.h"
#include "Zervikon/Recognition/ReferenceLocations.h"
#include "Zervikon/Recognition/ReferenceRecognitionMerge.h"

namespace zv::ReferenceHeadings {

Found recognize(const QByteArray& pdf, const QList<Question>& questions, const std::atomic_bool& cancelled)
{
    const auto isCancelled = [&cancelled] { return cancelled.load(); };
    Found found;
    found.primary = Recognition::referenceLocations(pdf, questions, isCancelled);
    if (isCancelled())
        return {};
    found.sections = ReferenceContinuations::locations(pdf, questions, found.primary, isCancelled);
    return found;
}

QList<Question> merge(const QList<Question>& current, const QList<Question>& startedWith, InputKind kind,
                      qint64 pageCount, const Found& found, bool preservesExistingFrames)
{
    return ReferenceRecognitionMerge::apply(current, startedWith, kind, pageCount, found.primary, found.sections,
                                            preservesExistingFrames);
}

} // namespace zv::ReferenceHeadings
