#pragma once
#include "Zervikon/Cloud/AutomaticGradingProposal.h"
#include "Zervikon/ExamPaper/ProjectExamPaper.h"
#include "Zervikon/Grading/CurlOrderState.h"
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Recognition/LocalRecognitionModel.h"

#include <QHash>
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
    // Brings one question's tick-numbering state up to date with its ticks.
    void migrateCurlOrdering(const QString& question);
    // The creation order for a new tick of the question, advancing its state; nothing when exhausted.
    std::optional<quint64> allocateCurlCreationOrder(const QString& question);
    // Lifts the question's legacy block once it has no tick left.
    void recordCurlRemoval(const QString& question);
    // Tick numbers from 1 by creation order, per mark id; questions that cannot be numbered have none.
    QHash<QUuid, qint64> curlNumbers(const QHash<QString, qint64>& maximumsByQuestion) const;
    // Places a glyph mark on its answer and moves the score; false (record unchanged) when refused.
    bool placeGradingMark(ErrorMark mark, qint64 maximum, GradingMethod method);
    // Removes a mark and its follow-through notes and moves the score back; false when refused.
    bool removeGradingMark(const QUuid& markID, qint64 maximum);
    // Gives incoming marks of one question their tick creation orders; nothing (record unchanged)
    // when a mark belongs to another question or no order is left.
    std::optional<QList<ErrorMark>> prepareGradingMarks(QList<ErrorMark> marks, const QString& question);
    // What disagrees between the answer's awarded points and its marks.
    QList<GradingRules::Inconsistency> gradingInconsistencies(const QString& question, qint64 maximum) const;

    friend bool operator==(const Student&, const Student&) = default;
};

ZV_DECLARE_CODEC(Student);

} // namespace zv
