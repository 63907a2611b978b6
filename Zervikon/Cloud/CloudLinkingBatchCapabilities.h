#pragma once
// The cloud service's capabilities document, decoded only. The app sends to the service only while
// the document equals, value for value, the one contract this app accepts: a service offering
// more is refused as well as one offering less.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

struct CloudLinkingBatchCapabilities {
    struct Assessment {
        qint64 schemaVersion = 0;
        qint64 privacyReviewVersion = 0;
        QStringList supportedKinds;
        QStringList allowedDataModes;
    };
    struct Linking {
        bool supported = false;
        std::optional<QStringList> allowedDataModes;
        qint64 schemaVersion = 0;
        qint64 maxImages = 0;
        qint64 maxBodyBytes = 0;
        qint64 maxOutputTokens = 0;
        qint64 privacyReviewVersion = 0;
        qint64 reservationBase = 0;
        qint64 reservationPerImage = 0;
        QString coordinateSpace;
        QString responseEnvelope;
    };

    qint64 schemaVersion = 0;
    std::optional<Assessment> assessment;
    Linking linkingRecognitionBatch;

    // The linking-batch contract holds, field by field.
    bool supportsLinking() const;
    // The contract holds and the linking data modes allow the project's mode.
    bool permitsLinking(bool isSyntheticFixture) const;
    // The assessment offer accepts this kind for the project's mode.
    bool permitsAssessment(CloudAssessmentPayload::Kind kind, bool isSyntheticFixture) const;

    // Fails with json::DecodeError.
    static CloudLinkingBatchCapabilities decode(const QByteArray& json);

    // The token reservation of the admission: per image, and per request.
    static constexpr qint64 reservationPerImage = 4000;
    static constexpr qint64 linkingReservationBase = 24000;
    static constexpr qint64 assessmentReservationBase = 16000;

private:
    static bool validDataModes(const std::optional<QStringList>& modes);
};

} // namespace zv
