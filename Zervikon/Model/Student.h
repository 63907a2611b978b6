#pragma once
#include "Zervikon/Cloud/AutomaticGradingProposal.h"
#include "Zervikon/ExamPaper/ProjectExamPaper.h"
#include "Zervikon/Grading/CurlOrderState.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Recognition/LocalRecognitionModel.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// One pupil. Per-question tables are keyed by the question's label (Question::number).
struct Student {
    QUuid id;
    QString name;
    QMap<QString, qint64> scores;
    QList<PageRef> pages;
    std::optional<StudentAssignmentStatus> assignmentStatus;
    QMap<QString, PageRef> questionPages;
    QMap<QString, qint64> questionHalves;
    QList<ErrorMark> marks;
    std::optional<QList<ErrorMark>> followThroughNotes;
    std::optional<QList<ErrorMark>> questionNotes;
    std::optional<QMap<QString, QRectF>> questionAnchors;
    std::optional<QMap<QString, QuestionBoundaryOverride>> questionBoundaryOverrides;
    std::optional<QSet<QString>> notAttempted;
    std::optional<QSet<QString>> missingWorkQuestions;
    std::optional<QMap<QString, ScorePlacement>> scorePlacements;
    std::optional<QMap<QString, ScoreComment>> scoreComments;
    std::optional<QMap<QString, GradingMethod>> questionGradingMethods;
    std::optional<QMap<QString, CurlOrderState>> curlOrderStates;
    std::optional<QMap<QString, SecondCorrection>> secondCorrections;
    std::optional<QMap<QString, AutomaticGradingProposal>> automaticGradingProposals;
    std::optional<QMap<PageRef, QMap<ExamPaperAnnotationKind, QPointF>>> examPaperAnnotationCenters;
    std::optional<QString> generalComment;
    std::optional<QString> generalCommentProposal;
    std::optional<bool> generalCommentProposalWasPartial;
    std::optional<QSet<LocalRecognitionModel>> generalCommentModels;
    std::optional<QMap<QString, qint64>> generalCommentResetScores;

    // --- Tick numbering (grading rules) ---
    // Brings the tick-numbering state of every question with a tick up to date.
    void migrateCurlOrdering();
    // Lifts the question's legacy block once it has no tick left.
    void recordCurlRemoval(const QString& question);

    friend bool operator==(const Student&, const Student&) = default;
};

ZV_DECLARE_CODEC(Student);

} // namespace zv
