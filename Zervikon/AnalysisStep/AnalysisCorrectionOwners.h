#pragma once
// The correction callbacks of a preview wired to the window's correction actions: each callback
// first finds the student the edit belongs to (the preview's own student, else the first student
// in project order holding the mark or the page) and passes it on.
#include "Zervikon/AnalysisStep/AnalysisCorrectionRegions.h"
#include "Zervikon/Model/Project.h"

#include <functional>
#include <optional>

namespace zv {

// The window's correction actions, each with the owner it acts for (none: the action decides).
struct AnalysisWindowCorrectionActions {
    using Owner = std::optional<QUuid>;
    std::function<void(QUuid mark, QString text)> saveComment;
    std::function<void(QUuid mark, QPointF point, PageRef page, Owner)> moveComment;
    std::function<void(QUuid mark, QPointF point, Owner)> moveStroke;
    std::function<void(QString question, PageRef page, QPointF point, std::optional<double>, Owner)> moveScore;
    std::function<void(ExamPaperAnnotationKind, PageRef page, std::optional<QPointF>, Owner)> movePaperAnnotation;
    std::function<void(QString question, QString text, QUuid owner)> saveScoreComment;
    std::function<void(QString question, QString text, PageRef page, QPointF near, QPointF at, QUuid owner)> addQuestionComment;
    std::function<void(QString question, PageRef page, QPointF point, QUuid owner)> moveScoreComment;
    std::function<void(QString question, PageRef page, Owner)> alignScores;
};

namespace AnalysisCorrectionOwners {

// The first student whose paper marks (marks, follow-through notes, question notes) hold the mark.
std::optional<QUuid> holdingPaperMark(const Project& project, const QUuid& mark);
// The first student whose marks hold the mark.
std::optional<QUuid> holdingMark(const Project& project, const QUuid& mark);
// The first student whose pages hold the page.
std::optional<QUuid> holdingPage(const Project& project, const PageRef& page);

// The preview's callbacks; `project` is read when a callback runs.
AnalysisCorrectionActions actions(std::function<const Project&()> project, std::optional<QUuid> owner,
                                  AnalysisWindowCorrectionActions window);

// The callbacks acting only while `stillCurrent` holds (the preview they were built for is still
// the one shown); a callback that is absent stays absent.
AnalysisCorrectionActions guarded(AnalysisCorrectionActions actions, std::function<bool()> stillCurrent);

} // namespace AnalysisCorrectionOwners
} // namespace zv
