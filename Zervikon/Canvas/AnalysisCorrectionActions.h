#pragma once
// The correction regions of the analysis step's previews and how their edits are saved into the
// project.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/ScanScoreLabel.h"
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv {

// A region of a rendered preview page and the corrections drawn in it.
struct AnalysisCorrectionRegion {
    PageRef page;
    QRectF bounds; // fractions of the rendered page, top-left origin
    QList<ErrorMark> marks;
    QList<ScanScoreLabel> scores;
    QList<ExamPaperAnnotation> paperAnnotations;
};

struct AnalysisCorrectionActions {
    std::function<void(const QUuid& mark, const QString& text)> saveComment;
    std::function<void(const QUuid& mark, const PageRef& page, QPointF point)> moveComment;
    std::function<void(const QUuid& mark, QPointF point)> moveStroke;
    std::function<void(const QString& question, const PageRef& page, QPointF point, std::optional<double> snappedCenterX)>
        moveScore;
    std::function<void(ExamPaperAnnotationKind kind, const PageRef& page, std::optional<QPointF> point)>
        movePaperAnnotation;
    std::function<void(const QString& question, const PageRef& page, const QString& text)> saveScoreComment;
    std::function<void(const QString& question, const PageRef& page, QPointF markPoint, QPointF commentPoint,
                       const QString& text)>
        addQuestionComment;
    std::function<void(const QString& question, const PageRef& page, QPointF point)> moveScoreComment;
    // Optional.
    std::function<void(const QString& question, const PageRef& page)> alignScores;
};

} // namespace zv
