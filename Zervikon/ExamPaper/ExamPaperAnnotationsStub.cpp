// Stub until the exam-paper annotations are built: no header values or footers are
// overprinted yet, and the score column comes from the page's recognised margin line alone.
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"

#include "Zervikon/Model/Project.h"

namespace zv {

namespace ExamPaperAnnotations {

QList<ExamPaperAnnotation> labels(const Student&, const Project&, const QSet<PageRef>&, bool, const QLocale&)
{
    return {};
}

QList<ExamPaperAnnotation> overprintLabels(const Student&, const Project&, const QSet<PageRef>&) { return {}; }

QList<ExamPaperAnnotation> footers(const Project&, const QSet<PageRef>&, const std::optional<QString>&) { return {}; }

TokenValues footerPreviewValues(const Project*, const std::optional<QString>&) { return {}; }

} // namespace ExamPaperAnnotations

double Project::scoreMarginCenterX(const PageRef& page) const
{
    const auto analysis = ocr.constFind(page);
    if (analysis != ocr.constEnd() && analysis->scoreMarginLineX) {
        const double line = *analysis->scoreMarginLineX;
        if (line >= 0.1 && line <= 0.26)
            return line / 2;
    }
    return 0.17 / 2;
}

} // namespace zv
