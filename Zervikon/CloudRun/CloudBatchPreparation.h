#pragma once
// A cloud batch prepared locally: the privacy-screened requests (items) with what was left out
// (exclusions), the batch digest the teacher's approval is bound to, the image count, the usage
// estimate, and the test whether one prepared item still fits the project. Immutable values.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"
#include "Zervikon/Model/Records.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

namespace zv {
struct Project;

// One prepared request of a batch.
struct CloudBatchPreparedItem {
    // One answer of one student (a second-corrector review when `secondCorrector`).
    struct Grading {
        QUuid studentID;
        Question question;
        bool secondCorrector = false;
    };
    // A question-recognition request with no single answer behind it.
    struct Linking {};
    using Target = std::variant<Grading, Linking>;

    // A new random identifier.
    CloudBatchPreparedItem(Target target, QString localTitle, CloudAssessmentPayload::Prepared prepared);

    QUuid id;
    Target target;
    QString localTitle;
    CloudAssessmentPayload::Prepared prepared;

    bool isLinking() const { return std::holds_alternative<Linking>(target); }
    const Grading* grading() const { return std::get_if<Grading>(&target); }
};

// Something selected for a batch but left out, with the Dutch sentence why.
struct CloudBatchExclusion {
    // A new random identifier.
    CloudBatchExclusion(QString title, QString reason);

    QUuid id;
    QString title;
    QString reason;
};

class CloudBatchPreparation {
public:
    CloudBatchPreparation() : CloudBatchPreparation({}, {}) {}
    // Computes the digest once, from the items.
    CloudBatchPreparation(QList<CloudBatchPreparedItem> items, QList<CloudBatchExclusion> exclusions);

    const QList<CloudBatchPreparedItem>& items() const { return items_; }
    const QList<CloudBatchExclusion>& exclusions() const { return exclusions_; }
    // Lowercase hex SHA-256 of the items' approval digests joined with "/" in item order.
    const QString& digest() const { return digest_; }

    // The number of images all items send.
    qint64 imageCount() const;
    // The counts the usage estimate and the quota bar are drawn from; a grading volume for the
    // grading modes only.
    CloudRecognitionEstimate estimate(CloudAssessmentRun::Mode mode, qint64 quota) const;

    // Whether the item, prepared from `snapshot`, may still be sent or applied against `current`:
    // everything its images and its answer were made from is unchanged. Recomputed on every call.
    static bool stillCurrent(const CloudBatchPreparedItem& item, const Project& snapshot, const Project& current);

private:
    QList<CloudBatchPreparedItem> items_;
    QList<CloudBatchExclusion> exclusions_;
    QString digest_;
};

} // namespace zv
