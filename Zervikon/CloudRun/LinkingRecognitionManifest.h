#pragma once
// One linking-batch request of a cloud batch: every image and every question under a new opaque
// reference (no project, student, scan or page identifier leaves the machine), the canonical
// JSON body with the privacy approval digest over its references, labels, roles, sizes and
// content hashes, and the mapping of the reply back onto the project's pages. An immutable value;
// every operation is synchronous and may run on any thread.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/LinkingRecognitionContract.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/Model/CloudFrameProposal.h"
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace zv {

class LinkingRecognitionManifest {
public:
    using Source = CloudAssessmentPayload::Source;
    using Role = LinkingRecognitionContract::Role;
    using Status = LinkingRecognitionContract::Status;

    // One question region a linking batch returned, in unit page coordinates of its source page.
    struct LocalProposal {
        CloudFrameProposal::Source source;
        QRectF bounds;
        // The project's number of the question the service named; none without a reference.
        std::optional<QString> questionNumber;
        std::optional<QString> suggestedLabel;
        bool needsReview = false;
    };

    // The result for one sent image.
    struct LocalOutcome {
        QUuid id; // the prepared image's
        Source source;
        Status status = Status::failed;
        std::optional<QString> errorCode;
    };

    // The wire records: only ever encoded.
    struct WireImage {
        QString sourceRef;
        QString logicalPageRef;
        Role documentRole = Role::studentWork;
        QString pageContentHash;
        QString mimeType;
        qint64 width = 0;
        qint64 height = 0;
        QByteArray data; // written as "dataBase64"
    };
    struct WireQuestion {
        QString exerciseRef;
        QString label;
    };
    struct PrivacyReview {
        qint64 version = 1;
        QString payloadDigest;
    };
    struct WireInput {
        qint64 schemaVersion = 1;
        QString jobRef;
        QList<WireQuestion> questions; // ascending exerciseRef
        QList<WireImage> images;       // entry order
        std::optional<PrivacyReview> privacyReview;

        // Compact, keys sorted, "/" escaped: the same value always gives the same bytes.
        QByteArray encoded() const;
    };

    // One sent image and where it came from.
    struct Entry {
        QUuid id;
        WireImage wire;
        CloudAssessmentPayload::LocalImageLocation location;
    };

    // The approved request: the exact body to post, its privacy approval digest and moment.
    struct Approved {
        QByteArray data;
        QString privacyApprovalDigest;
        QDateTime privacyApprovedAt;
    };

    // Builds the manifest of a preparation whose items are all linking items, from the project
    // they were prepared from; fresh references on every call. Throws CloudAssessmentError
    // invalidResponse for an empty preparation, a grading item or an image without location.
    LinkingRecognitionManifest(CloudBatchPreparation preparation, const Project& project);

    const QString& jobRef() const { return jobRef_; }
    const CloudBatchPreparation& preparation() const { return preparation_; }
    const Project& snapshot() const { return snapshot_; }
    // Exercise reference to the question's number as stored.
    const QMap<QString, QString>& questionRefs() const { return questionRefs_; }
    const QList<Entry>& entries() const { return entries_; }
    qint64 imageCount() const { return entries_.size(); }
    bool isSyntheticFixture() const { return snapshot_.cloudTrialFixture.value_or(false); }
    // The body without privacy review.
    WireInput wire() const;

    // The text the privacy approval digest is taken of.
    QString approvalText() const;
    // Throws PreparationError reviewRequired unless confirmed, CloudAssessmentError projectChanged
    // when an item is no longer current, json::EncodeError.
    Approved approve(bool confirmed, const Project& current) const;
    // Approves again and throws projectChanged unless body and digest are those of `approved`.
    void validate(const Approved& approved, const Project& current) const;

    // The reply's proposal object checked against this manifest; throws
    // LinkingRecognitionContract::Invalid or json::DecodeError.
    LinkingRecognitionContract::Response validatedResponse(const QByteArray& proposalData) const;
    // One outcome per sent image, the reply's first; throws as validatedResponse, or
    // CloudAssessmentError invalidResponse.
    QList<LocalOutcome> outcomes(const QByteArray& proposalData) const;
    // Every returned frame in page coordinates; all or nothing, throwing as outcomes.
    QList<LocalProposal> proposals(const QByteArray& proposalData) const;

    static constexpr char approvalTextVersion[] = "zervikon-linking-v1";

private:
    QString jobRef_;
    CloudBatchPreparation preparation_;
    Project snapshot_;
    QMap<QString, QString> questionRefs_;
    QList<Entry> entries_;
};

} // namespace zv
