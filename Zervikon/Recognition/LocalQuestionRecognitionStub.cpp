// Stub until the local question recognition pipeline is built: a page is prepared from its stored
// text lines only (no rendering, strips, tiles, margin or column split).
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <limits>

namespace zv::LocalQuestionRecognition {

Page prepare(const PageRef& page, const pdf::Document& document, const std::optional<QList<PDFTextBox>>& existingOCR,
             std::optional<bool> isSheetFront, std::stop_token stop)
{
    Q_UNUSED(isSheetFront);
    throwIfCancelled(stop);
    if (page.pageIndex < 0 || page.pageIndex > std::numeric_limits<int>::max() || !document.page(int(page.pageIndex)))
        throw PDFSupportError::pageUnavailable(page.pageIndex);
    Page prepared;
    prepared.ref = page;
    prepared.labels = existingOCR.value_or(QList<PDFTextBox>());
    prepared.answerLines = prepared.labels;
    prepared.hasBodyWork = !prepared.answerLines.isEmpty();
    return prepared;
}

} // namespace zv::LocalQuestionRecognition
