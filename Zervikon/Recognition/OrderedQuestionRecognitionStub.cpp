// Stand-in until the question pass is built: it finds nothing and changes nothing.
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

namespace zv::OrderedQuestionRecognition {

Outcome recognizeOrderedQuestions(const Project&, const QList<PageRef>&, const ModelReader&, bool, const Report&,
                                  std::stop_token)
{
    return {[](Project&) { return false; }, false};
}

} // namespace zv::OrderedQuestionRecognition
