#pragma once
// The running drag of a question guide's handle, the same on the reference pages and the scan
// pages: each step applies the handle's edit to the committed range and shows the result as the
// preview; the last step hands over the edit when it changed the shape, and the drag ends.
#include "Zervikon/Model/ScanQuestionRange.h"

#include <optional>
#include <utility>

namespace zv {

class QuestionGuideDrag {
public:
    // The range shown while the handle moves; none before the first step that applies.
    const std::optional<ScanQuestionRange>& preview() const { return preview_; }

    // The committed range with `edit` applied becomes the preview; an edit that does not apply
    // keeps the last one.
    void step(const ScanQuestionRange& committed, const QuestionFragmentEdit& edit, const QList<PageRef>& pages);
    // The drag ends: the previewed range and the edit that made it when its parts differ from the
    // committed ones, else none.
    std::optional<std::pair<ScanQuestionRange, QuestionFragmentEdit>> finish(const ScanQuestionRange& committed);
    void reset();

private:
    std::optional<ScanQuestionRange> preview_;
    std::optional<QuestionFragmentEdit> edit_;
};

} // namespace zv
