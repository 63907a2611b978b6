#pragma once
// The cloud's grading proposal for one answer while the teacher reviews it: the proposed marks
// (strikes), an optional follow-through and the not-attempted suggestion, with the limits a
// reply must keep and the validated approval of the teacher's choices. Plain values; the draft
// never changes the project.
#include "Zervikon/Model/PageRef.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace zv {

struct CloudGradingDraft {
    static constexpr qsizetype maximumStrikes = 40;
    static constexpr qsizetype maximumCommentLength = 200;
    static constexpr qsizetype maximumFollowThroughSteps = 10;
    static constexpr qsizetype maximumFollowThroughStepLength = 120;

    struct Strike {
        QUuid id = QUuid::createUuid();
        PageRef page;
        QPointF point;
        std::optional<QString> comment;
        std::optional<QString> evidence;

        bool hasValidPosition() const;
        friend bool operator==(const Strike&, const Strike&) = default;
    };

    struct FollowThrough {
        PageRef page;
        QPointF point;
        QStringList steps;

        bool hasValidPosition() const;
        friend bool operator==(const FollowThrough&, const FollowThrough&) = default;
    };

    struct Approval {
        QUuid draftID;
        QUuid studentID;
        QString questionNumber;
        qint64 maximum = 0;
        QList<Strike> strikes;
        std::optional<FollowThrough> followThrough;
        bool notAttempted = false;
        bool isAdditive = false;

        qint64 awardedPoints() const;
        friend bool operator==(const Approval&, const Approval&) = default;
    };

    QUuid id = QUuid::createUuid();
    QUuid studentID;
    QString questionNumber;
    qint64 maximum = 0;
    QList<Strike> strikes;
    std::optional<FollowThrough> followThrough;
    std::optional<double> confidence;
    std::optional<QString> evidence;
    bool suggestsNotAttempted = false;
    bool isAdditive = false;

    // Whether the draft may be decided on at all.
    bool isReviewable() const;
    // The first `maximum` strikes with a valid position; empty for a draft that is not reviewable.
    QSet<QUuid> initialStrikeIDs() const;
    // 1 to 10 steps of at most 120 characters without line breaks.
    static bool validSteps(const QStringList& steps);
    // The validated approval of the teacher's choices; none when they cannot be approved.
    std::optional<Approval> approval(const QSet<QUuid>& selecting, const QHash<QUuid, QString>& comments,
                                     const std::optional<QStringList>& followThroughSteps, bool notAttempted) const;
    // The approval of the draft as proposed, for drafts taken without a review.
    std::optional<Approval> approvalAsProposed() const;
};

namespace CloudDraftText {
// Characters as the user sees them (grapheme clusters).
qsizetype characterCount(const QString& text);
// The first `count` characters.
QString leftCharacters(const QString& text, qsizetype count);
// Without leading and trailing white space and line breaks.
QString trimmed(const QString& text);
// Whether the text holds a line-break character.
bool hasLineBreak(const QString& text);
// The lines of a text split at every line break, each trimmed of spaces and tabs, empty ones
// dropped.
QStringList steps(const QString& text);
} // namespace CloudDraftText

} // namespace zv
