#pragma once
// The reply of the cloud assessment service to one assessment request, read from JSON only. Keys
// are the field names; unknown keys are ignored; optional keys may be absent or null. The content
// of the nested records is checked by the writers of cloud results, not here.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace zv {

struct CloudAssessmentResponse {
    // The account's token allowance as the service reports it.
    struct Quota {
        std::optional<qint64> limit;
        std::optional<qint64> remaining;
        bool unlimited = false;

        // Unlimited, or `remaining` (0 when absent) at least `tokens`.
        bool permits(qint64 tokens) const { return unlimited || remaining.value_or(0) >= tokens; }
        // Unlimited without a limit or remaining; or both present with 0 <= remaining <= limit <= 10^12.
        static bool valid(const Quota& quota);
        // Every key may be absent or null; fails with json::DecodeError on a mistyped value.
        static Quota fromJson(const QJsonObject& object);
        friend bool operator==(const Quota&, const Quota&) = default;
    };

    struct Usage {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
    };

    struct Bounds {
        double x = 0, y = 0, width = 0, height = 0;
    };

    struct Region {
        QString questionNumber;
        QUuid pageID;
        Bounds bounds;
        double confidence = 0;
    };

    struct Assessment {
        enum class Status { proposed, needsReview };
        struct Strike {
            QUuid pageID;
            double x = 0, y = 0;
            QString evidence;
            std::optional<QString> comment;
        };
        struct FollowThrough {
            QUuid pageID;
            double x = 0, y = 0;
            QString evidence;
            QStringList steps;
        };
        QString questionNumber;
        Status status = Status::proposed;
        std::optional<qint64> score;
        QList<Strike> strikes;
        std::optional<FollowThrough> followThrough;
        std::optional<bool> notAttempted;
    };

    struct Review {
        enum class Status { confirmed, needsReview };
        Status status = Status::confirmed;
        std::optional<QString> comment;
        std::optional<QUuid> pageID;
        std::optional<double> x, y;
    };

    qint64 schemaVersion = 0;
    QUuid requestID;
    CloudAssessmentPayload::Kind kind = CloudAssessmentPayload::Kind::linkQuestions;
    Usage usage;
    std::optional<QList<Region>> regions;
    std::optional<Assessment> assessment;
    std::optional<Review> review;
    QString provider;
    Quota quota;

    // Fails with json::DecodeError.
    static CloudAssessmentResponse decode(const QByteArray& json);
};

} // namespace zv
