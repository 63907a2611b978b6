// Stand-in until question recognition is built: the reference headings and the question pass find
// nothing and change nothing.
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

namespace zv::OrderedQuestionRecognition {

Edit recognizeReferenceQuestions(Project&, const QList<InputKind>&, bool, const ModelReader&, std::stop_token)
{
    return [](Project&) { return false; };
}

Outcome recognizeOrderedQuestions(const Project&, const QList<PageRef>&, const ModelReader&, bool, const Report&,
                                  std::stop_token)
{
    return {[](Project&) { return false; }, false};
}

} // namespace zv::OrderedQuestionRecognition
