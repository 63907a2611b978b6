// Placeholder until question layout is built: no question has a range yet.
#include "Zervikon/Recognition/StudentQuestionPlacement.h"

namespace zv {

StudentQuestionPlacement::StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                                                   QMap<PageRef, PageAnalysis> analyses,
                                                   QMap<PageRef, QSet<QString>> suppressedPages)
    : student_(std::move(student)), pages_(std::move(pages)), questionNumbers_(std::move(questionNumbers)),
      analyses_(std::move(analyses)), suppressedPages_(std::move(suppressedPages))
{
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::linkedRange(const QString&) const { return std::nullopt; }

std::optional<ScanQuestionRange> StudentQuestionPlacement::proposedRange(const QString&) const { return std::nullopt; }

} // namespace zv
