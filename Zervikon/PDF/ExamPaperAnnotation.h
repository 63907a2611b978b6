#pragma once
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/Model/PageRef.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv {

// One overprinted header value (total, grade) or page footer.
struct ExamPaperAnnotation {
    ExamPaperAnnotationKind kind = ExamPaperAnnotationKind::total;
    PageRef page;
    QString text;                   // drawn unchanged
    QRectF box;                     // the field it belongs in, unit page coordinates
    std::optional<QPointF> center;  // where the text is centred; absent: the centre of `box`
    friend bool operator==(const ExamPaperAnnotation&, const ExamPaperAnnotation&) = default;
};

} // namespace zv
