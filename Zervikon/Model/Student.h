#pragma once
#include "Zervikon/Model/AutomaticGradingProposal.h"
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/Model/CurlOrderState.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/LocalRecognitionModel.h"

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

    // --- Student operations ---
    // A new pupil with a fresh identity; everything else empty or absent.
    static Student create(QString name);

    // Replaces the page list; a non-empty list clears the assignment status. Writers of `pages`
    // go through here.
    void setPages(QList<PageRef> newPages);
    // The status that applies: none while the pupil has pages.
    std::optional<StudentAssignmentStatus> assignmentDisposition() const;
    // Has pages, is still to be assigned, or is marked missing.
    bool participatesInGrading() const;
    // Has pages or is marked missing.
    bool requiresQuestionLinking() const;
    // The status text of the spreadsheet export; none while the pupil has pages.
    std::optional<QString> assignmentStatusForExport() const;

    // 0 when not attempted, else the score, else none.
    std::optional<qint64> awardedPoints(const QString& question) const;
    // "N" when not attempted, else the score in digits, else none.
    std::optional<QString> scoreText(const QString& question) const;
    bool isNotAttempted(const QString& question) const;
    // In both missingWorkQuestions and notAttempted.
    bool isMissingWork(const QString& question) const;
    // The list is not empty and every question in it is not attempted or has a score.
    bool isFullyGraded(const QList<Question>& questions) const;

    // Not attempted, scored, or any entry in `marks` (notes there included).
    bool hasPointCorrection(const QString& question) const;
    // A mark of the question in `marks` that draws a correction glyph.
    bool hasGradingGlyph(const QString& question) const;
    // Anything to reset: not attempted, a score, placement, score comment or paper mark.
    bool hasCorrection(const QString& question) const;
    // Every mark drawn on paper: marks, then follow-through notes, then question notes.
    QList<ErrorMark> paperMarks() const;
    // The general comment when it holds more than white space.
    std::optional<QString> confirmedGeneralComment() const;
    // The scores a general comment is written against: question number to awarded points, -1 for
    // a question marked not attempted; ungraded questions have no entry. Stored as
    // `generalCommentResetScores` when the teacher clears or revokes a comment.
    QMap<QString, qint64> feedbackScoreSnapshot(const QList<Question>& questions) const;

    void rememberGradingMethod(GradingMethod method, const QString& question);
    // Removes the whole correction of one answer; links, regions and the remembered method stay.
    void resetCorrection(const QString& question);
    // Resets the answer when its work is marked missing.
    void clearMissingWork(const QString& question);
    // A pupil without pages loses every missing-work mark.
    void clearMissingWorkIfUnassigned();

    // --- Second correction ---
    // The answer's correction as a second correction sees it; none without score or not-attempted mark.
    std::optional<SecondCorrection::Basis> secondCorrectionBasis(const QString& question) const;
    // The stored second correction while its basis is still the answer's current one.
    std::optional<SecondCorrection> secondCorrection(const QString& question) const;

    // --- Tick numbering (the grading operations are in Grading/GradingMarks.h) ---
    // Brings the tick-numbering state of every question with a tick up to date.
    void migrateCurlOrdering();
    // Brings one question's tick-numbering state up to date with its ticks.
    void migrateCurlOrdering(const QString& question);
    // Lifts the question's legacy block once it has no tick left.
    void recordCurlRemoval(const QString& question);
    // Tick numbers from 1 by creation order, per mark id; questions that cannot be numbered have none.
    QHash<QUuid, qint64> curlNumbers(const QHash<QString, qint64>& maximumsByQuestion) const;

    friend bool operator==(const Student&, const Student&) = default;
};

ZV_DECLARE_CODEC(Student);

} // namespace zv
