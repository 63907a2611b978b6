/*
 * The preview is recomputed from the committed range at a step, not from the previous preview, so
 * an edit must describe the whole change since the drag began.
 */
#include "Zervikon/Canvas/QuestionGuideDrag.h"

namespace zv {

void QuestionGuideDrag::step(const ScanQuestionRange& committed, const QuestionFragmentEdit& edit,
                             const QList<PageRef>& pages)
{
    if (auto range = committed.applying(edit, pages)) {
        preview_ = std::move(range);
        edit_ = edit;
    }
}

std::optional<std::pair<ScanQuestionRange, QuestionFragmentEdit>>
QuestionGuideDrag::finish(const ScanQuestionRange& committed)
{
    std::optional<std::pair<ScanQuestionRange, QuestionFragmentEdit>> changed;
    if (preview_ && edit_ && !(preview_->parts == committed.parts))
        changed.emplace(*preview_, *edit_);
    // Both values were copied into the result above, so clearing them here loses nothing.
    reset();
    return changed;
}

void QuestionGuideDrag::reset()
{
    preview_.reset();
    edit_.reset();
}

} // namespace zv
