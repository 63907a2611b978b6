// Stands in until the recognition of reference headings and its merge are built: nothing is
// found and the questions stay as they are.
#include "Zervikon/LinkStep/ReferenceHeadingRecognition.h"

namespace zv::ReferenceHeadings {

Found recognize(const QByteArray&, const QList<Question>&, const std::atomic_bool&)
{
    return {};
}

QList<Question> merge(const QList<Question>& current, const QList<Question>&, InputKind, qint64, const Found&, bool)
{
    return current;
}

} // namespace zv::ReferenceHeadings
